// The phone page as a signed-in user first opens it, run on demand:
//   npx tsx bench/web/phone.ts [--no-build] [--runs 3] [--compress] [--details] [--save DIR] [--dist DIR]
//   (--details lists the audits that fell short, --save writes each run's Lighthouse report,
//   --dist serves another build, such as an earlier one kept for comparison; it implies --no-build)
//
// Lighthouse 12 (the npm lighthouse package driving Debian's Chromium) in its
// default mobile mode (a mid-range phone's screen, simulated slow 4G and a 4×
// slower processor) on the overview "/" and the mail page "/mail", signed in:
// the access key is in local storage as the interface keeps it, put there from
// a file of the same origin that runs no script, so the browser starts with no
// service worker and an empty cache, as after a first sign-in on a new phone.
// The stand-in backend answers uncompressed, as some backends do (--compress
// lets it gzip). Each page is measured --runs times in a fresh browser; the run
// with the median performance score is printed beside the goals, with the
// machine's load average before and after, and when the offline copy's warm-up
// was asked for, against the largest paint the browser saw.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import lighthouse from "lighthouse";
import puppeteer from "puppeteer-core";
import { DEMO_KEY, REPO_ROOT, startBackend } from "../../web/e2e/backend.ts";
import { QUIET_BROWSER_ARGS } from "./browserArgs.ts";

const argument = (name: string): string | undefined => {
  const index = process.argv.indexOf(name);
  return index >= 0 ? process.argv[index + 1] : undefined;
};
const OTHER_DIST = argument("--dist");
const DIST = OTHER_DIST ?? join(REPO_ROOT, "web", "dist");
const CHROMIUM = process.env.MIROVELA_CHROMIUM ?? "/usr/bin/chromium";
const PAGES = ["/", "/mail"] as const;
const OFFLINE_COPY_PATH = "/api/emails/offline";

/** What each page must reach; "at most" for the layout shift, "at least" for the scores. */
const GOALS = { performance: 90, accessibility: 100, "best-practices": 100, cls: 0.05 } as const;

interface Figures {
  performance: number;
  accessibility: number;
  "best-practices": number;
  fcpMs: number;
  lcpMs: number;
  tbtMs: number;
  cls: number;
  /** When the page asked for the offline copy, from the navigation's start, as observed (unthrottled); null if it did not. */
  offlineCopyStartMs: number | null;
  /** The largest paint as observed (unthrottled), for comparison with the above. */
  observedLcpMs: number | null;
  shortfalls: string[];
  /** Some audits could not run (the browser lost the page on a loaded machine); the run is left out. */
  incomplete: boolean;
}

const RUNS = Math.max(1, Number(argument("--runs") ?? "3"));
const COMPRESS = process.argv.includes("--compress");
const DETAILS = process.argv.includes("--details");
const SAVE = argument("--save");

const load = () =>
  loadavg()
    .map((value) => value.toFixed(2))
    .join(" / ");

interface NetworkRow {
  url: string;
  networkRequestTime?: number;
}

async function measure(baseUrl: string, path: string, round: number): Promise<Figures> {
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: QUIET_BROWSER_ARGS,
  });
  try {
    const page = await browser.newPage();
    // A same-origin file that runs no script: the key goes into storage without the interface
    // loading, so no service worker and no cached file helps the measured visit.
    await page.goto(`${baseUrl}/manifest.webmanifest`);
    await page.evaluate((key) => localStorage.setItem("kestrova_token", key), DEMO_KEY);
    const flags = {
      output: "json" as const,
      logLevel: "error" as const,
      // The reset would clear the stored key; the profile is fresh anyway.
      disableStorageReset: true,
      onlyCategories: ["performance", "accessibility", "best-practices"],
    };
    const result = await lighthouse(`${baseUrl}${path}`, flags, undefined, page);
    if (!result) throw new Error("Lighthouse gave no result");
    const { lhr } = result;
    if (SAVE) {
      mkdirSync(SAVE, { recursive: true });
      writeFileSync(join(SAVE, `${path === "/" ? "overview" : path.slice(1)}-${round + 1}.json`), JSON.stringify(lhr));
    }
    if (lhr.runtimeError) throw new Error(`Lighthouse: ${lhr.runtimeError.code} ${lhr.runtimeError.message}`);
    const audit = (id: string) => lhr.audits[id]?.numericValue ?? Number.NaN;
    const score = (id: string) => Math.round((lhr.categories[id]?.score ?? 0) * 100);
    const requests = ((lhr.audits["network-requests"]?.details as { items?: NetworkRow[] } | undefined)?.items ?? []).filter((row) =>
      row.url.includes(OFFLINE_COPY_PATH),
    );
    const observed = (lhr.audits.metrics?.details as { items?: { observedLargestContentfulPaint?: number }[] } | undefined)?.items?.[0];
    const shortfalls = Object.values(lhr.audits)
      .filter((item) => item.score !== null && item.score < 0.9 && item.scoreDisplayMode !== "informative")
      .map((item) => `${item.id} ${item.score ?? ""} ${item.displayValue ?? ""}`.trim());
    return {
      performance: score("performance"),
      accessibility: score("accessibility"),
      "best-practices": score("best-practices"),
      fcpMs: audit("first-contentful-paint"),
      lcpMs: audit("largest-contentful-paint"),
      tbtMs: audit("total-blocking-time"),
      cls: audit("cumulative-layout-shift"),
      offlineCopyStartMs: requests[0]?.networkRequestTime ?? null,
      observedLcpMs: observed?.observedLargestContentfulPaint ?? null,
      shortfalls,
      incomplete: Object.values(lhr.categories).some((category) => category.score === null),
    };
  } finally {
    await browser.close();
  }
}

function print(path: string, all: Figures[]): void {
  const runs = all.filter((run) => !run.incomplete);
  if (runs.length < all.length) console.log(`\n"${path}": ${all.length - runs.length} of ${all.length} run(s) incomplete, left out`);
  if (runs.length === 0) return;
  const sorted = [...runs].sort((a, b) => a.performance - b.performance);
  const median = sorted[Math.floor((sorted.length - 1) / 2)];
  const meets = (ok: boolean) => (ok ? "meets" : "short");
  console.log(`\n"${path}", median of ${runs.length} run(s) by performance (all: ${runs.map((run) => run.performance).join(", ")})`);
  for (const category of ["performance", "accessibility", "best-practices"] as const) {
    const figure = median[category];
    console.log(
      `  ${category.padEnd(16)} ${String(figure).padStart(6)}   goal ≥ ${GOALS[category]}   ratio ${(figure / GOALS[category]).toFixed(2)}  ${meets(figure >= GOALS[category])}`,
    );
  }
  console.log(`  ${"layout shift".padEnd(16)} ${median.cls.toFixed(3).padStart(6)}   goal ≤ ${GOALS.cls}  ${meets(median.cls <= GOALS.cls)}`);
  console.log(`  ${"first paint".padEnd(16)} ${(median.fcpMs / 1000).toFixed(2).padStart(6)} s`);
  console.log(`  ${"largest paint".padEnd(16)} ${(median.lcpMs / 1000).toFixed(2).padStart(6)} s`);
  console.log(`  ${"blocking time".padEnd(16)} ${median.tbtMs.toFixed(0).padStart(6)} ms`);
  const offline = median.offlineCopyStartMs === null ? "not asked for while measured" : `asked for at ${median.offlineCopyStartMs.toFixed(0)} ms`;
  const observed = median.observedLcpMs === null ? "" : `, largest paint seen at ${median.observedLcpMs.toFixed(0)} ms (both unthrottled)`;
  console.log(`  offline copy: ${offline}${observed}`);
  if (DETAILS) for (const line of median.shortfalls) console.log(`    ${line}`);
}

if (!process.argv.includes("--no-build") && !OTHER_DIST) {
  execFileSync("npm", ["run", "build", "--workspace", "web"], { cwd: REPO_ROOT, stdio: "inherit" });
}

const backend = await startBackend(DIST, { compress: COMPRESS });
try {
  console.log(`Lighthouse mobile (simulated throttling), signed in, backend ${COMPRESS ? "gzips" : "uncompressed"}; ${new Date().toISOString()}`);
  console.log(`build served: ${DIST}`);
  console.log(`load average before (1 / 5 / 15 min): ${load()}`);
  for (const path of PAGES) {
    const runs: Figures[] = [];
    for (let round = 0; round < RUNS; round += 1) {
      await fetch(`${backend.baseUrl}/api/__test/reset`, { method: "POST", headers: { Authorization: `Bearer ${DEMO_KEY}` } });
      // A loaded machine can make the browser miss the protocol's deadlines; such a run is left out.
      runs.push(
        await measure(backend.baseUrl, path, round).catch((failure: unknown) => {
          console.log(`"${path}" run ${round + 1}: ${failure instanceof Error ? failure.message : String(failure)}`);
          return { incomplete: true } as Figures;
        }),
      );
    }
    print(path, runs);
  }
  console.log(`\nload average after: ${load()}`);
} finally {
  await backend.stop();
}
