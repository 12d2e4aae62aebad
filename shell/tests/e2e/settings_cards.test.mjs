// The settings page's desktop cards in the real shell: the updates card installs an offered
// update, the background card turns launch at login off and on, and the notification test reaches
// the session's notification service.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import {
  Desktop,
  ShellSession,
  signedUpdatePackage,
  startBackend,
  startUpdateService,
  testShellBinary,
  versionLauncher,
  waitFor,
} from "./harness.mjs";

// Something that answers where the network daemon would, so the set-up does not wait for one.
async function daemonStandIn(desktop) {
  const server = createServer((connection) => connection.destroy());
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  desktop.env.MIROVELA_TEST_PROXY_PORT = String(server.address().port);
  return server;
}

// Signs the interface in to the stand-in backend and opens the settings page.
async function openSettings(session, backendUrl) {
  await session.execute(
    `localStorage.setItem("kestrova_api", arguments[0]); localStorage.setItem("kestrova_token", "demo-key");
     localStorage.setItem("kestrova_lang", "ru"); location.assign("/settings");`,
    [backendUrl],
  );
  await waitFor("the settings page", () => session.execute(`return document.querySelector(".settings-page .mailbox-card") !== null`), {
    timeout: 30000,
  });
}

// Presses a button of the page (WebKitWebDriver's element click does not reach into the page's
// scrolling area, so the button is brought into view and clicked from the page).
const press = (session, selector) =>
  session.execute(
    `const button = document.querySelector(arguments[0]);
     if (!button || button.disabled) return false;
     button.scrollIntoView({ block: "center" });
     button.click();
     return true;`,
    [selector],
  );

const text = (session, selector) =>
  session.execute(`const found = document.querySelector(arguments[0]); return found ? found.textContent : null;`, [selector]);

describe("the settings page's cards in the shell", () => {
  let desktop;
  let session;
  let daemon;

  before(async () => {
    desktop = await Desktop.start();
    const backend = await startBackend(desktop);
    daemon = await daemonStandIn(desktop);
    // Launch at login registers only an installed executable, one in a "bin" folder.
    desktop.env.MIROVELA_TEST_EXECUTABLE = join(desktop.home, "bin", "mirovela");
    session = await ShellSession.start(desktop, { binary: testShellBinary });
    await openSettings(session, backend.url);
  });
  after(async () => {
    daemon?.close();
    await desktop?.stop();
  });

  it("turns launch at login off and on with the background card", async () => {
    const entry = join(desktop.home, ".config", "autostart", "com.mirovela.background.desktop");
    const marker = join(desktop.home, ".config", "Mirovela", "autostart-disabled");
    const pressed = () => session.execute(`return document.querySelector(".background-card .toggle")?.getAttribute("aria-pressed")`);
    // The start-up upkeep registered the installed executable.
    await waitFor("the toggle on", async () => (await pressed()) === "true");
    assert.ok(existsSync(entry));

    assert.ok(await press(session, ".background-card .toggle"), ".background-card .toggle");
    await waitFor("the toggle off", async () => (await pressed()) === "false");
    assert.ok(!existsSync(entry));
    assert.equal(readFileSync(marker, "utf8"), "disabled\n");

    assert.ok(await press(session, ".background-card .toggle"), ".background-card .toggle");
    await waitFor("the toggle on again", async () => (await pressed()) === "true");
    assert.ok(existsSync(entry) && !existsSync(marker));
    assert.equal(await text(session, ".background-card .alert"), null);
  });

  it("sends a test notification that reaches the session's notification service", async () => {
    await waitFor("the permission state", async () => (await text(session, ".notification-status")) === "Разрешены");
    const before = desktop.notifications().length;
    assert.ok(await press(session, ".notification-test-card button"), ".notification-test-card button");
    const shown = await waitFor("the notice", () => desktop.notifications().slice(before).find((notice) => notice.summary === "Mirovela"));
    assert.equal(shown.body, "Проверка системных уведомлений");
    await waitFor(
      "the card's message",
      async () => (await text(session, ".notification-test-card .alert")) === "Проверочное уведомление отправлено в систему.",
    );
  });
});

describe("the updates card in the shell", () => {
  let desktop;
  let service;
  let daemon;

  before(async () => {
    desktop = await Desktop.start();
  });
  after(async () => {
    service?.server.close();
    daemon?.close();
    await desktop?.stop();
  });

  it("shows the running version and installs the update the update service offers", async () => {
    const backend = await startBackend(desktop);
    daemon = await daemonStandIn(desktop);
    const installed = join(desktop.home, "Applications", "Mirovela", "mirovela");
    mkdirSync(join(installed, ".."), { recursive: true });
    writeFileSync(installed, versionLauncher("1.2.3"), { mode: 0o755 });
    const update = signedUpdatePackage(desktop.home, "1.2.4");
    service = await startUpdateService("1.2.4", update.packageFile, update.signature);
    Object.assign(desktop.env, {
      MIROVELA_TEST_EXECUTABLE: installed,
      MIROVELA_TEST_UPDATE_ENDPOINT: service.endpoint,
      MIROVELA_TEST_UPDATE_KEY: update.publicKey,
    });
    const session = await ShellSession.start(desktop, { binary: installed });
    await openSettings(session, backend.url);

    await waitFor("the offered version", async () => {
      const card = await text(session, ".updates-card");
      return card?.includes("Установлена версия 1.2.3") && card.includes("Доступно обновление 1.2.4");
    }, { timeout: 30000 });
    // The page of every other route shows the prompt; the settings page has the card instead.
    assert.equal(await text(session, ".update-prompt"), null);
    assert.ok(await press(session, ".updates-card .update-actions .btn-secondary"), ".updates-card .update-actions .btn-secondary");
    await waitFor("the check to finish", async () => (await text(session, ".updates-card .update-actions .btn-secondary")) === "Проверить обновления");

    assert.ok(await press(session, ".updates-card .update-actions .btn-primary"), ".updates-card .update-actions .btn-primary");
    await waitFor(
      "the installation's message",
      async () => (await text(session, ".updates-card .alert-success")) === "Обновление 1.2.4 установлено. Перезапускаю…",
      { interval: 50 },
    );
    assert.equal(readFileSync(installed, "utf8"), versionLauncher("1.2.4"));
    // The restarted application asks for updates as the new version.
    await waitFor("the restarted shell's check", () => service.asked.includes("1.2.4"), { timeout: 30000 });
  });
});
