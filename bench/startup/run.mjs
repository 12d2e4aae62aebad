// Start-up benchmark: time from process start to the interface's first paint, and the resident
// memory of all the application's processes, for the Mirovela shell and for Chromium in app mode
// opening the same built interface from the stand-in backend. Both run under the same Xvfb
// display and window manager, one after the other, several rounds each.
//
//   node bench/startup/run.mjs [--rounds 5] [--shell build/release/shell/mirovela]
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { parseArgs } from "node:util";

import { chromium } from "playwright-core";

import { Desktop, ShellSession, repositoryRoot, startBackend, waitFor } from "../../shell/tests/e2e/harness.mjs";

const { values: options } = parseArgs({
  options: {
    rounds: { type: "string", default: "5" },
    shell: { type: "string", default: join(repositoryRoot, "build", "release", "shell", "mirovela") },
    chromium: { type: "string", default: "/usr/bin/chromium" },
  },
});
const rounds = Number(options.rounds);
const shellBinary = resolve(options.shell);

// All processes whose ancestry leads to `root`.
function processTree(root) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      parents.set(Number(entry), parent);
    } catch {
      // the process ended meanwhile
    }
  }
  const tree = [root];
  for (let changed = true; changed; ) {
    changed = false;
    for (const [pid, parent] of parents)
      if (tree.includes(parent) && !tree.includes(pid)) {
        tree.push(pid);
        changed = true;
      }
  }
  return tree;
}

// Resident and proportional set sizes, in MiB, summed over a process tree.
function memoryOf(root) {
  let rss = 0;
  let pss = 0;
  for (const pid of processTree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      rss += Number(rollup.match(/^Rss:\s+(\d+)/m)?.[1] ?? 0);
      pss += Number(rollup.match(/^Pss:\s+(\d+)/m)?.[1] ?? 0);
    } catch {
      // the process ended meanwhile
    }
  }
  return { rss: rss / 1024, pss: pss / 1024 };
}

const navigationStartScript = "return performance.timeOrigin";
const firstPaintScript = `
  const paint = performance.getEntriesByName("first-contentful-paint")[0] ?? performance.getEntriesByName("first-paint")[0];
  return paint ? performance.timeOrigin + paint.startTime : null;`;

async function measureShell(desktop) {
  const started = Date.now();
  const session = await ShellSession.start(desktop, { binary: shellBinary });
  const painted = await waitFor("the shell's first paint", () => session.execute(firstPaintScript));
  if (process.env.BENCH_DETAILS) console.log("shell navigation start after", (await session.execute(navigationStartScript)) - started, "ms");
  await sleep(2000);
  const memory = memoryOf(await session.shellPid());
  return { firstPaint: painted - started, ...memory };
}

async function measureChromium(desktop, url) {
  const port = 9300 + Math.floor(Math.random() * 500);
  const profile = mkdtempSync(join(tmpdir(), "bench-chromium-"));
  const started = Date.now();
  const browser = spawn(
    options.chromium,
    [
      `--app=${url}`,
      `--user-data-dir=${profile}`,
      `--remote-debugging-port=${port}`,
      "--no-sandbox",
      "--no-first-run",
      "--disable-quic",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--window-size=1440,900",
    ],
    { env: desktop.env, stdio: "ignore", detached: true },
  );
  desktop.processes.push(browser);
  const cdp = await waitFor("Chromium's debugging port", () => chromium.connectOverCDP(`http://127.0.0.1:${port}`));
  const page = await waitFor("the app page", () => cdp.contexts().flatMap((context) => context.pages())[0]);
  const painted = await waitFor("Chromium's first paint", () => page.evaluate(`(() => {${firstPaintScript}})()`));
  if (process.env.BENCH_DETAILS) console.log("chromium navigation start after", (await page.evaluate(`(() => {${navigationStartScript}})()`)) - started, "ms");
  await sleep(2000);
  const memory = memoryOf(browser.pid);
  await cdp.close();
  process.kill(-browser.pid, "SIGKILL");
  return { firstPaint: painted - started, ...memory };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const results = { shell: [], chromium: [] };
for (let round = 0; round < rounds; round += 1) {
  for (const peer of ["shell", "chromium"]) {
    const desktop = await Desktop.start();
    try {
      // A desktop session has its portal running already; start it before the clock does.
      execFileSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.portal.Desktop", "--object-path",
        "/org/freedesktop/portal/desktop", "--method", "org.freedesktop.DBus.Peer.Ping"], { env: desktop.env, stdio: "ignore" });
      // The shell's default server address, so both reach the backend at once.
      const backend = await startBackend(desktop, { MIROVELA_DEMO_PORT: "8000" });
      results[peer].push(peer === "shell" ? await measureShell(desktop) : await measureChromium(desktop, backend.url));
    } finally {
      await desktop.stop();
    }
  }
}

const summary = Object.fromEntries(
  Object.entries(results).map(([peer, runs]) => [
    peer,
    {
      firstPaint: median(runs.map((run) => run.firstPaint)),
      rss: median(runs.map((run) => run.rss)),
      pss: median(runs.map((run) => run.pss)),
    },
  ]),
);
const size = statSync(shellBinary).size / (1024 * 1024);
const row = (label, key, unit) =>
  `${label.padEnd(28)}${summary.shell[key].toFixed(0).padStart(10)} ${unit}${summary.chromium[key].toFixed(0).padStart(12)} ${unit}${(summary.shell[key] / summary.chromium[key]).toFixed(2).padStart(10)}`;
console.log(`Start-up, median of ${rounds} rounds (shell: ${shellBinary}; peer: ${options.chromium} --app)`);
console.log(`${"".padEnd(28)}${"Mirovela".padStart(13)}${"Chromium".padStart(15)}${"ratio".padStart(10)}`);
console.log(row("first paint", "firstPaint", "ms"));
console.log(row("resident memory (RSS sum)", "rss", "MiB"));
console.log(row("proportional memory (PSS)", "pss", "MiB"));
console.log(`executable with embedded interface: ${size.toFixed(2)} MiB`);
