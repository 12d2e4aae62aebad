// Every page, in both looks, at desktop and phone widths, while one job runs
// and another waits its turn: no grave accessibility finding anywhere, and a
// screenshot of each for the eye.
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { accessibilityFindings } from "./accessibility.ts";
import { openSession, screenshot, signIn, type Page, type Session } from "./browser.ts";
import { backendCall, resetBackend } from "./backend.ts";
import { switchTheme } from "./work.ts";

const baseUrl = inject("baseUrl");

const SIZES = [
  { size: "desktop", width: 1280, height: 800 },
  { size: "phone", width: 390, height: 844 },
] as const;
type Size = (typeof SIZES)[number]["size"];

/** Frames that show markup not ours: a letter as its sender wrote it, the signature as typed. */
const OTHERS_MARKUP = [".letter-frame", "iframe.signature-preview"];

/** A letter of the sample mailbox, opened in the reader. */
let letterId = "";

async function openLetter(page: Page): Promise<void> {
  await page.goto(`${baseUrl}/mail/${letterId}`);
  await page.locator(`.reader[data-letter-id="${letterId}"] .letter-body-content`).waitFor();
}

const visit = (path: string, ready: string) => async (page: Page) => {
  await page.goto(`${baseUrl}${path}`);
  await page.locator(ready).first().waitFor();
};

const VIEWS: { name: string; open: (page: Page) => Promise<void> }[] = [
  { name: "overview", open: visit("/", ".dash-tile") },
  { name: "chat", open: visit("/chat", ".session-open") },
  {
    name: "chat-session",
    open: async (page) => {
      await visit("/chat", ".session-open")(page);
      await page.locator(".session-open").first().click();
      await page.locator(".message-assistant").first().waitFor();
    },
  },
  { name: "mail-list", open: visit("/mail", ".mail-row") },
  { name: "letter", open: openLetter },
  {
    name: "reply",
    open: async (page) => {
      await openLetter(page);
      await page.keyboard.press("r");
      await page.locator(".reply-dock .mail-editor-area").waitFor();
    },
  },
  {
    name: "forward",
    open: async (page) => {
      await openLetter(page);
      await page.locator(".reader-forward").click();
      await page.locator(".forward-panel .mail-editor-area").waitFor();
    },
  },
  { name: "new-letter", open: visit("/mail/new", ".compose .mail-editor-area") },
  { name: "search", open: visit("/search", ".session-open") },
  { name: "cases", open: visit("/cases", ".case-item") },
  { name: "board", open: visit("/board", ".task-card") },
  { name: "calendar-day", open: visit("/calendar", ".cal-event") },
  {
    name: "calendar-week",
    open: async (page) => {
      await visit("/calendar", ".cal-event")(page);
      await page.getByRole("button", { name: "Неделя", exact: true }).click();
      await page.locator(".cal-week-event").first().waitFor();
    },
  },
  { name: "jobs", open: visit("/jobs", ".job-history-card .progress.running") },
  { name: "settings", open: visit("/settings", ".settings-card") },
];

/** A page says what it is in exactly one level-one heading (drawn or not). */
async function headingFindings(page: Page, label: string): Promise<string[]> {
  const headings = page.getByRole("heading", { level: 1 });
  try {
    // A wide mail page opens its first letter by itself: the heading follows once the letter is drawn.
    await expect.poll(() => headings.count(), { timeout: 10_000 }).toBe(1);
    return [];
  } catch {
    return [`${label}: level-one headings ${JSON.stringify(await headings.allTextContents())}`];
  }
}

/** The frame shows the held jobs: a card each in the sidebar, or the strip on a phone. */
async function jobsShown(page: Page, size: Size): Promise<void> {
  await page
    .locator(size === "desktop" ? ".sidebar .job-card .progress.queued" : ".job-strip .progress")
    .first()
    .waitFor();
}

describe("accessibility of every page", () => {
  let session: Session;
  let page: Page;
  beforeAll(async () => {
    await resetBackend(baseUrl);
    const running = { type: "email_index", status: "running", progress_current: 12, progress_total: 40 };
    const waiting = { type: "reply_cases", status: "queued", progress_current: 0, progress_total: null };
    for (const job of [running, waiting]) await backendCall(baseUrl, "/api/__test/jobs", { method: "POST", body: JSON.stringify(job) });
    const [letter] = await backendCall<{ id: string }[]>(baseUrl, "/api/emails?limit=1&offset=0&kind=personal&direction=inbound");
    letterId = letter.id;
    session = await openSession();
    page = await session.context.newPage();
    await signIn(page, baseUrl);
  });
  afterAll(() => session.close());

  it.each(VIEWS)(
    "$name",
    async ({ name, open }) => {
      const findings: string[] = [];
      for (const { size, width, height } of SIZES) {
        await page.setViewportSize({ width, height });
        await open(page);
        await jobsShown(page, size);
        findings.push(...(await headingFindings(page, `${name} ${size}`)));
        for (const theme of ["dark", "light"] as const) {
          await switchTheme(page, theme);
          findings.push(...(await accessibilityFindings(page, `${name} ${size} ${theme}`, { exclude: OTHERS_MARKUP })));
          await screenshot(page, `a11y-${name}-${size}-${theme}`);
        }
      }
      expect(findings).toEqual([]);
    },
    420_000,
  );

  it("sign-in page", async () => {
    const visitor = await openSession();
    try {
      const signInPage = await visitor.context.newPage();
      const findings: string[] = [];
      for (const { size, width, height } of SIZES) {
        await signInPage.setViewportSize({ width, height });
        await signInPage.goto(`${baseUrl}/login`);
        await signInPage.getByLabel("Ключ доступа").waitFor();
        findings.push(...(await headingFindings(signInPage, `sign-in ${size}`)));
        for (const theme of ["dark", "light"] as const) {
          await switchTheme(signInPage, theme);
          findings.push(...(await accessibilityFindings(signInPage, `sign-in ${size} ${theme}`)));
          await screenshot(signInPage, `a11y-sign-in-${size}-${theme}`);
        }
      }
      expect(findings).toEqual([]);
    } finally {
      await visitor.close();
    }
  }, 120_000);
});
