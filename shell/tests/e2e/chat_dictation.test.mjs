// The chat page inside the real shell: an answer streams in; the page's own origin gets the
// microphone (WebKit's mock capture devices) and dictation records, sends and shows the recognised
// text; a frame of another origin never gets the microphone; an engine that cannot record says so.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, symlinkSync } from "node:fs";
import { basename, join } from "node:path";
import { after, before, describe, it } from "node:test";

import { Desktop, ShellSession, startBackend, waitFor } from "./harness.mjs";

const KEY = "demo-key";
// The recorder's formats the dictation accepts, in its order of preference.
const DICTATION_FORMATS = ["audio/webm;codecs=opus", "audio/webm", "audio/mp4"];
// The Debian packages of GStreamer plugins that WebKitGTK itself depends on.
const ENGINE_MEDIA_PACKAGES = ["libgstreamer1.0-0", "gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good"];
const suppressions = new URL("./ubsan.supp", import.meta.url).pathname;
const pressIn = (session, selector) => session.execute("document.querySelector(arguments[0]).click()", [selector]);

describe("chat and dictation inside the shell", () => {
  let desktop;
  let session;
  let backend;

  const call = (path, init = {}) =>
    fetch(backend.url + path, { ...init, headers: { Authorization: `Bearer ${KEY}`, "Content-Type": "application/json", ...init.headers } });
  const press = (selector) => pressIn(session, selector);
  const userMessages = () => session.execute("return [...document.querySelectorAll('.message-user')].map((m) => m.textContent).join('|')");

  before(async () => {
    desktop = await Desktop.start();
    desktop.env.UBSAN_OPTIONS = `suppressions=${suppressions}`;
    backend = await startBackend(desktop, { MIROVELA_DEMO_KEY: KEY });
    session = await ShellSession.start(desktop);
    await call("/api/__test/chat", { method: "POST", body: JSON.stringify({ piece_ms: 40 }) });
    await session.execute(
      `localStorage.setItem("kestrova_api", arguments[0]); localStorage.setItem("kestrova_token", arguments[1]); location.assign("/chat");`,
      [backend.url, KEY],
    );
    await waitFor("the chat page", () => session.execute("return document.querySelector('.chat-new') !== null"), { timeout: 30000 });
  });
  after(async () => desktop?.stop());

  it("streams an answer, rendered with its table and code block", async () => {
    await press(".chat-new");
    await waitFor("the suggestions", () => session.execute("return document.querySelector('.suggestions-list button') !== null"));
    await press(".suggestions-list button");
    await waitFor("the tool status", () =>
      session.execute("return document.querySelector('.message-assistant')?.textContent.includes('Смотрю') || document.querySelector('.message-assistant .download-answer') !== null"),
    );
    await waitFor("the finished answer", () => session.execute("return document.querySelector('.message-assistant .download-answer') !== null"), { timeout: 30000 });
    const rendered = await session.execute(
      `const answer = document.querySelector('.message-assistant .markdown');
       return { cells: answer.querySelectorAll('table td').length, code: answer.querySelector('pre code')?.textContent ?? "" };`,
    );
    assert.ok(rendered.cells > 0);
    assert.match(rendered.code, /for meeting in today/);
    desktop.screenshot("chat-answer");
  });

  it("gives the page's own origin the microphone and dictates with it", async () => {
    const granted = await session.executeAsync(
      `const done = arguments[0];
       navigator.mediaDevices.getUserMedia({ audio: true }).then(
         (stream) => { const tracks = stream.getAudioTracks().length; stream.getTracks().forEach((t) => t.stop()); done("granted " + tracks); },
         (error) => done("refused " + error.name));`,
    );
    assert.equal(granted, "granted 1");
    const formats = await session.execute(`return arguments[0].filter((type) => MediaRecorder.isTypeSupported(type))`, [DICTATION_FORMATS]);
    assert.notDeepEqual(formats, [], "the engine records none of the dictation formats: its media plugins are missing");
    const before = (await (await call("/api/__test/transcriptions")).json()).length;

    await press(".chat-new");
    await waitFor("the new session", () => session.execute("return document.querySelectorAll('.message').length === 0"));
    // Press: the recording starts (a notice instead fails at once, with what it says).
    await press(".composer .dictation-button");
    const started = await waitFor("the recording", () =>
      session.execute(
        "return document.querySelector('.composer .dictation-recording') ? 'recording' : document.querySelector('.composer .dictation-error')?.textContent",
      ),
    );
    assert.equal(started, "recording");
    // Speak: the mock microphone's tone runs until the counter has passed a second.
    await waitFor("a second of recording", () =>
      session.execute("return /^[1-9]\\d* /.test(document.querySelector('.composer .dictation-timer')?.textContent ?? '') || document.querySelector('.composer .dictation-recording') === null"),
    );
    desktop.screenshot("chat-dictation-recording");
    // Press again, unless the silence after the tone has already stopped it.
    await session.execute(
      `const button = document.querySelector('.composer .dictation-button');
       if (button.getAttribute('aria-pressed') === 'true') button.click();`,
    );
    const sent = await waitFor("the recognised text sent as a message", userMessages, { timeout: 30000 });
    assert.match(sent, /Что у меня сегодня\?/);
    assert.equal(await session.execute("return document.querySelector('.composer .dictation-error')"), null);

    // One request, carrying one recording in a format the recorder offered, named after it.
    const requests = (await (await call("/api/__test/transcriptions")).json()).slice(before);
    assert.equal(requests.length, 1, JSON.stringify(requests));
    assert.equal(requests[0].length, 1, JSON.stringify(requests[0]));
    const [audio] = requests[0];
    assert.equal(audio.name, "audio");
    assert.ok(formats.includes(audio.content_type), `${audio.content_type} is not one of ${formats}`);
    const mp4 = audio.content_type.includes("mp4");
    assert.equal(audio.filename, mp4 ? "dictation.mp4" : "dictation.webm");
    assert.ok(audio.size > 0);
    // The bytes are that container's: an EBML header for WebM, an "ftyp" box for MP4.
    if (mp4) assert.equal(audio.head.slice(8, 16), Buffer.from("ftyp").toString("hex"), audio.head);
    else assert.equal(audio.head.slice(0, 8), "1a45dfa3", audio.head);
  });

  it("refuses the microphone to a frame of another origin", async () => {
    await session.addForeignFrame("microphone-frame");
    await session.enterFrame("#microphone-frame");
    let outcome;
    try {
      outcome = await session.executeAsync(
        `const done = arguments[0];
         if (!navigator.mediaDevices) done("unavailable");
         else navigator.mediaDevices.getUserMedia({ audio: true }).then(() => done("granted"), (e) => done("refused: " + e.name));`,
      );
    } finally {
      await session.leaveFrame();
      await session.execute(`document.getElementById("microphone-frame").remove()`);
    }
    assert.notEqual(outcome, "granted");
  });
});

describe("dictation in an engine with only the media plugins it cannot run without", () => {
  let desktop;
  let session;

  before(async () => {
    desktop = await Desktop.start();
    // GStreamer sees only the plugins of the packages the web engine depends on (no recorder's
    // plugins, as on a machine set up without them), with a registry of its own.
    const plugins = join(desktop.home, "plugins");
    mkdirSync(plugins);
    const files = execFileSync("dpkg", ["-L", ...ENGINE_MEDIA_PACKAGES], { encoding: "utf8" }).split("\n");
    for (const file of files.filter((path) => /\/gstreamer-1\.0\/[^/]+\.so$/.test(path))) symlinkSync(file, join(plugins, basename(file)));
    Object.assign(desktop.env, { GST_PLUGIN_SYSTEM_PATH_1_0: plugins, GST_PLUGIN_PATH_1_0: "", GST_REGISTRY_1_0: join(desktop.home, "registry.bin") });
    const backend = await startBackend(desktop, { MIROVELA_DEMO_KEY: KEY });
    session = await ShellSession.start(desktop);
    await session.execute(
      `localStorage.setItem("kestrova_api", arguments[0]); localStorage.setItem("kestrova_token", arguments[1]); location.assign("/chat");`,
      [backend.url, KEY],
    );
    await waitFor("the chat page", () => session.execute("return document.querySelector('.chat-new') !== null"), { timeout: 30000 });
  });
  after(async () => desktop?.stop());

  it("keeps saying that recording is unavailable here", async () => {
    // The page starts with no messages, so the new session shows as one more row, open.
    const rows = await session.execute("return document.querySelectorAll('.session-row').length");
    await pressIn(session, ".chat-new");
    await waitFor("the new session", () =>
      session.execute("return document.querySelectorAll('.session-row').length > arguments[0] && document.querySelector('.session-row.open') !== null", [rows]),
    );
    await pressIn(session, ".composer .dictation-button");
    const notice = await waitFor("the dictation notice", () => session.execute("return document.querySelector('.composer .dictation-error')?.textContent ?? ''"));
    // The shell here runs with an English system language.
    assert.equal(notice, "Audio recording is unavailable here");
    assert.equal(await session.execute("return document.querySelector('.composer .dictation-recording')"), null);
  });
});
