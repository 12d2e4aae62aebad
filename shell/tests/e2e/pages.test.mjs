// Every page of the interface inside the real shell, in both looks: each comes up with its data and
// without the crash screen, and is kept as a screenshot.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { Desktop, ShellSession, startBackend, waitFor } from "./harness.mjs";

const KEY = "pages-key";

const shown = (selector) => `document.querySelector(${JSON.stringify(selector)}) !== null`;
const button = (text) => `[...document.querySelectorAll("button")].some((button) => button.textContent.includes(${JSON.stringify(text)}))`;

// Each page by its menu address, with what shows once its data has arrived.
const PAGES = [
  ["overview", "/", shown(".dash-tile")],
  ["chat", "/chat", button("Новый чат")],
  ["mail", "/mail", shown("[data-mail-row]")],
  ["search", "/search", button("Новый запрос")],
  ["cases", "/cases", shown(".cases-stats")],
  ["board", "/board", shown(".task-column-cards")],
  ["calendar", "/calendar", shown(".cal-event")],
  ["jobs", "/jobs", shown(".launcher")],
  ["settings", "/settings", shown(".corpus-stats")],
];

describe("every page inside the shell", () => {
  let desktop;
  let session;

  before(async () => {
    desktop = await Desktop.start();
    const backend = await startBackend(desktop, { MIROVELA_DEMO_KEY: KEY });
    session = await ShellSession.start(desktop);
    await waitFor("the interface to start", () => session.execute("return document.documentElement.classList.contains('is-desktop')"));
    await session.execute(
      `localStorage.setItem("kestrova_api", arguments[0]); localStorage.setItem("kestrova_token", arguments[1]); localStorage.setItem("kestrova_lang", "ru"); location.assign("/");`,
      [backend.url, KEY],
    );
    await sleep(500);
    await waitFor("the frame", () => session.execute(`return document.querySelector("nav.menu") !== null`), { timeout: 30000 });
  });
  after(async () => desktop?.stop());

  for (const [look, title] of [
    ["dark", "Тёмная тема"],
    ["light", "Светлая тема"],
  ]) {
    it(`draws each page in the ${look} look`, async () => {
      await session.execute(`document.querySelector('.segmented [title="' + arguments[0] + '"]')?.click();`, [title]);
      await waitFor(`the ${look} look`, () => session.execute(`return document.documentElement.dataset.theme === arguments[0]`, [look]));
      for (const [name, path, ready] of PAGES) {
        await session.execute(`document.querySelector('nav.menu a[href="' + arguments[0] + '"]').click();`, [path]);
        const state = await waitFor(
          `the ${name} page`,
          () =>
            session.execute(
              `if (document.querySelector(".crash-screen")) return "crashed";
               return location.pathname.startsWith(arguments[0]) && (${ready}) ? "ready" : null;`,
              [path],
            ),
          { timeout: 30000 },
        );
        assert.equal(state, "ready", name);
        await sleep(400); // transitions settle
        desktop.screenshot(`page-${name}-${look}`);
      }
    });
  }
});
