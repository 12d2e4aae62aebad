// The mail page in the real shell against the stand-in backend: a letter opens, its attachment
// opens through open_attachment and the system's opener, and a hostile letter's frame runs
// nothing and has no bridge.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { Desktop, ShellSession, startBackend, testShellBinary, waitFor } from "./harness.mjs";

const KEY = "demo-key";

describe("mail in the shell", () => {
  let desktop;
  let session;
  let backend;

  async function api(path) {
    const answer = await fetch(backend.url + path, { headers: { Authorization: `Bearer ${KEY}` } });
    assert.ok(answer.ok, `${path}: ${answer.status}`);
    return answer.json();
  }

  async function letterAbout(words) {
    const [row] = await api(`/api/emails?limit=100&offset=0&q=${encodeURIComponent(words)}`);
    assert.ok(row, words);
    return row;
  }

  async function openLetter(id) {
    await session.execute(`location.assign(arguments[0]);`, [`/mail/${id}`]);
    await waitFor(
      "the letter's body",
      () => session.execute(`return document.querySelector(arguments[0]) !== null`, [`.reader[data-letter-id="${id}"] .letter-body-content`]),
      { timeout: 30000 },
    );
  }

  before(async () => {
    desktop = await Desktop.start();
    backend = await startBackend(desktop, { MIROVELA_DEMO_KEY: KEY });
    session = await ShellSession.start(desktop, { binary: testShellBinary });
    await session.execute(`localStorage.setItem("kestrova_api", arguments[0]); localStorage.setItem("kestrova_token", arguments[1]); localStorage.setItem("kestrova_lang", "ru");`, [
      backend.url,
      KEY,
    ]);
  });
  after(async () => {
    await desktop?.stop();
  });

  it("opens a letter and its attachment through open_attachment, the key never in the address", async () => {
    const letter = await letterAbout("итоговый список");
    await openLetter(letter.id);
    const names = await session.execute(`return [...document.querySelectorAll(".attachment-open .attachment-name")].map((name) => name.textContent)`);
    assert.deepEqual(names, ["Расписание 9 классов.pdf", "Работы олимпиады.zip", "голосовое.wav"]);
    assert.equal(await session.execute(`return document.querySelector(".attachment-open").title`), "Открыть файл");
    desktop.screenshot("mail-reader");
    await session.execute(`document.querySelector(".attachment-open").click();`);
    const saved = await waitFor("the opener", () => desktop.openedLinks().find((line) => line.endsWith("/Расписание 9 классов.pdf")), {
      timeout: 30000,
    });
    assert.ok(saved.startsWith(join(desktop.home, "tmp", "Mirovela", "attachments")), saved);
    assert.ok(readFileSync(saved, "latin1").startsWith("%PDF-1.4"));
    assert.equal(await session.execute(`return document.querySelector(".attachments .alert") === null`), true);
  });

  it("shows a hostile letter in a frame that runs none of it and has no bridge", async () => {
    const hostile = await letterAbout("Счёт заблокирован");
    await openLetter(hostile.id);
    await waitFor("the letter's frame", () => session.execute(`return document.querySelector("iframe.letter-frame") !== null`));
    // Give a meta refresh or a late handler its chance.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const probe = await session.execute(`
      const frame = document.querySelector("iframe.letter-frame");
      return {
        ran: window.__letterScriptRan ?? null,
        stolen: localStorage.getItem("stolen"),
        sandbox: frame.getAttribute("sandbox"),
        bridge: typeof frame.contentWindow.__MIROVELA__,
        address: frame.contentWindow.location.href,
        page: location.pathname,
      };`);
    assert.deepEqual(probe, { ran: null, stolen: null, sandbox: "allow-same-origin", bridge: "undefined", address: "about:srcdoc", page: `/mail/${hostile.id}` });
    desktop.screenshot("mail-hostile-letter");
    const remote = await api("/api/__test/remote-requests");
    assert.deepEqual(remote, []);
  });
});
