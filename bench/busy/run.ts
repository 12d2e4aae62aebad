// A busy working hour in Chromium against the stand-in backend on loopback, run on demand:
//   npx tsx bench/busy/run.ts [--minutes 60] [--letters 200] [--switches 50] [--answers 20]
//
// Signed in, the interface opens letters one after another by clicking their rows, goes through
// every page of the menu again and again, and has the chat stream answers, all with real input
// events (the browser's input protocol). The work is spread over the given minutes; a shorter run
// does the same work faster and says so. Printed:
// - after a garbage collection on the overview, the page's DOM nodes, documents, event listeners
//   and script heap at the start (every page visited once) and after the pages were left (goal:
//   no growth);
// - five seconds later, the PSS sum of the browser's processes at the start and after the work,
//   and the change (goal: within 10 %), with the RSS and private (USS) sums beside it.
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { chromium, type CDPSession, type Page } from "playwright-core";
import { DEMO_KEY, REPO_ROOT, startBackend } from "../../web/e2e/backend.ts";
import { QUIET_BROWSER_ARGS } from "../web/browserArgs.ts";

const { values: options } = parseArgs({
  options: {
    minutes: { type: "string", default: "60" },
    letters: { type: "string", default: "200" },
    switches: { type: "string", default: "50" },
    answers: { type: "string", default: "20" },
    chromium: { type: "string", default: process.env.MIROVELA_CHROMIUM ?? "/usr/bin/chromium" },
  },
});
const minutes = Number(options.minutes);
const letters = Number(options.letters);
const switches = Number(options.switches);
const answers = Number(options.answers);
const DIST = join(REPO_ROOT, "web", "dist");
const SETTLE_MS = 5000;
const HOUR_MINUTES = 60;

if (!existsSync(join(DIST, "index.html"))) throw new Error("missing the interface: npm run build");

const load = () =>
  loadavg()
    .map((value) => value.toFixed(2))
    .join(" ");
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

function childrenOf(root: number): number[] {
  const parents = new Map<number, number>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // ended meanwhile
    }
  }
  const tree = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, parent] of parents)
      if (tree.has(parent) && !tree.has(pid)) {
        tree.add(pid);
        grew = true;
      }
  }
  return [...tree];
}

interface Memory {
  pss: number;
  rss: number;
  uss: number;
}

/** The PSS, RSS and private (USS) sums of a process tree in MiB. On a shared machine the PSS moves
 * with other programs mapping the same libraries; the RSS and USS much less. */
function memoryOf(root: number): Memory {
  const total = { pss: 0, rss: 0, uss: 0 };
  for (const pid of childrenOf(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const field = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0) / 1024;
      total.pss += field("Pss");
      total.rss += field("Rss");
      total.uss += field("Private_Clean") + field("Private_Dirty");
    } catch {
      // ended meanwhile
    }
  }
  return total;
}

interface Counters {
  documents: number;
  nodes: number;
  jsEventListeners: number;
  heapMiB: number;
}

/** After two garbage collections: the page's DOM counters and its script heap in use. */
async function domCounters(cdp: CDPSession): Promise<Counters> {
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.collectGarbage");
  const counters = (await cdp.send("Memory.getDOMCounters")) as Omit<Counters, "heapMiB">;
  const heap = await cdp.send("Runtime.getHeapUsage");
  return { ...counters, heapMiB: Number((heap.usedSize / (1024 * 1024)).toFixed(1)) };
}

/** Counted after a garbage collection, then the PSS once the processes have settled. */
async function measure(cdp: CDPSession): Promise<{ memory: Memory; counters: Counters }> {
  const counters = await domCounters(cdp);
  await sleep(SETTLE_MS);
  return { memory: memoryOf(browserPid), counters };
}

async function overview(page: Page): Promise<void> {
  await page.locator('.sidebar a[href="/"]').click();
  await page.locator('.sidebar a[href="/"][aria-current="page"]').waitFor();
  await quiet(page);
}

/** The page's placeholders are gone: what it asked for has been drawn. */
async function quiet(page: Page): Promise<void> {
  await page.waitForFunction(() => !document.querySelector(".skeleton-set, .skeleton-row, .reader-skeleton"), undefined, { timeout: 30_000 });
}

// Spreads the work over the run: each step waits for its share of the remaining time.
function pacer(steps: number): () => Promise<void> {
  const started = Date.now();
  let done = 0;
  return async () => {
    done += 1;
    const due = started + (minutes * 60_000 * done) / steps;
    if (due > Date.now()) await sleep(due - Date.now());
  };
}

const backend = await startBackend(DIST);
const server = await chromium.launchServer({
  executablePath: options.chromium,
  headless: true,
  args: QUIET_BROWSER_ARGS,
});
const browserPid = server.process().pid ?? 0;
const browser = await chromium.connect(server.wsEndpoint());
const startedAt = Date.now();
try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 }, locale: "ru-RU" });
  const cdp = await page.context().newCDPSession(page);
  await page.goto(`${backend.baseUrl}/login`);
  await page.evaluate((key) => localStorage.setItem("kestrova_token", key), DEMO_KEY);
  await page.goto(`${backend.baseUrl}/`);
  await page.locator(".frame").waitFor();
  await quiet(page);
  const menu = await page.locator(".sidebar a.menu-item").evaluateAll((links) => links.map((link) => link.getAttribute("href") ?? "/"));

  // Every page once, so that what loads on demand is loaded before the reference is taken.
  for (const href of menu) {
    await page.locator(`.sidebar a[href="${href}"]`).click();
    await page.locator(`.sidebar a[href="${href}"][aria-current="page"]`).waitFor();
    await quiet(page);
  }
  await overview(page);
  const { memory: memoryStart, counters: countersStart } = await measure(cdp);
  console.log(`start: ${JSON.stringify(memoryStart)} MiB, ${JSON.stringify(countersStart)} (load ${load()})`);

  const steps = letters + switches * menu.length + answers;
  const paced = pacer(steps);

  // Letters: the inbox's rows clicked in turn, each waited for until its body shows.
  await page.locator('.sidebar a[href="/mail"]').click();
  await page.locator("[data-mail-row]").first().waitFor();
  const rows = await page.locator("[data-mail-row]").evaluateAll((links) => links.map((link) => link.getAttribute("data-mail-row") ?? ""));
  for (let index = 0; index < letters; index += 1) {
    const id = rows[index % rows.length];
    await page.locator(`[data-mail-row="${id}"]`).click();
    await page.locator(`.reader[data-letter-id="${id}"] .letter-body-content`).waitFor({ timeout: 30_000 });
    await paced();
  }
  console.log(`${letters} letters opened (${rows.length} rows in the list) at minute ${((Date.now() - startedAt) / 60_000).toFixed(1)}`);

  for (let round = 0; round < switches; round += 1) {
    for (const href of menu) {
      await page.locator(`.sidebar a[href="${href}"]`).click();
      await page.locator(`.sidebar a[href="${href}"][aria-current="page"]`).waitFor();
      await quiet(page);
      await paced();
    }
  }
  console.log(`${menu.length} pages switched ${switches} times at minute ${((Date.now() - startedAt) / 60_000).toFixed(1)}`);

  await page.locator('.sidebar a[href="/chat"]').click();
  for (let index = 0; index < answers; index += 1) {
    await page.getByRole("button", { name: "Новый чат" }).first().click();
    const input = page.getByRole("textbox", { name: "Спроси что-нибудь…" });
    await input.fill(`Что у меня сегодня? (${index + 1})`);
    await input.press("Enter");
    await page.locator(".message-assistant .download-answer").last().waitFor({ timeout: 60_000 });
    await paced();
  }
  console.log(`${answers} chat answers streamed at minute ${((Date.now() - startedAt) / 60_000).toFixed(1)}`);

  await overview(page);
  const { memory: memoryAfter, counters: countersAfter } = await measure(cdp);
  const took = (Date.now() - startedAt) / 60_000;
  console.log(`after: ${JSON.stringify(memoryAfter)} MiB, ${JSON.stringify(countersAfter)} (load ${load()})`);

  console.log(`\nBusy hour in Chromium against the stand-in: ${letters} letters, ${menu.length} pages × ${switches}, ${answers} chat answers`);
  console.log(
    took < HOUR_MINUTES
      ? `ran ${took.toFixed(1)} minutes, shorter than an hour (--minutes ${minutes}): the same work, packed closer`
      : `ran ${took.toFixed(1)} minutes`,
  );
  console.log(`${"".padEnd(24)}${"start".padStart(10)}${"after".padStart(10)}${"change".padStart(10)}`);
  const row = (label: string, before: number, after: number, digits = 0) =>
    console.log(
      `${label.padEnd(24)}${before.toFixed(digits).padStart(10)}${after.toFixed(digits).padStart(10)}${`${((after / before - 1) * 100).toFixed(1)} %`.padStart(10)}`,
    );
  row("PSS (MiB)", memoryStart.pss, memoryAfter.pss, 1);
  row("RSS (MiB)", memoryStart.rss, memoryAfter.rss, 1);
  row("USS (MiB)", memoryStart.uss, memoryAfter.uss, 1);
  row("DOM nodes", countersStart.nodes, countersAfter.nodes);
  row("documents", countersStart.documents, countersAfter.documents);
  row("event listeners", countersStart.jsEventListeners, countersAfter.jsEventListeners);
  row("script heap in use (MiB)", countersStart.heapMiB, countersAfter.heapMiB, 1);
  console.log(`load average (1, 5, 15 min) at the end: ${load()}`);
} finally {
  await browser.close();
  await server.close();
  await backend.stop();
}
