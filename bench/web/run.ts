// Benchmark of the web interface's production build, run on demand:
//   npm run bench:web            (builds the interface first)
//   npm run bench:web -- --no-build --details   (--details lists the audits that fell short)
//
// 1. Bundle sizes: the first script (the entry, what it preloads, and the
//    chunks of the sign-in page and the frame: web/tools/firstScript.ts) against
//    the budget of 90 KB gzip (the build itself fails above 150 KB), and the
//    style sheet, gzip level 9.
// 2. Lighthouse (the npm lighthouse package driving Debian's Chromium) on the
//    signed-in frame served by the stand-in backend, in desktop and mobile
//    modes: performance, accessibility and best practices, against the goals.
// Each line prints this build's figure, the peer (the goal) and their ratio.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import lighthouse from "lighthouse";
import desktopConfig from "lighthouse/core/config/desktop-config.js";
import puppeteer from "puppeteer-core";
import { DEMO_KEY, REPO_ROOT, startBackend } from "../../web/e2e/backend.ts";
import { QUIET_BROWSER_ARGS } from "./browserArgs.ts";
import { firstScript } from "../../web/tools/firstScript.ts";

const DIST = join(REPO_ROOT, "web", "dist");
const CHROMIUM = process.env.MIROVELA_CHROMIUM ?? "/usr/bin/chromium";
const SCRIPT_BUDGET_KB = 90;
const GOALS = {
  desktop: { performance: 90, accessibility: 95, "best-practices": 95 },
  mobile: { performance: 90, accessibility: 95, "best-practices": 95 },
} as const;

function row(name: string, figure: number, peer: number, unit: string, peerName: string): void {
  const ratio = peer === 0 ? "—" : (figure / peer).toFixed(2);
  console.log(`${name.padEnd(44)} ${figure.toFixed(1).padStart(7)} ${unit.padEnd(3)} ${peerName} ${peer} ${unit}  ratio ${ratio}`);
}

function gzipKb(file: string): number {
  return gzipSync(readFileSync(join(DIST, file)), { level: 9 }).length / 1024;
}

function bundleSizes(): void {
  const html = readFileSync(join(DIST, "index.html"), "utf8");
  const styles = [...html.matchAll(/<link[^>]+rel="stylesheet"[^>]+href="\/([^"]+)"/g)].map((match) => match[1]);
  const styleSheet = styles.reduce((sum, file) => sum + gzipKb(file), 0);
  console.log("Bundle (gzip -9)");
  const first = firstScript(DIST);
  row("first script (sign-in page and frame)", first.gzipKb, SCRIPT_BUDGET_KB, "KB", "budget");
  if (process.argv.includes("--details")) for (const file of first.files) console.log(`  ${file} ${gzipKb(file).toFixed(1)} KB`);
  console.log(`${"style sheet".padEnd(44)} ${styleSheet.toFixed(1).padStart(7)} KB`);
}

type Mode = keyof typeof GOALS;

async function lighthouseScores(baseUrl: string, mode: Mode): Promise<Record<string, number>> {
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: QUIET_BROWSER_ARGS,
  });
  try {
    const page = await browser.newPage();
    await page.goto(`${baseUrl}/login`);
    await page.evaluate((key) => localStorage.setItem("kestrova_token", key), DEMO_KEY);
    const flags = { output: "json" as const, logLevel: "error" as const, disableStorageReset: true, onlyCategories: Object.keys(GOALS[mode]) };
    const result = await lighthouse(`${baseUrl}/`, flags, mode === "desktop" ? desktopConfig : undefined, page);
    if (!result) throw new Error("Lighthouse gave no result");
    if (process.argv.includes("--details")) {
      for (const audit of Object.values(result.lhr.audits)) {
        if (audit.score !== null && audit.score < 0.9) console.log(`  ${mode}: ${audit.id} ${audit.score} ${audit.displayValue ?? ""}`);
      }
    }
    return Object.fromEntries(Object.entries(result.lhr.categories).map(([id, category]) => [id, Math.round((category.score ?? 0) * 100)]));
  } finally {
    await browser.close();
  }
}

if (!process.argv.includes("--no-build")) {
  execFileSync("npm", ["run", "build", "--workspace", "web"], { cwd: REPO_ROOT, stdio: "inherit" });
}
bundleSizes();

const backend = await startBackend(DIST);
try {
  for (const mode of ["desktop", "mobile"] as const) {
    const scores = await lighthouseScores(backend.baseUrl, mode);
    console.log(`Lighthouse, ${mode}`);
    for (const [category, goal] of Object.entries(GOALS[mode])) row(category, scores[category] ?? 0, goal, "", "goal");
  }
} finally {
  await backend.stop();
}
