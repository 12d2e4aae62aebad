// The overview and the calendar in Chromium against the stand-in backend,
// with the accessibility check and screenshots of the three work pages.
import { afterAll, beforeAll, beforeEach, describe, expect, inject, it } from "vitest";
import { DESKTOP, openSession, screenshot, signIn, type Page, type Session } from "./browser.ts";
import type { CalendarEvent, CalendarEventsAnswer, Dashboard } from "../core/api/types.ts";
import { backendCall, changesReceived, resetBackend } from "./backend.ts";
import { expectAccessible, switchTheme } from "./work.ts";

const baseUrl = inject("baseUrl");

function localDate(date: Date): string {
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

async function eventsOn(offset: number, days = 1): Promise<CalendarEvent[]> {
  const day = new Date();
  day.setDate(day.getDate() + offset);
  return (await backendCall<CalendarEventsAnswer>(baseUrl, `/api/calendar/events?start=${localDate(day)}&days=${days}`)).events;
}

const meeting = (page: Page, title: string) => page.locator(".cal-event", { has: page.getByRole("heading", { name: title, exact: true }) });

describe("overview and calendar", () => {
  let session: Session;
  let page: Page;
  beforeAll(async () => {
    session = await openSession(DESKTOP);
  });
  afterAll(() => session.close());
  beforeEach(async () => {
    await resetBackend(baseUrl);
    await page?.close();
    page = await session.context.newPage();
    await signIn(page, baseUrl);
  });

  it("shows the overview's counters, due reminders, plan and urgent tasks, each linking on", async () => {
    const dashboard = await backendCall<Dashboard>(baseUrl, "/api/dashboard");
    const tiles = page.locator(".dash-tile");
    await tiles.first().waitFor();
    expect(await tiles.locator(".dash-num").allTextContents()).toEqual([
      String(dashboard.mail.unanswered),
      String(dashboard.mail.unread),
      String(dashboard.urgent.length),
    ]);
    expect(await tiles.evaluateAll((links) => links.map((link) => link.getAttribute("href")))).toEqual(["/mail", "/mail", "/board"]);
    const banner = page.locator(".alert-warning");
    expect(await banner.textContent()).toContain(`Напоминания сработали: ${dashboard.reminders_due[0].title}`);
    await page.locator(".dash-event", { hasText: "День открытых дверей" }).getByText("весь день").waitFor();
    await page.locator(".dash-task", { hasText: dashboard.urgent[0].title }).waitFor();
    await page.getByText(/^Всего в работе: \d+ задач/).waitFor();
    for (const theme of ["dark", "light"] as const) {
      await switchTheme(page, theme);
      await expectAccessible(page, `overview, ${theme}`);
      await screenshot(page, `overview-desktop-${theme}`);
    }
    await banner.getByRole("link", { name: "открыть задачки" }).click();
    await page.waitForURL(`${baseUrl}/board`);
    await page.goBack();
    await page.locator(".dash-section").getByRole("link", { name: "календарь" }).click();
    await page.waitForURL(`${baseUrl}/calendar`);
  }, 200_000);

  it("lays out today's plan: meetings at the same time together, breaks, all-day and optional meetings, attendees", async () => {
    await page.goto(`${baseUrl}/calendar`);
    await page.locator(".cal-together", { hasText: "Урок-визит: 8 «В», алгебра" }).getByText("Звонок из управления образования").waitFor();
    await page.locator(".cal-together").getByText("Одновременно").waitFor();
    expect(await page.locator(".cal-break").allTextContents()).toContain("без перерыва");
    await meeting(page, "День открытых дверей").getByText("весь день").waitFor();
    await page.getByRole("heading", { name: "Вспомогательные · 1" }).waitFor();
    expect(await meeting(page, "Звонок из управления образования").getByRole("button", { name: "Удалить" }).count()).toBe(0);
    await page.getByText("· план на день").waitFor();

    const planning = meeting(page, "Планёрка администрации");
    await planning.getByRole("button", { name: "ещё 2" }).click();
    await planning.getByText("Участники · 6").waitFor();
    expect(await planning.locator(".cal-attendee-list li").allTextContents()).toEqual([
      "Иван Петрович Серов · идёт",
      "Мария Лебедева · под вопросом",
      "Ольга Кузнецова · отказался",
      "Пётр Волков · не ответил",
      "Татьяна Зуева",
      "— · идёт",
    ]);
    for (const theme of ["dark", "light"] as const) {
      await switchTheme(page, theme);
      await expectAccessible(page, `calendar day, ${theme}`);
      await screenshot(page, `calendar-day-desktop-${theme}`);
    }
  }, 200_000);

  it("shows the week from Monday to Sunday with today marked", async () => {
    await page.goto(`${baseUrl}/calendar`);
    await page.getByRole("button", { name: "Неделя", exact: true }).click();
    const days = page.locator(".cal-week-day");
    await expect.poll(() => days.count()).toBe(7);
    expect((await days.locator(".cal-week-head .caps").allTextContents()).map((day) => day.replace(".", ""))).toEqual([
      "ПН",
      "ВТ",
      "СР",
      "ЧТ",
      "ПТ",
      "СБ",
      "ВС",
    ]);
    await page.locator(".cal-week-day.today").getByText("Урок-визит: 8 «В», алгебра").waitFor();
    expect(await page.locator(".cal-week-day.today .cal-overlap-dot").count()).toBeGreaterThan(0);
    for (const theme of ["dark", "light"] as const) {
      await switchTheme(page, theme);
      await expectAccessible(page, `calendar week, ${theme}`);
      await screenshot(page, `calendar-week-desktop-${theme}`);
    }
  }, 200_000);

  it("draws the board accessibly in both looks", async () => {
    await page.goto(`${baseUrl}/board`);
    await page.locator(".task-board").waitFor();
    for (const theme of ["dark", "light"] as const) {
      await switchTheme(page, theme);
      await expectAccessible(page, `board, ${theme}`);
      await screenshot(page, `board-desktop-${theme}`);
    }
  }, 200_000);

  it("saves a note, moves a meeting to the optional ones, deletes one occurrence and then the series", async () => {
    await page.goto(`${baseUrl}/calendar`);
    const review = meeting(page, "Разбор расписания с завучем");
    await review.getByRole("button", { name: "Заметка" }).click();
    await review.getByLabel("Что помнить об этой встрече").fill("Взять проект расписания 9-х");
    await page.keyboard.press("Control+Enter");
    await review.getByRole("button", { name: "Взять проект расписания 9-х" }).waitFor();
    await expect
      .poll(async () => (await eventsOn(0)).find((event) => event.summary === "Разбор расписания с завучем")?.note)
      .toBe("Взять проект расписания 9-х");

    await review.getByRole("button", { name: "Во вспомогательные" }).click();
    await page.getByRole("heading", { name: "Вспомогательные · 2" }).waitFor();
    await review.getByRole("button", { name: "В план" }).waitFor();
    expect((await eventsOn(0)).find((event) => event.summary === "Разбор расписания с завучем")?.optional).toBe(true);

    await meeting(page, "Планёрка администрации").getByRole("button", { name: "Удалить" }).click();
    const question = page.getByRole("alertdialog", { name: "Удалить повторяющуюся встречу?" });
    await question.getByRole("button", { name: "Только этот раз" }).click();
    await meeting(page, "Планёрка администрации").waitFor({ state: "detached" });
    expect((await eventsOn(0)).some((event) => event.summary === "Планёрка администрации")).toBe(false);
    expect((await eventsOn(1)).some((event) => event.summary === "Планёрка администрации")).toBe(true);

    await page.getByRole("button", { name: "Вперёд" }).click();
    await meeting(page, "Планёрка администрации").getByRole("button", { name: "Удалить" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Всю серию" }).click();
    await meeting(page, "Планёрка администрации").waitFor({ state: "detached" });
    expect((await eventsOn(-7, 21)).some((event) => event.summary === "Планёрка администрации")).toBe(false);
    expect((await changesReceived(baseUrl)).filter((change) => change === "POST /api/calendar/events/delete")).toHaveLength(2);
  });

  it("says when the calendar cannot be read and links to the settings", async () => {
    await backendCall(baseUrl, "/api/__test/calendar", { method: "POST", body: JSON.stringify({ error: "Сервер календаря отказал в доступе" }) });
    try {
      await page.goto(`${baseUrl}/calendar`);
      const notice = page.locator(".alert-error");
      await notice.getByText("Сервер календаря отказал в доступе").waitFor();
      expect(await notice.getByRole("link", { name: "настроить календарь" }).getAttribute("href")).toBe("/settings");
      await page.getByText("Встреч нет").waitFor();
      await page.goto(`${baseUrl}/`);
      await page.locator(".dash-subdued", { hasText: "Сервер календаря отказал в доступе" }).waitFor();
      expect(await page.getByText("Встреч на сегодня больше нет.").count()).toBe(0);
    } finally {
      await backendCall(baseUrl, "/api/__test/calendar", { method: "POST", body: JSON.stringify({ error: null }) });
    }
  });
});
