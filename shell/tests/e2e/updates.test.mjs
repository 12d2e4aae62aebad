import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { createServer as createNetServer } from "node:net";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { Desktop, processAlive, testShellBinary, waitFor, webDriverRequest } from "./harness.mjs";

function freePort() {
  return new Promise((resolve) => {
    const server = createNetServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A WebDriver session on a shell that is already running with its inspector on `inspectorPort`
// (WebKitWebDriver's --target), so it survives the restart that replaces the driven process.
async function attach(desktop, inspectorPort) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, `--target=127.0.0.1:${inspectorPort}`], {
    env: desktop.env,
    stdio: "ignore",
  });
  desktop.processes.push(driver);
  const base = `http://127.0.0.1:${port}`;
  const request = (method, path, body) => webDriverRequest(base, method, path, body);
  await waitFor("WebKitWebDriver", async () => (await fetch(`${base}/status`)).ok);
  const created = await waitFor("a session on the running shell", () =>
    request("POST", "/session", { capabilities: {} }),
  );
  const executeAsync = (script, args = []) =>
    request("POST", `/session/${created.sessionId}/execute/async`, { script, args });
  await waitFor("the interface", async () =>
    (await request("POST", `/session/${created.sessionId}/execute/sync`, { script: "return document.readyState", args: [] })) ===
    "complete",
  );
  return {
    invoke: (name, args) =>
      executeAsync(
        `const [name, args, done] = arguments;
         window.__MIROVELA__.invoke(name, args).then((value) => done({ value }), (error) => done({ error }));`,
        [name, args],
      ),
  };
}

// The update service: version 1.2.4 for the target, signed by a key made for this test.
async function startUpdateService(home, packageFile, signature) {
  const asked = [];
  const server = createServer((request, response) => {
    const match = request.url.match(/^\/update\/([^/]+)\/([^/]+)$/);
    if (match) {
      asked.push(match[2]);
      const manifest = {
        version: "1.2.4",
        notes: "Исправления",
        pub_date: "2026-12-14T10:00:00Z",
        platforms: { [match[1]]: { url: `${base}/mirovela-1.2.4.tar.gz`, signature } },
      };
      response.writeHead(200, { "content-type": "application/json" });
      response.end(JSON.stringify(manifest));
    } else if (request.url === "/mirovela-1.2.4.tar.gz") {
      response.writeHead(200, { "content-type": "application/gzip" });
      response.end(readFileSync(packageFile));
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return { server, asked, endpoint: `${base}/update/{{target}}/{{current_version}}` };
}

describe("installing an update in the running shell", () => {
  let desktop;
  let service;
  let daemonStandIn;

  before(async () => {
    desktop = await Desktop.start();
  });
  after(async () => {
    service?.server.close();
    daemonStandIn?.close();
    await desktop?.stop();
  });

  it("installs the next version, restarts into it, and the new process reports its version", async () => {
    // The installed application: a launcher that runs the test shell as version 1.2.3; the
    // package carries one that runs it as 1.2.4.
    const launcher = (version) => `#!/bin/sh\nMIROVELA_TEST_VERSION=${version} exec "${testShellBinary}" "$@"\n`;
    const installed = join(desktop.home, "Applications", "Mirovela", "mirovela");
    mkdirSync(join(installed, ".."), { recursive: true });
    writeFileSync(installed, launcher("1.2.3"), { mode: 0o755 });
    const source = join(desktop.home, "package");
    mkdirSync(source);
    writeFileSync(join(source, "mirovela"), launcher("1.2.4"), { mode: 0o755 });
    const packageFile = join(desktop.home, "mirovela-1.2.4.tar.gz");
    execFileSync("tar", ["-czf", packageFile, "-C", source, "mirovela"]);
    const publicKey = join(desktop.home, "update.pub");
    const secretKey = join(desktop.home, "update.key");
    execFileSync("minisign", ["-G", "-W", "-p", publicKey, "-s", secretKey], { stdio: "ignore" });
    execFileSync("minisign", ["-S", "-s", secretKey, "-m", packageFile, "-t", "Mirovela 1.2.4"], { stdio: "ignore" });
    const signature = readFileSync(`${packageFile}.minisig`).toString("base64");
    service = await startUpdateService(desktop.home, packageFile, signature);

    // Something that answers where the network daemon would, so the set-up does not wait for one.
    daemonStandIn = createNetServer((connection) => connection.destroy());
    await new Promise((resolve) => daemonStandIn.listen(0, "127.0.0.1", resolve));

    const inspectorPort = await freePort();
    const shell = spawn(installed, ["--automation"], {
      env: {
        ...desktop.env,
        MIROVELA_TEST_PROXY_PORT: String(daemonStandIn.address().port),
        WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
        MIROVELA_TEST_EXECUTABLE: installed,
        MIROVELA_TEST_UPDATE_ENDPOINT: service.endpoint,
        MIROVELA_TEST_UPDATE_KEY: readFileSync(publicKey).toString("base64"),
      },
      stdio: "ignore",
    });
    desktop.processes.push(shell);

    await waitFor("the window", () => desktop.visibleShellWindows().length === 1, { timeout: 30000 });
    const before = await attach(desktop, inspectorPort);
    const status = await waitFor("the start-up check", async () => {
      const answer = await before.invoke("get_update_status", {});
      return answer.value?.availableVersion && answer.value;
    });
    assert.deepEqual(status, { currentVersion: "1.2.3", availableVersion: "1.2.4" });
    assert.deepEqual(await before.invoke("check_update_now", {}), {
      value: { currentVersion: "1.2.3", availableVersion: "1.2.4" },
    });
    assert.deepEqual(await before.invoke("install_update", { version: "1.2.3" }), {
      error: "Доступная версия изменилась. Проверьте обновления ещё раз.",
    });
    assert.deepEqual(await before.invoke("install_update", { version: "1.2.4" }), {
      value: "Обновление 1.2.4 установлено. Перезапускаю…",
    });
    assert.equal(readFileSync(installed, "utf8"), launcher("1.2.4"));
    assert.deepEqual(await before.invoke("check_update_now", {}), { error: "Установка обновления уже идёт" });

    // The restarted process asks for updates as 1.2.4 at its start.
    await waitFor("the restarted shell's check", () => service.asked.includes("1.2.4"), { timeout: 30000 });
    assert.ok(processAlive(shell.pid), "the restart replaced the process image in place");
    const restarted = await attach(desktop, inspectorPort);
    assert.deepEqual(await restarted.invoke("get_update_status", {}), {
      value: { currentVersion: "1.2.4", availableVersion: null },
    });
  });
});
