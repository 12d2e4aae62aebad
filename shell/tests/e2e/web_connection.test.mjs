// The interface's connection screens in the real shell: a saved server found through the private
// network and reached through the relay, a connection file opened in the network panel, and the
// update prompt when the update service offers a newer version.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { Desktop, ShellSession, enrollmentCode, stopFakeDaemons, startBackend, testShellBinary, waitFor } from "./harness.mjs";

const fakesDir = process.env.FAKES_DIR;
const RELAY = "http://127.0.0.1:8019";
const PEER = "100.64.0.7";

const code = enrollmentCode;

// WebDriver's element commands, which the shared session helper does not offer.
async function element(session, selector) {
  const answer = await fetch(`${session.base}/session/${session.id}/element`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ using: "css selector", value: selector }),
  });
  const parsed = await answer.json();
  if (!answer.ok) throw new Error(JSON.stringify(parsed.value));
  return Object.values(parsed.value)[0];
}

async function sendKeys(session, selector, text) {
  const id = await element(session, selector);
  const answer = await fetch(`${session.base}/session/${session.id}/element/${id}/value`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ text }),
  });
  if (!answer.ok) throw new Error(JSON.stringify((await answer.json()).value));
}

const apiRequests = (session) =>
  session.execute(`return performance.getEntriesByType("resource").map((entry) => entry.name).filter((name) => name.includes("/api/"))`);

describe("sign-in and connection in the shell", () => {
  let desktop;
  let session;
  let resources;

  before(async () => {
    desktop = await Desktop.start();
    const backend = await startBackend(desktop);
    resources = join(desktop.home, "resources");
    mkdirSync(resources);
    symlinkSync(join(fakesDir, "fake_tailscale"), join(resources, "tailscale"));
    symlinkSync(join(fakesDir, "fake_tailscaled"), join(resources, "tailscaled"));
    // The server's computer is the peer "macmini"; only the daemon's proxy reaches its port 8000.
    writeFileSync(
      join(resources, "tailscale-status.json"),
      JSON.stringify({ Peer: { "nodekey:a1": { DNSName: "macmini.tail1234.ts.net.", HostName: "macmini", TailscaleIPs: [PEER] } } }),
    );
    writeFileSync(join(resources, "tailscaled-routes.json"), JSON.stringify({ [`${PEER}:8000`]: { to: backend.url.replace("http://", "") } }));
    writeFileSync(join(desktop.home, "machine-info"), 'PRETTY_HOSTNAME="Test Desktop"\n');
    const proxyPort = await new Promise((resolve) => {
      const probe = createServer().listen(0, "127.0.0.1", () => {
        const { port } = probe.address();
        probe.close(() => resolve(port));
      });
    });
    Object.assign(desktop.env, {
      MIROVELA_TEST_RESOURCES: resources,
      MIROVELA_TEST_MACHINE_INFO: join(desktop.home, "machine-info"),
      MIROVELA_TEST_PROXY_PORT: String(proxyPort),
    });
    session = await ShellSession.start(desktop, { binary: testShellBinary });
  });

  after(async () => {
    stopFakeDaemons(resources);
    await desktop?.stop();
  });

  it("finds the saved server macmini in the private network and sends every later request through the relay", async () => {
    await session.execute(
      `localStorage.setItem("kestrova_api", "http://macmini:8000"); localStorage.setItem("kestrova_token", "demo-key"); location.assign("/");`,
    );
    await waitFor("the frame", () => session.execute(`return document.querySelector(".frame") !== null`), { timeout: 30000 });
    await waitFor("a request through the relay", async () => (await apiRequests(session)).some((url) => url.startsWith(`${RELAY}/api/`)), {
      timeout: 30000,
    });
    // The frame's polls keep going; give them a moment, then look at every request since the relay was set.
    await waitFor("the unread badge filled from the server", () => session.execute(`return document.querySelector(".sidebar .badge") !== null`), {
      timeout: 20000,
    });
    const requests = await apiRequests(session);
    const first = requests.findIndex((url) => url.startsWith(`${RELAY}/api/`));
    const later = requests.slice(first);
    assert.ok(later.length > 3, JSON.stringify(requests));
    assert.deepEqual(later.filter((url) => !url.startsWith(`${RELAY}/api/`)), []);
    const calls = readFileSync(join(resources, "tailscale-calls.jsonl"), "utf8");
    assert.ok(calls.includes('"status"'), calls);
    desktop.screenshot("relay-frame");
  });

  it("fills the address and key from a connection file opened in the network panel and shows the success view", async () => {
    const file = join(desktop.home, "office.mirovela");
    writeFileSync(file, `server: http://mac-mini:8000\ntoken: e2e-token\n${code({ hostname: "laptop" })}\n${code({ device: "server", hostname: "mac-mini" })}\n`);
    await session.execute(`localStorage.removeItem("kestrova_token"); location.assign("/login");`);
    await waitFor("the network panel", () => session.execute(`return document.querySelector(".login-network input[type=file]") !== null`), {
      timeout: 30000,
    });
    await sendKeys(session, ".login-network input[type=file]", file);
    const success = await waitFor(
      "the success view",
      () => session.execute(`const box = document.querySelector(".login-network .alert-success"); return box && box.textContent;`),
      { timeout: 60000 },
    );
    assert.equal(success, "test-desktop · gateway.mirovela.test");
    const fields = await session.execute(
      `return [document.querySelector('input[type=url]').value, document.querySelector('input[type=password]').value,
               [...document.querySelectorAll('.login-network .login-hint')].map((hint) => hint.textContent)]`,
    );
    assert.equal(fields[0], "http://mac-mini:8000");
    assert.equal(fields[1], "e2e-token");
    assert.ok(fields[2][0].startsWith("Код проверен."), fields[2][0]);
    assert.equal(fields[2][1], "Адрес сервера и ключ доступа заполнены.");
    desktop.screenshot("network-panel-joined");
  });
});

describe("the update prompt in the shell", () => {
  let desktop;
  let service;

  before(async () => {
    desktop = await Desktop.start();
    service = createServer((request, response) => {
      const match = request.url.match(/^\/update\/([^/]+)\/([^/]+)$/);
      if (!match) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, { "content-type": "application/json" });
      response.end(
        JSON.stringify({
          version: "1.2.4",
          pub_date: "2026-12-14T10:00:00Z",
          platforms: { [match[1]]: { url: "http://127.0.0.1:9/mirovela-1.2.4.tar.gz", signature: "dW50cnVzdGVk" } },
        }),
      );
    });
    await new Promise((resolve) => service.listen(0, "127.0.0.1", resolve));
    Object.assign(desktop.env, {
      MIROVELA_TEST_VERSION: "1.2.3",
      MIROVELA_TEST_UPDATE_ENDPOINT: `http://127.0.0.1:${service.address().port}/update/{{target}}/{{current_version}}`,
    });
  });

  after(async () => {
    service?.close();
    await desktop?.stop();
  });

  it("appears when the update service offers a newer version", async () => {
    const session = await ShellSession.start(desktop, { binary: testShellBinary });
    // The interface's own language; the test display's system language is English.
    await session.execute(`localStorage.setItem("kestrova_lang", "ru"); location.reload();`);
    const text = await waitFor(
      "the prompt",
      // The page before the reload may still show its English prompt: wait for the reloaded one.
      () =>
        session.execute(
          `const prompt = document.querySelector(".update-prompt");
           return document.documentElement.lang === "ru" && prompt && prompt.textContent;`,
        ),
      { timeout: 30000 },
    );
    assert.ok(text.includes("Доступно обновление 1.2.4"), text);
    assert.ok(text.includes("Новая версия Mirovela готова для Mac. Установить сейчас?"), text);
    desktop.screenshot("update-prompt");
  });
});
