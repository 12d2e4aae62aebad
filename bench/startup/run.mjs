// Start-up benchmark: the Mirovela shell against Chromium in app mode (`chromium --app=…`), both
// opening the same built interface with the same stand-in backend, measured the same way and
// without a driver inside either:
//
// - first request: from spawning the process to the signed-in interface's first request reaching
//   the backend (the frame asks for its data at once; a CORS preflight, where one is sent, counts).
//   A recording relay on 127.0.0.1:8000, the shell's default server address, sees every request
//   before the stand-in backend answers it; Chromium loads the interface itself through it too.
// - first paint: from spawning to the first frame in which the window shows content, read from
//   the X display by first_paint.py.
// - memory: after the idle wait on the overview, the PSS sum of the whole process tree (and the RSS
//   and USS sums: a library's PSS share falls as other programs on the machine map it too, so the
//   private USS is the figure that other programs do not move).
//
// Before the rounds each peer is started once on a fresh profile and signed in by typing the demo
// access key (xdotool), as a user does; every round starts from a copy of that profile, with a
// fresh display, session bus, window manager and backend. The peers alternate within a round and
// the one going first alternates between rounds, so the machine's load falls on both alike.
// Medians of the rounds and the ratios are printed, with the load average before and after.
//
// With --load, every round runs while one busy loop per core (scripts/load.sh) keeps the machine
// loaded, the same for both peers; the loops start after the profiles are signed in and stop
// when the rounds end.
//
//   node bench/startup/run.mjs [--rounds 5] [--idle 15] [--shell build/release/shell/mirovela]
//                              [--load] [--details]
import { execFileSync, spawn } from "node:child_process";
import { cpSync, existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { request as httpRequest, createServer } from "node:http";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { setTimeout as sleep } from "node:timers/promises";
import { parseArgs } from "node:util";

import { Desktop, repositoryRoot, startBackend, waitFor } from "../../shell/tests/e2e/harness.mjs";

const { values: options } = parseArgs({
  options: {
    rounds: { type: "string", default: "5" },
    idle: { type: "string", default: "15" },
    shell: { type: "string", default: join(repositoryRoot, "build", "release", "shell", "mirovela") },
    chromium: { type: "string", default: "/usr/bin/chromium" },
    details: { type: "boolean", default: false },
    // A fixed background load during the rounds: one busy loop per core.
    load: { type: "boolean", default: false },
    // For experiments: extra environment of the shell (NAME=value, repeatable), or one peer only.
    "shell-env": { type: "string", multiple: true, default: [] },
    only: { type: "string" },
    // Memory over time: keep the last start running this many minutes on the idle overview and
    // print its PSS every five minutes (the first figure at five minutes is the reference).
    hold: { type: "string" },
    // A timeline: each start runs under strace (process starts, connections, files opened),
    // written to this folder as <peer>-<round>.trace with the spawn time in its first line.
    trace: { type: "string" },
  },
});
const rounds = Number(options.rounds);
const idleMs = Number(options.idle) * 1000;
const shellBinary = resolve(options.shell);
const accessKey = "demo-key";
const relayPort = 8000;
const paintWatcher = new URL("first_paint.py", import.meta.url).pathname;

for (const [what, path] of [
  ["the shell (cmake --build --preset release)", shellBinary],
  ["the interface (npm run build)", join(repositoryRoot, "web", "dist", "index.html")],
  ["Chromium", options.chromium],
])
  if (!existsSync(path)) throw new Error(`missing ${what}: ${path}`);

// Passes every request on to the backend and notes when it arrived.
async function startRelay(backendUrl) {
  const target = new URL(backendUrl);
  const seen = [];
  const server = createServer((incoming, outgoing) => {
    seen.push({ at: Date.now(), method: incoming.method, path: incoming.url, authorized: Boolean(incoming.headers.authorization) });
    const forwarded = httpRequest(
      { host: target.hostname, port: target.port, method: incoming.method, path: incoming.url, headers: incoming.headers },
      (answer) => {
        outgoing.writeHead(answer.statusCode ?? 502, answer.headers);
        answer.pipe(outgoing);
      },
    );
    forwarded.on("error", () => outgoing.destroy());
    incoming.pipe(forwarded);
  });
  await new Promise((done, fail) => {
    server.once("error", (error) => fail(new Error(`port ${relayPort} is taken (${error.message}); the shell's default server address must be free`)));
    server.listen(relayPort, "127.0.0.1", done);
  });
  return {
    seen,
    first: (what, test, timeout = 60000) =>
      waitFor(what, () => seen.find(test), { timeout, interval: 5 }).catch((error) => {
        throw new Error(`${error.message}; requests seen: ${seen.map((entry) => entry.path).join(" ") || "none"}`);
      }),
    close: () =>
      new Promise((done) => {
        server.closeAllConnections();
        server.close(done);
      }),
  };
}

// The interface's requests; the shell's update check also asks the backend address.
const fromInterface = (entry) => entry.path.startsWith("/api/") && !entry.path.startsWith("/api/app/update");

function startPaintWatcher(env) {
  const watcher = spawn("python3", [paintWatcher, "40"], { env, stdio: ["ignore", "pipe", "inherit"] });
  const lines = createInterface({ input: watcher.stdout })[Symbol.asyncIterator]();
  const next = async () => (await lines.next()).value;
  const ready = next();
  return { watcher, ready, painted: ready.then(next).then(Number) };
}

function processTable() {
  const table = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      const command = readFileSync(`/proc/${entry}/cmdline`, "utf8").replaceAll("\0", " ");
      table.set(Number(entry), { parent, command });
    } catch {
      // the process ended meanwhile
    }
  }
  return table;
}

// The peer's process and everything under it, and any helper that left the tree but still
// names the round's private folder (a browser's crash handler, for one).
function processesOf(root, marker) {
  const table = processTable();
  const tree = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, { parent }] of table)
      if (tree.has(parent) && !tree.has(pid)) {
        tree.add(pid);
        grew = true;
      }
  }
  for (const [pid, { command }] of table) if (command.includes(marker)) tree.add(pid);
  return [...tree].map((pid) => ({ pid, command: table.get(pid)?.command ?? "" }));
}

// Milliseconds since boot, the clock of a process's start time in /proc.
const sinceBoot = () => Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]) * 1000;

function startedAt(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return (Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]) * 1000) / 100; // USER_HZ
  } catch {
    return NaN;
  }
}

function memoryOf(processes) {
  let rss = 0;
  let pss = 0;
  let uss = 0;
  for (const { pid } of processes) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+)`, "m"))?.[1] ?? 0);
      rss += field("Rss");
      pss += field("Pss");
      uss += field("Private_Clean") + field("Private_Dirty");
    } catch {
      // the process ended meanwhile
    }
  }
  return { rss: rss / 1024, pss: pss / 1024, uss: uss / 1024 };
}

let traced = 0;

function start(command, args, env) {
  if (!options.trace) return spawn(command, args, { env, stdio: "ignore", detached: true });
  mkdirSync(options.trace, { recursive: true });
  traced += 1;
  const file = join(options.trace, `${basename(command)}-${traced}.trace`);
  console.log(`trace ${file}: spawned at ${(Date.now() / 1000).toFixed(6)}`);
  const strace = ["-f", "--seccomp-bpf", "-ttt", "-e", "trace=execve,connect,openat", "-o", file, command, ...args];
  return spawn("strace", strace, { env, stdio: "ignore", detached: true });
}

function launch(peer, desktop, backendUrl) {
  if (peer === "shell") {
    const extra = Object.fromEntries(options["shell-env"].map((pair) => [pair.slice(0, pair.indexOf("=")), pair.slice(pair.indexOf("=") + 1)]));
    return start(shellBinary, [], { ...desktop.env, ...extra });
  }
  const profile = join(desktop.home, "chromium-profile");
  mkdirSync(profile, { recursive: true });
  return start(
    options.chromium,
    [
      `--app=${backendUrl}/`,
      `--user-data-dir=${profile}`,
      // Chromium refuses its sandbox when run as root, as on the build machines; the shell keeps
      // WebKit's sandbox on, so this favours Chromium when the benchmark runs as root.
      ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-quic",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--window-size=1440,900",
    ],
    desktop.env,
  );
}

// Types the access key into the sign-in page, whose key field has the focus, as a user would.
async function signIn(desktop, relay) {
  const xdotool = (...args) => execFileSync("xdotool", args, { env: desktop.env, stdio: "pipe" }).toString().trim();
  const [window] = (
    await waitFor(
      "the window",
      () => {
        try {
          return xdotool("search", "--onlyvisible", "--name", "^Mirovela$");
        } catch {
          return "";
        }
      },
      { timeout: 60000 },
    )
  ).split("\n");
  for (let attempt = 0; attempt < 5; attempt += 1) {
    await sleep(2000);
    xdotool("windowactivate", "--sync", window);
    xdotool("type", "--delay", "20", accessKey);
    xdotool("key", "Return");
    try {
      return await relay.first("the signed-in frame", signedInRequest, 10000);
    } catch {
      // the field was not ready yet: clear it and type again
      xdotool("key", "ctrl+a", "BackSpace");
    }
  }
  throw new Error("could not sign in");
}

// The interface's own requests; the shell's update check also asks the backend address.
const signedInRequest = (entry) => entry.authorized && fromInterface(entry) && !entry.path.startsWith("/api/auth");

// Each peer's profile signed in once, so that every measured start opens the frame and asks the
// backend at once, as a user's every start after the first does.
async function prepareProfile(peer) {
  const desktop = await Desktop.start();
  let relay;
  try {
    const backend = await startBackend(desktop);
    relay = await startRelay(backend.url);
    const child = launch(peer, desktop, `http://127.0.0.1:${relayPort}`);
    desktop.processes.push(child);
    await signIn(desktop, relay);
    progress(`${peer} signed in`);
    await sleep(6000); // let the engine write the stored key
    process.kill(child.pid, "SIGTERM"); // the main process alone, so it can store what it holds
    await waitFor(`${peer} to end`, () => processesOf(child.pid, desktop.home).every(({ pid }) => !alive(pid)), { timeout: 15000 }).catch(() => {});
    const template = mkdtempSync(join(tmpdir(), `bench-startup-${peer}-`));
    // Sockets and the browser's single-instance lock belong to the ended run.
    cpSync(desktop.home, template, {
      recursive: true,
      filter: (path) => !lstatSync(path).isSocket() && !basename(path).startsWith("Singleton"),
    });
    return template;
  } finally {
    await relay?.close();
    await desktop.stop();
  }
}

function progress(text) {
  if (options.details) console.error(`[${new Date().toISOString().slice(11, 19)}] ${text}`);
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function measure(peer, template) {
  const desktop = await Desktop.start();
  let relay;
  try {
    cpSync(template, desktop.home, { recursive: true });
    const backend = await startBackend(desktop);
    relay = await startRelay(backend.url);
    const paint = startPaintWatcher(desktop.env);
    desktop.processes.push(paint.watcher);
    await paint.ready;
    const started = Date.now();
    const bootClock = sinceBoot();
    const child = launch(peer, desktop, `http://127.0.0.1:${relayPort}`);
    desktop.processes.push(child);
    const firstRequest =
      (
        await relay.first(`${peer}'s first request`, fromInterface).catch((error) => {
          error.message += ` (screen: ${desktop.screenshot(`startup-${peer}-no-request`)})`;
          throw error;
        })
      ).at - started;
    const firstPaint = (await paint.painted) - started;
    await sleep(idleMs);
    const processes = processesOf(child.pid, desktop.home);
    const memory = memoryOf(processes);
    if (options.hold) await holdIdle(child.pid, desktop.home, started, Number(options.hold));
    if (options.details) {
      console.log(`${peer}: ${processes.length} processes`);
      for (const entry of processes)
        console.log(
          `  ${entry.pid} +${(startedAt(entry.pid) - bootClock).toFixed(0).padStart(5)} ms ${memoryOf([entry]).pss.toFixed(0).padStart(4)} MiB ${entry.command.slice(0, 90)}`,
        );
      for (const entry of relay.seen.slice(0, 12)) console.log(`  +${entry.at - started} ms ${entry.method} ${entry.path}${entry.authorized ? " (key)" : ""}`);
    }
    return { firstRequest, firstPaint, processes: processes.length, ...memory };
  } finally {
    await relay?.close();
    await desktop.stop();
  }
}

async function holdIdle(root, marker, started, minutes) {
  let reference;
  for (let minute = 5; minute <= minutes; minute += 5) {
    await sleep(Math.max(0, started + minute * 60000 - Date.now()));
    const { pss, rss, uss } = memoryOf(processesOf(root, marker));
    reference ??= pss;
    console.log(
      `idle minute ${String(minute).padStart(3)}: PSS ${pss.toFixed(1)} MiB (${((pss / reference - 1) * 100).toFixed(1)} % against minute 5), ` +
        `RSS ${rss.toFixed(1)} MiB, USS ${uss.toFixed(1)} MiB, load ${load()}`,
    );
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// The busy loops of scripts/load.sh, one per core, ended with the rounds (also on an interrupt).
function startLoad() {
  const script = join(repositoryRoot, "scripts", "load.sh");
  const workers = availableParallelism();
  execFileSync(script, ["start", String(workers)], { stdio: "ignore" });
  const stop = () => execFileSync(script, ["stop"], { stdio: "ignore" });
  const interrupted = () => {
    stop();
    process.exit(130);
  };
  process.once("SIGINT", interrupted);
  process.once("SIGTERM", interrupted);
  return {
    workers,
    stop: () => {
      process.off("SIGINT", interrupted);
      process.off("SIGTERM", interrupted);
      stop();
    },
  };
}

const load = () =>
  loadavg()
    .map((value) => value.toFixed(2))
    .join(" ");
const loadBefore = load();
const peers = options.only ? [options.only] : ["shell", "chromium"];
const templates = {};
for (const peer of peers) templates[peer] = await prepareProfile(peer);
const results = { shell: [], chromium: [] };
const background = options.load ? startLoad() : undefined;
try {
  for (let round = 0; round < rounds; round += 1) {
    const order = round % 2 === 0 ? peers : [...peers].reverse();
    for (const peer of order) {
      const result = await measure(peer, templates[peer]);
      results[peer].push(result);
      console.log(
        `round ${round + 1} ${peer.padEnd(8)} first request ${result.firstRequest} ms, first paint ${result.firstPaint} ms, ` +
          `PSS ${result.pss.toFixed(0)} MiB, RSS ${result.rss.toFixed(0)} MiB, USS ${result.uss.toFixed(0)} MiB, ` +
          `${result.processes} processes (load ${load()})`,
      );
    }
  }
} finally {
  background?.stop();
}

const rows = [
  ["first request", "firstRequest", "ms"],
  ["first paint", "firstPaint", "ms"],
  ["proportional memory (PSS)", "pss", "MiB"],
  ["resident memory (RSS sum)", "rss", "MiB"],
  ["private memory (USS sum)", "uss", "MiB"],
];
if (options.only)
  console.log(rows.map(([label, key, unit]) => `${label} ${median(results[options.only].map((run) => run[key])).toFixed(0)} ${unit}`).join("\n"));
console.log(`\nStart-up, median of ${rounds} alternating rounds (shell: ${shellBinary}; peer: ${options.chromium} --app)`);
console.log(`load average (1, 5, 15 min): ${loadBefore} before, ${load()} after`);
if (background) console.log(`background load: ${background.workers} busy loops (scripts/load.sh) during every round`);
console.log(`${"".padEnd(28)}${"Mirovela".padStart(13)}${"Chromium".padStart(15)}${"ratio".padStart(10)}`);
for (const [label, key, unit] of options.only ? [] : rows) {
  const ours = median(results.shell.map((run) => run[key]));
  const theirs = median(results.chromium.map((run) => run[key]));
  console.log(
    `${label.padEnd(28)}${ours.toFixed(0).padStart(9)} ${unit.padEnd(3)}${theirs.toFixed(0).padStart(11)} ${unit.padEnd(3)}${(ours / theirs).toFixed(2).padStart(10)}`,
  );
}
for (const template of Object.values(templates)) rmSync(template, { recursive: true, force: true });
console.log(`executable with embedded interface: ${(statSync(shellBinary).size / (1024 * 1024)).toFixed(2)} MiB`);
