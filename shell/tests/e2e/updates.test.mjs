import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer as createNetServer } from "node:net";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import {
  Desktop,
  processAlive,
  signedUpdatePackage,
  startUpdateService,
  versionLauncher,
  waitFor,
  webDriverRequest,
} from "./harness.mjs";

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
    const launcher = versionLauncher;
    const installed = join(desktop.home, "Applications", "Mirovela", "mirovela");
    mkdirSync(join(installed, ".."), { recursive: true });
    writeFileSync(installed, launcher("1.2.3"), { mode: 0o755 });
    const update = signedUpdatePackage(desktop.home, "1.2.4");
    service = await startUpdateService("1.2.4", update.packageFile, update.signature);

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
        MIROVELA_TEST_UPDATE_KEY: update.publicKey,
      },
      stdio: "ignore",
    });
    desktop.processes.push(shell);

    await waitFor("the window", () => desktop.visibleShellWindows().length === 1, { timeout: 120000 });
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
