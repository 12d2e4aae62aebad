// The private-network link in the real shell: joining from the page with the fake network
// programs, a code opened by a second launch, and the relay carrying the page's requests to a
// backend that only the fake daemon's proxy can reach.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { createServer as createTcpServer } from "node:net";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { Desktop, ShellSession, enrollmentCode, stopFakeDaemons, testShellBinary, waitFor } from "./harness.mjs";

const fakesDir = process.env.FAKES_DIR;
const code = enrollmentCode;

function freePort() {
  return new Promise((resolve) => {
    const server = createTcpServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

describe("the private-network link", () => {
  let desktop;
  let session;
  let backend;
  let resources;
  let relayPort;
  const settingsFile = () => join(desktop.home, "Library/Application Support/Mirovela/network.json");
  const clientCalls = () => {
    const file = join(resources, "tailscale-calls.jsonl");
    return existsSync(file) ? readFileSync(file, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line)) : [];
  };

  before(async () => {
    desktop = await Desktop.start();
    backend = createServer((request, response) => {
      response.writeHead(200, { "content-type": "application/json", "access-control-allow-origin": "*" });
      response.end(JSON.stringify({ reached: request.url }));
    });
    await new Promise((resolve) => backend.listen(0, "127.0.0.1", resolve));

    resources = join(desktop.home, "resources");
    mkdirSync(resources);
    symlinkSync(join(fakesDir, "fake_tailscale"), join(resources, "tailscale"));
    symlinkSync(join(fakesDir, "fake_tailscaled"), join(resources, "tailscaled"));
    // The backend is reachable under its network name only through the daemon's proxy.
    writeFileSync(join(resources, "tailscaled-routes.json"), JSON.stringify({ "mac-mini:8000": { to: `127.0.0.1:${backend.address().port}` } }));
    writeFileSync(join(desktop.home, "machine-info"), 'PRETTY_HOSTNAME="Test Desktop"\n');
    relayPort = await freePort();
    Object.assign(desktop.env, {
      MIROVELA_TEST_RESOURCES: resources,
      MIROVELA_TEST_MACHINE_INFO: join(desktop.home, "machine-info"),
      MIROVELA_TEST_PROXY_PORT: String(await freePort()),
      MIROVELA_TEST_RELAY_PORT: String(relayPort),
    });
    session = await ShellSession.start(desktop, { binary: testShellBinary });
  });

  after(async () => {
    // The shell leaves its daemon running by design; the test stops the fake one.
    stopFakeDaemons(resources);
    backend?.close();
    await desktop?.stop();
  });

  it("starts the daemon at launch with its log in the network folder", async () => {
    const log = join(desktop.home, "Library/Application Support/Mirovela/client-net/network.log");
    await waitFor("the daemon's log", () => existsSync(log) && readFileSync(log, "utf8").includes("--outbound-http-proxy-listen=127.0.0.1:"));
  });

  it("joins from the page: progress events first, then the outcome", async () => {
    const text = `server: http://mac-mini:8000\ntoken: e2e-token\n${code({ hostname: "laptop" })}\n${code({ device: "server", hostname: "mac-mini" })}`;
    const answer = await session.executeAsync(
      `const [text, done] = arguments;
       const seen = [];
       const unlisten = window.__MIROVELA__.listen("enroll-progress", (event) => seen.push(["event", event.payload]));
       window.__MIROVELA__.invoke("accept_enrollment", { text, name: "" }).then(
         (value) => { seen.push(["answer", value]); setTimeout(() => { unlisten(); done(seen); }, 300); },
         (error) => done([["error", String(error)]]));`,
      [text],
    );
    assert.deepEqual(answer.slice(0, 2), [
      ["event", "Поднимаю частную сеть…"],
      ["event", "Вхожу в сеть по коду…"],
    ]);
    assert.equal(answer.length, 3);
    const [kind, outcome] = answer[2];
    assert.equal(kind, "answer");
    assert.equal(outcome.title, "test-desktop");
    assert.equal(outcome.host, "gateway.mirovela.test");
    assert.deepEqual(outcome.others, ["mac-mini"]);
    assert.equal(outcome.server_host, "mac-mini");
    assert.equal(outcome.server_url, "http://mac-mini:8000");
    assert.equal(outcome.token, "e2e-token");
    assert.ok(outcome.next_step.startsWith("Код проверен. Это устройство — «test-desktop»"));
    assert.ok(clientCalls().some((call) => call[1] === "up" && call.includes("--hostname=test-desktop")));
    assert.equal(readFileSync(join(desktop.home, "Library/Application Support/Mirovela/client-net/joined"), "utf8"), "1");
    assert.ok(readFileSync(settingsFile(), "utf8").includes('"server_url":"http://mac-mini:8000"'));
  });

  it("a slow join: its progress reaches the page while it runs, the window answers meanwhile, a second join is refused", async () => {
    // The fake client's join call is held until the test creates "release-join".
    writeFileSync(join(resources, "tailscale-up.json"), JSON.stringify({ exit: 0, wait_for: "release-join" }));
    try {
      await session.execute(
        `const [text] = arguments;
         const seen = (window.__slowJoin = []);
         const unlisten = window.__MIROVELA__.listen("enroll-progress", (event) => seen.push(["event", event.payload]));
         window.__MIROVELA__.invoke("accept_enrollment", { text, name: "slow" }).then(
           (value) => { unlisten(); seen.push(["answer", value.title]); },
           (error) => { unlisten(); seen.push(["error", String(error)]); });`,
        [code({ hostname: "slow" })],
      );
      await waitFor("the join call", () => existsSync(join(resources, "tailscale-up.waiting")), { timeout: 60000 });
      const during = await waitFor("the progress on the page", async () => {
        const seen = await session.execute("return window.__slowJoin");
        return seen.length >= 2 && seen;
      });
      assert.deepEqual(during, [
        ["event", "Поднимаю частную сеть…"],
        ["event", "Вхожу в сеть по коду…"],
      ]);
      // The event loop is free: another command answers, and a second join is refused at once.
      assert.deepEqual(await session.invoke("restart_private_network", {}), {
        error: "перезапуск встроенной сети нужен только на телефоне",
      });
      assert.deepEqual(await session.invoke("accept_enrollment", { text: code({ hostname: "again" }), name: "" }), {
        error: "Подключение к сети уже выполняется — дождитесь его окончания",
      });
      assert.equal((await session.execute("return window.__slowJoin")).length, 2);

      writeFileSync(join(resources, "release-join"), "");
      const seen = await waitFor("the answer", async () => {
        const all = await session.execute("return window.__slowJoin");
        return all.length >= 3 && all;
      });
      assert.deepEqual(seen, [
        ["event", "Поднимаю частную сеть…"],
        ["event", "Вхожу в сеть по коду…"],
        ["answer", "slow"],
      ]);
    } finally {
      // A held join call is let go whatever happened, so it never outlives the test.
      writeFileSync(join(resources, "release-join"), "");
      for (const name of ["tailscale-up.json", "tailscale-up.waiting"]) rmSync(join(resources, name), { force: true });
    }
  });

  it("records a link from a second launch and says so, without joining", async () => {
    rmSync(join(resources, "tailscale-calls.jsonl"), { force: true });
    const before = desktop.notifications().length;
    const link = code({ hostname: "phone", client: "from-link" });
    assert.equal(await desktop.launchAgain(testShellBinary, [link]), 0);
    const [notice] = await waitFor("the notification", () => {
      const seen = desktop.notifications().slice(before);
      return seen.length >= 1 && seen;
    });
    assert.equal(notice.summary, "Устройство опознано");
    assert.ok(notice.body.startsWith("Код проверен. Это устройство — «test-desktop», сеть gateway.mirovela.test."), notice.body);
    const settings = JSON.parse(readFileSync(settingsFile(), "utf8"));
    assert.equal(settings.client, "from-link");
    assert.equal(settings.server_url, null); // replaced whole: the link has no server line
    assert.deepEqual(clientCalls(), []);
  });

  it("carries the page's requests through bridge_to to the backend behind the daemon", async () => {
    const bridged = await session.invoke("bridge_to", { host: "mac-mini", port: 8000 });
    assert.deepEqual(bridged, { value: `http://127.0.0.1:${relayPort}` });
    const fetched = await session.executeAsync(
      `const [url, done] = arguments;
       fetch(url + "/api/health").then((answer) => answer.json()).then(done, (error) => done({ error: String(error) }));`,
      [bridged.value],
    );
    assert.deepEqual(fetched, { reached: "/api/health" });
    const refused = await session.invoke("bridge_to", { host: "mac-mini", port: 70000 });
    assert.ok(String(refused.error).includes("port"));
  });
});
