// The mail page in the real shell against the stand-in backend: a letter opens, its attachment
// opens through open_attachment and the system's opener, a hostile letter's frame runs nothing
// and has no bridge, and a letter's web and mail links reach the system's opener when clicked.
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

  it("hands a clicked web or mail link of a letter to the system's opener, and nothing else", async () => {
    const block = "display:block;height:48px;line-height:48px";
    const letter = await (
      await fetch(`${backend.url}/api/__test/letters`, {
        method: "POST",
        headers: { Authorization: `Bearer ${KEY}`, "content-type": "application/json" },
        body: JSON.stringify({
          subject: "Ссылки в письме",
          body_html: `<p><a id="phone" href="tel:+70000000000" style="${block}">Позвонить</a></p>
<p><a id="web" href="https://example.org/letter-link?x=1" style="${block}">Сайт школы</a></p>
<p><a id="top" href="https://example.org/whole-window" target="_top" style="${block}">Во всё окно</a></p>
<p><a id="mail" href="mailto:office@school.example" style="${block}">Написать в канцелярию</a></p>`,
        }),
      })
    ).json();
    await openLetter(letter.id);
    await waitFor("the letter's links", () =>
      session.execute(`return document.querySelector("iframe.letter-frame")?.contentDocument?.querySelector("#mail")?.getAttribute("target") === "_blank"`),
    );
    // Where a point of the page lies in the window, from a real click on a cover that notes it.
    await session.execute(`
      const cover = document.createElement("div");
      cover.id = "calibration";
      cover.style = "position: fixed; inset: 0; z-index: 10";
      cover.addEventListener("mousedown", (event) => { window.__pressedAt = [event.clientX, event.clientY]; cover.remove(); });
      document.body.appendChild(cover);`);
    desktop.clickInWindow(400, 300);
    const [pageX, pageY] = await waitFor("the calibration press", () => session.execute(`return window.__pressedAt`));
    const click = async (id) => {
      const [x, y] = await session.execute(
        `const frame = document.querySelector("iframe.letter-frame");
         const link = frame.contentDocument.getElementById(arguments[0]);
         link.scrollIntoView({ block: "center" });
         const outer = frame.getBoundingClientRect(), inner = link.getBoundingClientRect();
         return [Math.round(outer.left + inner.left + 20), Math.round(outer.top + inner.top + inner.height / 2)];`,
        [id],
      );
      desktop.clickInWindow(x + 400 - pageX, y + 300 - pageY);
    };
    const before = desktop.openedLinks().length;
    await click("phone");
    await click("web");
    await waitFor("the web link at the opener", () => desktop.openedLinks().length > before);
    await click("top");
    await waitFor("the second web link at the opener", () => desktop.openedLinks().length > before + 1);
    await click("mail");
    await waitFor("the mail link at the opener", () => desktop.openedLinks().length > before + 2);
    assert.deepEqual(desktop.openedLinks().slice(before), [
      "https://example.org/letter-link?x=1",
      "https://example.org/whole-window",
      "mailto:office@school.example",
    ]);
    const where = await session.execute(
      `return [location.pathname, document.querySelector("iframe.letter-frame").contentWindow.location.href]`,
    );
    assert.deepEqual(where, [`/mail/${letter.id}`, "about:srcdoc"]);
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
    assert.deepEqual(probe, {
      ran: null,
      stolen: null,
      sandbox: "allow-same-origin allow-popups allow-popups-to-escape-sandbox",
      bridge: "undefined",
      address: "about:srcdoc",
      page: `/mail/${hostile.id}`,
    });
    desktop.screenshot("mail-hostile-letter");
    const remote = await api("/api/__test/remote-requests");
    assert.deepEqual(remote, []);
  });
});
