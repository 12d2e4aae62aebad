// Benchmark of the mail page's everyday actions, run on demand:
//   npx tsx bench/web/mail.ts            (builds the interface first)
//   npx tsx bench/web/mail.ts --no-build
//
// In Debian's Chromium against the stand-in backend on loopback, 50 runs each:
// 1. "j" pressed → the next letter's body painted (its frame loaded, or its text
//    in place, and the next animation frame reached);
// 2. a kind tab pressed → the new list painted (its first row is the first
//    letter of the new filter, and the next animation frame reached).
// Each prints the median and the 95th percentile beside the best-known mail
// client's promise of 100 ms and our own goal of 50 ms.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { chromium, type Page } from "playwright-core";
import { DEMO_KEY, REPO_ROOT, startBackend } from "../../web/e2e/backend.ts";

const DIST = join(REPO_ROOT, "web", "dist");
const CHROMIUM = process.env.MIROVELA_CHROMIUM ?? "/usr/bin/chromium";
const RUNS = 50;
const TARGET_MS = 100;
const GOAL_MS = 50;

function percentile(values: number[], share: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(share * sorted.length) - 1)];
}

function report(name: string, values: number[]): void {
  for (const [label, value] of [["median", percentile(values, 0.5)], ["p95", percentile(values, 0.95)]] as const) {
    const line = `${`${name}, ${label}`.padEnd(40)} ${value.toFixed(1).padStart(7)} ms   target ${TARGET_MS} ms ratio ${(value / TARGET_MS).toFixed(2)}   goal ${GOAL_MS} ms ratio ${(value / GOAL_MS).toFixed(2)}`;
    console.log(line);
  }
}

interface Row {
  id: string;
}

async function api<T>(baseUrl: string, path: string): Promise<T> {
  const answer = await fetch(baseUrl + path, { headers: { Authorization: `Bearer ${DEMO_KEY}` } });
  if (!answer.ok) throw new Error(`${path}: ${answer.status}`);
  return (await answer.json()) as T;
}

/** Presses "j" and waits in the page until the given letter's body is painted; the time in ms. */
function nextLetter(page: Page, id: string): Promise<number> {
  return page.evaluate(
    (next) =>
      new Promise<number>((resolve, reject) => {
        const start = performance.now();
        const painted = () => {
          const content = document.querySelector(`.reader[data-letter-id="${next}"] .letter-body-content`);
          if (!content) return false;
          const frame = content.querySelector("iframe");
          if (frame) return frame.contentDocument?.readyState === "complete" && (frame.contentDocument.body?.childNodes.length ?? 0) > 0;
          return (content.textContent ?? "").length > 0;
        };
        const check = () => {
          if (performance.now() - start > 10_000) return reject(new Error(`letter ${next} not shown`));
          if (painted()) requestAnimationFrame(() => resolve(performance.now() - start));
          else setTimeout(check, 1);
        };
        document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "j", bubbles: true }));
        check();
      }),
    id,
  );
}

/** Presses a kind tab and waits until the list shows the filter's first letter; the time in ms. */
function switchFilter(page: Page, label: string, firstId: string): Promise<number> {
  return page.evaluate(
    ([tabLabel, first]) =>
      new Promise<number>((resolve, reject) => {
        const tab = [...document.querySelectorAll<HTMLButtonElement>(".mail-tabs button")].find((button) => button.textContent === tabLabel);
        if (!tab) return reject(new Error(`no tab ${tabLabel}`));
        const start = performance.now();
        const check = () => {
          if (performance.now() - start > 10_000) return reject(new Error(`list for ${tabLabel} not shown`));
          const row = document.querySelector(".mail-rows [data-mail-row]");
          if (row?.getAttribute("data-mail-row") === first && !document.querySelector(".mail-list-scroll .skeleton-set")) {
            requestAnimationFrame(() => resolve(performance.now() - start));
          } else setTimeout(check, 1);
        };
        tab.click();
        check();
      }),
    [label, firstId] as const,
  );
}

if (!process.argv.includes("--no-build")) {
  execFileSync("npm", ["run", "build", "--workspace", "web"], { cwd: REPO_ROOT, stdio: "inherit" });
}

const backend = await startBackend(DIST);
const browser = await chromium.launch({
  executablePath: CHROMIUM,
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: "ru-RU" });
  // tsx keeps function names through a helper that the page does not have.
  await page.addInitScript({ content: "window.__name = (target) => target;" });
  await page.goto(`${backend.baseUrl}/login`);
  await page.evaluate((key) => localStorage.setItem("kestrova_token", key), DEMO_KEY);
  const inbox = await api<Row[]>(backend.baseUrl, "/api/emails?limit=100&offset=0&kind=personal&direction=inbound");
  await page.goto(`${backend.baseUrl}/mail/${inbox[0].id}`);
  await page.locator(`.reader[data-letter-id="${inbox[0].id}"] .letter-body-content`).waitFor();
  await page.waitForTimeout(1000);

  const keys: number[] = [];
  for (let index = 1; index <= RUNS; index += 1) keys.push(await nextLetter(page, inbox[index].id));

  const firsts = {
    Шум: (await api<Row[]>(backend.baseUrl, "/api/emails?limit=100&offset=0&kind=noise&direction=inbound"))[0].id,
    Переписка: (await api<Row[]>(backend.baseUrl, "/api/emails?limit=100&offset=0&kind=personal&direction=inbound"))[0].id,
  };
  const filters: number[] = [];
  for (let index = 0; index < RUNS; index += 1) {
    const label = index % 2 === 0 ? "Шум" : "Переписка";
    filters.push(await switchFilter(page, label, firsts[label]));
  }

  console.log(`Mail page in Chromium against the stand-in backend on loopback, ${RUNS} runs each`);
  report("key j → next letter's body painted", keys);
  report("kind tab → new list painted", filters);
} finally {
  await browser.close();
  await backend.stop();
}
