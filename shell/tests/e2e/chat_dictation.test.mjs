// The chat page inside the real shell: an answer streams in; the page's own origin gets the
// microphone (WebKit's mock capture devices) and dictation sends the recognised text where the
// engine can record; a frame of another origin never gets the microphone.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { Desktop, ShellSession, startBackend, waitFor } from "./harness.mjs";

const KEY = "demo-key";
const suppressions = new URL("./ubsan.supp", import.meta.url).pathname;

describe("chat and dictation inside the shell", () => {
  let desktop;
  let session;
  let backend;

  const call = (path, init = {}) =>
    fetch(backend.url + path, { ...init, headers: { Authorization: `Bearer ${KEY}`, "Content-Type": "application/json", ...init.headers } });
  const press = (selector) => session.execute("document.querySelector(arguments[0]).click()", [selector]);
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
    const canRecord = await session.executeAsync(
      `const done = arguments[0];
       navigator.mediaDevices.getUserMedia({ audio: true }).then((stream) => {
         let ok = true;
         try { new MediaRecorder(stream).start(); } catch { ok = false; }
         stream.getTracks().forEach((t) => t.stop());
         done(ok);
       }, () => done(false));`,
    );
    await press(".chat-new");
    await waitFor("the new session", () => session.execute("return document.querySelectorAll('.message').length === 0"));
    await press(".composer .dictation-button");
    if (!canRecord) {
      // This engine build has no encoder for any recording format: the button says so.
      const error = await waitFor("the dictation notice", () => session.execute("return document.querySelector('.dictation-error')?.textContent ?? ''"));
      // The shell here runs with an English system language.
      assert.match(error, /^(Запись звука в этом окне недоступна|Audio recording is unavailable here)$/);
      return;
    }
    await waitFor("the recording", () => session.execute("return document.querySelector('.composer .dictation-recording') !== null"));
    desktop.screenshot("chat-dictation-recording");
    await session.execute(
      `const button = document.querySelector('.composer .dictation-button');
       if (button.getAttribute('aria-pressed') === 'true') button.click();`,
    );
    const sent = await waitFor("the recognised text sent as a message", userMessages, { timeout: 30000 });
    assert.match(sent, /Что у меня сегодня\?/);
    const changes = await (await call("/api/__test/changes")).json();
    assert.ok(changes.includes("POST /api/voice/transcribe"), JSON.stringify(changes));
  });

  it("refuses the microphone to a frame of another origin", async () => {
    const outcome = await session.executeAsync(
      `const done = arguments[0];
       const frame = document.createElement('iframe');
       frame.setAttribute('sandbox', 'allow-scripts');
       frame.srcdoc = "<script>" +
         "const say = (v) => parent.postMessage({ micResult: v }, '*');" +
         "if (!navigator.mediaDevices) say('unavailable');" +
         "else navigator.mediaDevices.getUserMedia({ audio: true }).then(() => say('granted'), (e) => say('refused: ' + e.name));" +
         "<\\/script>";
       window.addEventListener('message', (event) => {
         if (event.data && event.data.micResult) { frame.remove(); done(event.data.micResult); }
       });
       document.body.append(frame);`,
    );
    assert.notEqual(outcome, "granted");
  });
});
