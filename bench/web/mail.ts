// Benchmark of the mail page's everyday moves, run on demand:
//   npx tsx bench/web/mail.ts                 (builds the interface first)
//   npx tsx bench/web/mail.ts --no-build [--runs 50] [--details]
//
// Measured as a user feels it, in Debian's Chromium against the stand-in backend on loopback,
// signed in by typing the key, from an idle start (no job running, the network quiet and the
// page idle before every press):
// 1. "j" pressed through the browser's input protocol → the next letter's heading and body on
//    screen;
// 2. a kind tab clicked through the input protocol → the new filter's rows on screen.
// Each run is timed in the page, from the input event's own `timeStamp` to the animation frame
// after the one that first shows the result (a message posted from inside that frame runs once
// it has been drawn). The mailbox also holds what real mailboxes hold among their first rows:
// a letter of 2 MB and a subject of 1000 characters (added through the stand-in's test door).
// Prints the median and the 95th percentile beside the best-known mail client's promise of
// 100 ms and our own goal of 50 ms, with the machine's load average before and after.
import { execFileSync } from "node:child_process";
import { loadavg } from "node:os";
import { join } from "node:path";
import { chromium, type Page, type Request } from "playwright-core";
import { DEMO_KEY, REPO_ROOT, startBackend } from "../../web/e2e/backend.ts";
import { QUIET_BROWSER_ARGS } from "./browserArgs.ts";
import { largeLetterHtml, LONG_SUBJECT, plainTextOf } from "./mailFixture.ts";

const DIST = join(REPO_ROOT, "web", "dist");
const CHROMIUM = process.env.MIROVELA_CHROMIUM ?? "/usr/bin/chromium";
const runsArgument = process.argv.indexOf("--runs");
const RUNS = runsArgument > 0 ? Number(process.argv[runsArgument + 1]) : 50;
const DETAILS = process.argv.includes("--details");
const TARGET_MS = 100;
const GOAL_MS = 50;
/** The network counts as quiet after this long without a request in flight. */
const QUIET_MS = 300;
const LONG_REQUEST_MS = 10_000;
const DEFAULT_QUERY = "limit=100&offset=0&kind=personal&direction=inbound";
const NOISE_QUERY = "limit=100&offset=0&kind=noise&direction=inbound";

function percentile(values: number[], share: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(share * sorted.length) - 1)];
}

function load(): string {
  return loadavg()
    .map((value) => value.toFixed(2))
    .join(" ");
}

function report(name: string, values: number[]): void {
  for (const [label, value] of [
    ["median", percentile(values, 0.5)],
    ["p95", percentile(values, 0.95)],
  ] as const) {
    console.log(
      `${`${name}, ${label}`.padEnd(44)} ${value.toFixed(1).padStart(7)} ms   target ${TARGET_MS} ms ratio ${(value / TARGET_MS).toFixed(2)}   goal ${GOAL_MS} ms ratio ${(value / GOAL_MS).toFixed(2)}`,
    );
  }
}

interface Row {
  id: string;
  received_at: string;
  subject: string;
}

interface Job {
  status: string;
}

async function api<T>(baseUrl: string, path: string, init: RequestInit = {}): Promise<T> {
  const answer = await fetch(baseUrl + path, { ...init, headers: { Authorization: `Bearer ${DEMO_KEY}`, "Content-Type": "application/json" } });
  if (!answer.ok) throw new Error(`${path}: ${answer.status}`);
  return (await answer.json()) as T;
}

/** A moment between two rows' times, so a new letter lands between them in the list. */
function between(newer: Row, older: Row): string {
  return new Date((Date.parse(newer.received_at) + Date.parse(older.received_at)) / 2).toISOString();
}

/** The large letter and the long subject among the first rows of the default view, both unread. */
async function addHeavyLetters(baseUrl: string): Promise<void> {
  const rows = await api<Row[]>(baseUrl, `/api/emails?${DEFAULT_QUERY}`);
  const html = largeLetterHtml();
  const common = { direction: "inbound", kind: "personal", flags: [], thread_unread: true, folder: "INBOX", to_addrs: ["belova@school-sorvalia.ru"] };
  await api(baseUrl, "/api/__test/letters", {
    method: "POST",
    body: JSON.stringify({
      ...common,
      subject: "Мониторинг успеваемости: полная выгрузка за полугодие",
      from_name: "Региональный центр оценки качества",
      from_addr: "monitoring@rcoko.example.ru",
      preview: "Во вложении к письму — полная выгрузка результатов мониторинга по всем классам и предметам за первое полугодие.",
      body_html: html,
      body_text: plainTextOf(html),
      received_at: between(rows[1], rows[2]),
    }),
  });
  await api(baseUrl, "/api/__test/letters", {
    method: "POST",
    body: JSON.stringify({
      ...common,
      subject: LONG_SUBJECT,
      from_name: "Родительский комитет 7 «Б»",
      from_addr: "roditeli-7b@example.ru",
      preview: "Собрали все вопросы родителей в одну тему письма, чтобы ничего не потерялось.",
      body_text:
        "Добрый день, Анна Сергеевна!\n\nВсе вопросы — в теме письма. Будем благодарны за ответ до пятницы.\n\nС уважением,\nродительский комитет 7 «Б»",
      received_at: between(rows[4], rows[5]),
    }),
  });
}

/** Waits until the backend runs no job: the benchmark starts from an idle mailbox. */
async function noJobRunning(baseUrl: string): Promise<void> {
  for (;;) {
    const jobs = await api<Job[]>(baseUrl, "/api/jobs?limit=20");
    if (!jobs.some((job) => job.status === "running" || job.status === "queued")) return;
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
}

/** Follows the page's requests in flight, to wait for a quiet network before each press. */
function trackRequests(page: Page): () => Promise<void> {
  const inFlight = new Map<Request, number>();
  let lastChange = Date.now();
  page.on("request", (request) => {
    inFlight.set(request, Date.now());
    lastChange = Date.now();
  });
  const done = (request: Request) => {
    inFlight.delete(request);
    lastChange = Date.now();
  };
  page.on("requestfinished", done);
  page.on("requestfailed", done);
  // A request open this long is a stream or a long poll, not work the press would wait for.
  const busy = () => [...inFlight.values()].some((since) => Date.now() - since < LONG_REQUEST_MS);
  return async () => {
    while (busy() || Date.now() - lastChange < QUIET_MS) await new Promise((resolve) => setTimeout(resolve, 50));
    // The page has nothing left to do: two idle periods in a row.
    await page.evaluate(
      () => new Promise<void>((resolve) => requestIdleCallback(() => requestIdleCallback(() => resolve(), { timeout: 5000 }), { timeout: 5000 })),
    );
  };
}

declare global {
  interface Window {
    __benchMove?: Promise<number>;
  }
}

/**
 * Arms the page: the next `startEvent` on the window gives the start; every animation frame
 * checks whether the result is shown; the message posted from the frame that first shows it
 * gives the end. The check runs in the page, so it costs the page what a glance would.
 */
async function arm(page: Page, startEvent: "keydown" | "pointerdown", expect: { letter?: string; firstRow?: string; tab?: string }): Promise<void> {
  await page.evaluate(
    ([eventName, wanted]) => {
      const frameBodyBefore = new WeakSet<Node>();
      const oldFrame = document.querySelector<HTMLIFrameElement>(".reader iframe.letter-frame");
      for (const node of oldFrame?.contentDocument?.body?.childNodes ?? []) frameBodyBefore.add(node);

      const letterShown = (id: string) => {
        const reader = document.querySelector(`.reader[data-letter-id="${id}"]`);
        const heading = reader?.querySelector("h1.reader-subject");
        const content = reader?.querySelector(".letter-body-content");
        if (!heading?.textContent || !content) return false;
        const frame = content.querySelector<HTMLIFrameElement>("iframe.letter-frame");
        if (!frame) return (content.textContent ?? "").length > 0;
        const body = frame.contentDocument?.body;
        // A new document, or the same one with this letter's content in place of the last one's.
        return (
          frame.getBoundingClientRect().height > 0 && !!body?.firstChild && !frameBodyBefore.has(body.firstChild) && (body.textContent ?? "").trim().length > 0
        );
      };
      const listShown = (first: string, tab: string) => {
        const pressed = [...document.querySelectorAll(".mail-tabs button[aria-pressed='true']")].some((button) => button.textContent === tab);
        const row = document.querySelector(".mail-rows [data-mail-row]");
        return pressed && row?.getAttribute("data-mail-row") === first && !document.querySelector(".mail-list-scroll > .skeleton-set");
      };
      const shown = () => (wanted.letter ? letterShown(wanted.letter) : listShown(wanted.firstRow!, wanted.tab!));

      window.__benchMove = new Promise<number>((resolve, reject) => {
        let start: number | null = null;
        window.addEventListener(eventName, (event) => (start = event.timeStamp), { capture: true, once: true });
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve(performance.now() - start!);
        const deadline = performance.now() + 120_000;
        const check = () => {
          if (performance.now() > deadline) return reject(new Error(`not shown: ${JSON.stringify(wanted)}`));
          if (start !== null && shown()) channel.port2.postMessage(null);
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      });
    },
    [startEvent, expect] as const,
  );
}

async function measured(page: Page): Promise<number> {
  return page.evaluate(() => window.__benchMove!);
}

if (!process.argv.includes("--no-build")) {
  execFileSync("npm", ["run", "build", "--workspace", "web"], { cwd: REPO_ROOT, stdio: "inherit" });
}

const backend = await startBackend(DIST);
const browser = await chromium.launch({
  executablePath: CHROMIUM,
  headless: true,
  args: QUIET_BROWSER_ARGS,
});
try {
  await addHeavyLetters(backend.baseUrl);
  const inbox = await api<Row[]>(backend.baseUrl, `/api/emails?${DEFAULT_QUERY}`);
  const noise = await api<Row[]>(backend.baseUrl, `/api/emails?${NOISE_QUERY}`);
  if (inbox.length <= RUNS) throw new Error(`the inbox holds ${inbox.length} letters, fewer than ${RUNS} + 1`);

  const page = await browser.newPage({ viewport: { width: 1280, height: 800 }, locale: "ru-RU" });
  // tsx keeps function names through a helper that the page does not have.
  await page.addInitScript({ content: "window.__name = (target) => target;" });
  const settle = trackRequests(page);
  await page.goto(`${backend.baseUrl}/login`);
  await page.getByLabel(/Ключ доступа|Access key/).fill(DEMO_KEY);
  await page.getByRole("button", { name: /^(Войти|Sign in)$/ }).click();
  await page.locator(".frame").waitFor();
  await page.goto(`${backend.baseUrl}/mail/${inbox[0].id}`);
  await page.locator(`.reader[data-letter-id="${inbox[0].id}"] .letter-body-content`).waitFor();
  // The keys go to the page, not to a field the sign-in left focused.
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await noJobRunning(backend.baseUrl);

  const loadBefore = load();
  const keys: number[] = [];
  for (let index = 1; index <= RUNS; index += 1) {
    await settle();
    await arm(page, "keydown", { letter: inbox[index].id });
    await page.keyboard.press("j");
    keys.push(await measured(page));
    if (DETAILS) console.log(`  j → row ${index}: ${keys.at(-1)!.toFixed(1)} ms  ${inbox[index].subject.slice(0, 60)}`);
  }

  const filters: number[] = [];
  for (let index = 0; index < RUNS; index += 1) {
    const [label, first] = index % 2 === 0 ? ["Шум", noise[0].id] : ["Переписка", inbox[0].id];
    await settle();
    const tab = page.locator(".mail-tabs button", { hasText: new RegExp(`^${label}$`) });
    const box = (await tab.boundingBox())!;
    await arm(page, "pointerdown", { firstRow: first, tab: label });
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    filters.push(await measured(page));
    if (DETAILS) console.log(`  tab ${label}: ${filters.at(-1)!.toFixed(1)} ms`);
  }
  const loadAfter = load();

  console.log(`Mail page in Chromium against the stand-in backend on loopback, ${RUNS} runs each, signed in, idle start`);
  console.log(`load average (1, 5, 15 min) before ${loadBefore}, after ${loadAfter}`);
  report('key "j" → next letter on screen', keys);
  report("kind tab → new list on screen", filters);
} finally {
  await browser.close();
  await backend.stop();
}
