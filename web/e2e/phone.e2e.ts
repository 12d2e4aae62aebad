// The work screens on a phone: dragging a card with a finger in the narrow
// strip of columns, and how the three pages look.
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { openSession, PHONE, screenshot, signIn, type Page, type Session } from "./browser.ts";
import type { Task } from "../core/api/types.ts";
import { backendCall, resetBackend } from "./backend.ts";
import { expectAccessible, switchTheme } from "./work.ts";

const baseUrl = inject("baseUrl");

/** Touch events through the DevTools protocol: the page sees pointer events of type "touch". */
async function fingerDrag(page: Page, from: { x: number; y: number }, path: { x: number; y: number }[]): Promise<void> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [from] });
  for (const point of path) await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [point] });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await cdp.detach();
}

describe("work screens on a phone", () => {
  let session: Session;
  let page: Page;
  beforeAll(async () => {
    await resetBackend(baseUrl);
    session = await openSession(PHONE);
    page = await session.context.newPage();
    await signIn(page, baseUrl);
  });
  afterAll(() => session.close());

  it("drags a card with a finger to the next column, scrolling the strip at its edge", async () => {
    await page.goto(`${baseUrl}/board`);
    const title = "Согласовать расписание 9-х классов";
    const grip = page.locator(".task-card", { hasText: title }).getByRole("img", { name: "Перетащить в другую категорию" });
    await grip.waitFor();
    const box = (await grip.boundingBox())!;
    const start = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    const width = page.viewportSize()!.width;
    const edge = { x: width - 12, y: start.y + 40 };
    // Moves near the right edge: each one scrolls the strip a step, until the next column comes under the finger.
    const nearEdge = Array.from({ length: 12 }, (_, index) => ({ ...edge, x: edge.x - (index % 2) }));
    await fingerDrag(page, start, [{ x: start.x - 20, y: start.y + 20 }, ...nearEdge]);
    await expect.poll(async () => (await backendCall<Task[]>(baseUrl, "/api/tasks")).find((task) => task.title === title)?.category).toBe("medium");
    expect(await page.locator(".task-board").evaluate((board) => board.scrollLeft)).toBeGreaterThan(0);
    await page.locator('[data-task-category="medium"]').getByText(title).waitFor();
    expect(await page.locator(".task-drag-preview").count()).toBe(0);
  });

  it("reaches every day of the week strip from the keyboard", async () => {
    await page.goto(`${baseUrl}/calendar`);
    await page.getByRole("button", { name: "Неделя", exact: true }).click();
    const strip = page.getByRole("region", { name: "Неделя" });
    const sunday = strip.locator(".cal-week-day").last();
    await sunday.waitFor();
    const sundayShown = () =>
      sunday.evaluate((day) => {
        const box = day.getBoundingClientRect();
        const frame = day.parentElement!.getBoundingClientRect();
        return box.left >= frame.left - 1 && box.right <= frame.right + 1;
      });
    expect(await sundayShown()).toBe(false);
    // Tab moves through the page in order until the strip itself holds the focus.
    const stripFocused = () => strip.evaluate((element) => element === document.activeElement);
    for (let presses = 0; presses < 40 && !(await stripFocused()); presses++) await page.keyboard.press("Tab");
    expect(await stripFocused()).toBe(true);
    // Each arrow scrolls (smoothly, snapping to the next day); the next look waits for the scroll's end.
    type Waiting = Window & { stripSettled?: Promise<void> };
    for (let presses = 0; presses < 12 && !(await sundayShown()); presses++) {
      await strip.evaluate((element) => {
        (window as Waiting).stripSettled = new Promise((settled) => element.addEventListener("scrollend", () => settled(), { once: true }));
      });
      await page.keyboard.press("ArrowRight");
      await page.evaluate(() => (window as Waiting).stripSettled);
    }
    expect(await sundayShown()).toBe(true);
  });

  it("draws the three pages in both looks", async () => {
    await resetBackend(baseUrl);
    for (const [name, path, ready] of [
      ["overview", "/", ".dash-tile"],
      ["board", "/board", ".task-board"],
      ["calendar-day", "/calendar", ".cal-event"],
    ] as const) {
      await page.goto(`${baseUrl}${path}`);
      await page.locator(ready).first().waitFor();
      for (const theme of ["dark", "light"] as const) {
        await switchTheme(page, theme);
        await expectAccessible(page, `${name} on a phone, ${theme}`);
        await screenshot(page, `${name}-phone-${theme}`);
      }
    }
    await page.getByRole("button", { name: "Неделя", exact: true }).click();
    await page.locator(".cal-week-day").first().waitFor();
    for (const theme of ["dark", "light"] as const) {
      await switchTheme(page, theme);
      await screenshot(page, `calendar-week-phone-${theme}`);
    }
  }, 300_000);
});
