// Drives the real shell for end-to-end tests: a private X display with a window manager, a private
// session bus, WebKitWebDriver, and helpers to look at the window from outside.
import { spawn, execFileSync } from "node:child_process";
import { createPrivateKey, sign } from "node:crypto";
import { copyFileSync, mkdtempSync, mkdirSync, readFileSync, existsSync, rmSync, writeFileSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

export const shellBinary = process.env.MIROVELA_SHELL;
export const testShellBinary = process.env.MIROVELA_TEST_SHELL;
export const fakesSourceDir = new URL("../fakes", import.meta.url).pathname;
export const artifactsDir = process.env.ARTIFACTS_DIR ?? join(process.cwd(), "artifacts", "shell");

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

export async function waitFor(what, check, { timeout = 15000, interval = 100 } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

function startProcess(command, args, env, { onLine } = {}) {
  // Each helper gets a process group of its own, so stopping it also stops what it started.
  const child = spawn(command, args, { env, stdio: ["ignore", "pipe", "pipe"], detached: true });
  let output = "";
  const collect = (chunk) => {
    output += chunk;
    if (onLine) for (const line of String(chunk).split("\n")) if (line) onLine(line);
  };
  child.stdout.on("data", collect);
  child.stderr.on("data", (chunk) => (output += chunk));
  child.output = () => output;
  return child;
}

// One X display with a window manager, a session bus and a notification service for a test file.
export class Desktop {
  static async start() {
    const desktop = new Desktop();
    await desktop.#start();
    return desktop;
  }

  processes = [];
  home = mkdtempSync(join(tmpdir(), "mirovela-e2e-home-"));
  notificationLog = join(this.home, "notifications.jsonl");
  // The stand-in opener in a folder of its own, where it writes what it was given.
  openerFolder = join(this.home, "opener");
  openerLog = join(this.openerFolder, "opener.calls");

  async #start() {
    const display = await new Promise((resolve, reject) => {
      const xvfb = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
        stdio: ["ignore", "pipe", "ignore"],
      });
      this.processes.push(xvfb);
      xvfb.stdout.once("data", (chunk) => resolve(`:${String(chunk).trim()}`));
      xvfb.once("exit", () => reject(new Error("Xvfb ended")));
    });
    const bus = await new Promise((resolve, reject) => {
      const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
        stdio: ["ignore", "pipe", "ignore"],
      });
      this.processes.push(daemon);
      daemon.stdout.once("data", (chunk) => resolve(String(chunk).trim().split("\n")[0]));
      daemon.once("exit", () => reject(new Error("dbus-daemon ended")));
    });
    mkdirSync(join(this.home, "tmp"), { recursive: true });
    mkdirSync(this.openerFolder);
    copyFileSync(join(fakesSourceDir, "opener"), join(this.openerFolder, "opener"));
    this.env = {
      PATH: process.env.PATH,
      HOME: this.home,
      TMPDIR: join(this.home, "tmp"),
      DISPLAY: display,
      DBUS_SESSION_BUS_ADDRESS: bus,
      XDG_RUNTIME_DIR: this.home,
      XDG_CONFIG_HOME: join(this.home, ".config"),
      XDG_DATA_HOME: join(this.home, ".local", "share"),
      XDG_CACHE_HOME: join(this.home, ".cache"),
      GTK_A11Y: "none",
      NO_AT_BRIDGE: "1",
      LANG: "C.UTF-8",
      ASAN_OPTIONS: "detect_leaks=0",
      // JavaScriptCore is not instrumented; see ubsan.supp.
      UBSAN_OPTIONS: `suppressions=${new URL("./ubsan.supp", import.meta.url).pathname}`,
      MIROVELA_TEST_OPENER: join(this.openerFolder, "opener"),
    };
    this.processes.push(startProcess("openbox", [], this.env));
    const notifications = process.env.FAKE_NOTIFICATION_SERVICE;
    if (notifications) {
      let ready;
      const isReady = new Promise((resolve) => (ready = resolve));
      this.processes.push(
        startProcess(notifications, [this.notificationLog], this.env, {
          onLine: (line) => line === "ready" && ready(),
        }),
      );
      await isReady;
    }
    await waitFor("the window manager", () => this.#windowManagerRunning());
  }

  #windowManagerRunning() {
    try {
      execFileSync("wmctrl", ["-m"], { env: this.env, stdio: "pipe" });
      return true;
    } catch {
      return false;
    }
  }

  notifications() {
    if (!existsSync(this.notificationLog)) return [];
    return readFileSync(this.notificationLog, "utf8")
      .split("\n")
      .filter(Boolean)
      .map((line) => JSON.parse(line));
  }

  openedLinks() {
    return existsSync(this.openerLog) ? readFileSync(this.openerLog, "utf8").split("\n").filter(Boolean) : [];
  }

  // Ids of visible top-level windows titled "Mirovela".
  visibleShellWindows() {
    try {
      return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Mirovela$"], { env: this.env, stdio: "pipe" })
        .toString()
        .split("\n")
        .filter(Boolean);
    } catch {
      return [];
    }
  }

  activeWindowName() {
    try {
      return execFileSync("xdotool", ["getactivewindow", "getwindowname"], { env: this.env, stdio: "pipe" }).toString().trim();
    } catch {
      return "";
    }
  }

  // A real mouse click at a point of the shell's window.
  clickInWindow(x, y) {
    const [id] = this.visibleShellWindows();
    execFileSync("xdotool", ["mousemove", "--window", id, String(x), String(y), "click", "1"], { env: this.env });
  }

  // Keys pressed in the shell's window.
  pressKeys(keys) {
    const [id] = this.visibleShellWindows();
    execFileSync("xdotool", ["windowactivate", "--sync", id], { env: this.env });
    execFileSync("xdotool", ["key", "--clearmodifiers", keys], { env: this.env });
  }

  // Asks the window to close the way a user does: through the window manager's close request.
  requestClose() {
    execFileSync("wmctrl", ["-c", "Mirovela"], { env: this.env });
  }

  // Moves the focus elsewhere, to see that a relaunch brings the shell forward.
  focusAway() {
    const terminal = startProcess("xmessage", ["-geometry", "300x100+0+0", "elsewhere"], this.env);
    this.processes.push(terminal);
    return waitFor("another window to take the focus", () => {
      execFileSync("wmctrl", ["-a", "xmessage"], { env: this.env, stdio: "pipe" });
      return this.activeWindowName() === "xmessage";
    });
  }

  // Starts the application again, as a user opening it a second time.
  launchAgain(binary, args = []) {
    return new Promise((resolve) => {
      const second = spawn(binary, args, { env: this.env, stdio: "ignore" });
      second.on("exit", (code) => resolve(code));
    });
  }

  screenshot(name) {
    mkdirSync(artifactsDir, { recursive: true });
    const file = join(artifactsDir, `${name}.png`);
    execFileSync("import", ["-window", "root", file], { env: this.env });
    return file;
  }

  async stop() {
    for (const child of this.processes.reverse()) {
      try {
        process.kill(-child.pid, "SIGKILL");
      } catch {
        child.kill("SIGKILL");
      }
    }
    await sleep(100);
    rmSync(this.home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
}

// One WebDriver call: the answer's value, or an error naming the call.
export async function webDriverRequest(base, method, path, body) {
  const answer = await fetch(`${base}${path}`, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const parsed = await answer.json();
  if (!answer.ok) throw new Error(`${method} ${path}: ${JSON.stringify(parsed.value)}`);
  return parsed.value;
}

// A WebDriver session on a shell process started by WebKitWebDriver.
export class ShellSession {
  static async start(desktop, { binary = shellBinary, args = [] } = {}) {
    const port = await freePort();
    const driver = startProcess("WebKitWebDriver", [`--port=${port}`], desktop.env);
    desktop.processes.push(driver);
    const session = new ShellSession(`http://127.0.0.1:${port}`, driver);
    await waitFor("WebKitWebDriver", () => session.#status());
    const created = await session.#request("POST", "/session", {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] } },
      },
    });
    session.id = created.sessionId;
    await waitFor("the interface", async () => (await session.execute("return document.readyState")) === "complete");
    return session;
  }

  constructor(base, driver) {
    this.base = base;
    this.driver = driver;
  }

  async #status() {
    const answer = await fetch(`${this.base}/status`);
    return answer.ok;
  }

  #request(method, path, body) {
    return webDriverRequest(this.base, method, path, body);
  }

  execute(script, args = []) {
    return this.#request("POST", `/session/${this.id}/execute/sync`, { script, args });
  }

  executeAsync(script, args = []) {
    return this.#request("POST", `/session/${this.id}/execute/async`, { script, args });
  }

  // Calls a shell command through the page's bridge: {value} on success, {error} on failure.
  invoke(name, args) {
    return this.executeAsync(
      `const [name, args, done] = arguments;
       window.__MIROVELA__.invoke(name, args).then((value) => done({ value }), (error) => done({ error }));`,
      [name, args],
    );
  }

  // Clicks the first element matching a CSS selector as a user would.
  async click(selector) {
    const element = await this.#request("POST", `/session/${this.id}/element`, { using: "css selector", value: selector });
    const id = Object.values(element)[0];
    return this.#request("POST", `/session/${this.id}/element/${id}/click`, {});
  }

  url() {
    return this.#request("GET", `/session/${this.id}/url`);
  }

  // Runs the calls that follow inside the frame the selector finds, until leaveFrame. A driver's
  // script is no script of the page's, so it runs even where the page's policy forbids inline
  // script (as every frame of the interface inherits).
  async enterFrame(selector) {
    const element = await this.#request("POST", `/session/${this.id}/element`, { using: "css selector", value: selector });
    return this.#request("POST", `/session/${this.id}/frame`, { id: element });
  }

  leaveFrame() {
    return this.#request("POST", `/session/${this.id}/frame/parent`, {});
  }

  // Adds a sandboxed frame of its own opaque origin (scripts allowed) to the page, with `id`.
  addForeignFrame(id) {
    return this.executeAsync(
      `const [id, done] = arguments;
       const frame = document.createElement("iframe");
       frame.id = id;
       frame.setAttribute("sandbox", "allow-scripts");
       frame.srcdoc = "<p>another origin</p>";
       frame.addEventListener("load", () => done(true), { once: true });
       document.body.appendChild(frame);`,
      [id],
    );
  }

  async shellPid() {
    // The shell is the driver's child.
    const children = execFileSync("pgrep", ["-P", String(this.driver.pid)]).toString().trim().split("\n");
    return Number(children[0]);
  }
}

export const repositoryRoot = new URL("../../..", import.meta.url).pathname;

// The stand-in backend on a free port, in test mode. Resolves to {url, stop}.
export async function startBackend(desktop, extraEnv = {}) {
  const tsx = join(repositoryRoot, "node_modules", ".bin", "tsx");
  let announce;
  const announced = new Promise((resolve) => (announce = resolve));
  const backend = startProcess(tsx, [join(repositoryRoot, "demo-backend", "src", "main.ts")], {
    ...process.env,
    MIROVELA_DEMO_PORT: "0",
    MIROVELA_DEMO_TEST: "1",
    ...extraEnv,
  }, {
    onLine: (line) => {
      const found = line.match(/listening on (http:\/\/\S+)/);
      if (found) announce(found[1]);
    },
  });
  desktop.processes.push(backend);
  // Ready when it says where it listens, failed when it exits first; the deadline only catches one
  // that hangs (on a loaded machine loading the TypeScript alone can take many seconds).
  const exited = new Promise((_, reject) =>
    backend.once("exit", (code) => reject(new Error(`the stand-in backend exited with ${code}: ${backend.output()}`))),
  );
  const hung = AbortSignal.timeout(90000);
  const url = await Promise.race([
    announced,
    exited,
    new Promise((_, reject) => hung.addEventListener("abort", () => reject(new Error(`the stand-in backend did not start: ${backend.output()}`)))),
  ]);
  return { url, stop: () => backend.kill() };
}

export function processAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// An enrollment link signed with the development key whose secret half lives in the fixtures.
const enrollmentSeedFile = new URL("../fixtures/enrollment_test_key.seed", import.meta.url).pathname;

export function enrollmentCode(changes = {}) {
  const payload = { v: 1, login_server: "https://gateway.mirovela.test", authkey: "tskey-auth-e2e", client: "desktop", ...changes };
  const seed = Buffer.from(readFileSync(enrollmentSeedFile, "utf8").trim(), "base64");
  const key = createPrivateKey({
    key: Buffer.concat([Buffer.from("302e020100300506032b657004220420", "hex"), seed]),
    format: "der",
    type: "pkcs8",
  });
  const payloadPart = Buffer.from(JSON.stringify(payload)).toString("base64url");
  const signaturePart = sign(null, Buffer.from(payloadPart, "ascii"), key).toString("base64url");
  return `mirovela://enroll/${payloadPart}.${signaturePart}`;
}

// The shell leaves the daemon it started running by design; tests stop the fake ones it started,
// which record their process ids in the resources folder.
export function stopFakeDaemons(resources) {
  const pidFile = resources ? join(resources, "tailscaled-pids") : "";
  if (!pidFile || !existsSync(pidFile)) return;
  for (const pid of readFileSync(pidFile, "utf8").split("\n").filter(Boolean)) {
    try {
      process.kill(Number(pid), "SIGKILL");
    } catch {
      // already ended
    }
  }
}

// An installed application that runs the test shell as `version`, as the updater replaces it.
export function versionLauncher(version) {
  return `#!/bin/sh\nMIROVELA_TEST_VERSION=${version} exec "${testShellBinary}" "$@"\n`;
}

// A package of the next version, signed by a minisign key made for the test: {packageFile,
// signature, publicKey} where publicKey is the base64 text of the public key file.
export function signedUpdatePackage(home, version) {
  const source = join(home, `package-${version}`);
  mkdirSync(source, { recursive: true });
  writeFileSync(join(source, "mirovela"), versionLauncher(version), { mode: 0o755 });
  const packageFile = join(home, `mirovela-${version}.tar.gz`);
  execFileSync("tar", ["-czf", packageFile, "-C", source, "mirovela"]);
  const publicKey = join(home, "update.pub");
  const secretKey = join(home, "update.key");
  execFileSync("minisign", ["-G", "-W", "-p", publicKey, "-s", secretKey], { stdio: "ignore" });
  execFileSync("minisign", ["-S", "-s", secretKey, "-m", packageFile, "-t", `Mirovela ${version}`], { stdio: "ignore" });
  return {
    packageFile,
    signature: readFileSync(`${packageFile}.minisig`).toString("base64"),
    publicKey: readFileSync(publicKey).toString("base64"),
  };
}

// The update service: offers `version` for the asking target, with the package at its address.
// `asked` lists the running versions that asked, in order.
export async function startUpdateService(version, packageFile, signature) {
  const asked = [];
  const server = createHttpServer((request, response) => {
    const match = request.url.match(/^\/update\/([^/]+)\/([^/]+)$/);
    if (match) {
      asked.push(match[2]);
      const manifest = {
        version,
        notes: "Исправления",
        pub_date: "2026-12-14T10:00:00Z",
        platforms: { [match[1]]: { url: `${base}/mirovela-${version}.tar.gz`, signature } },
      };
      response.writeHead(200, { "content-type": "application/json" });
      response.end(JSON.stringify(manifest));
    } else if (request.url === `/mirovela-${version}.tar.gz`) {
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
