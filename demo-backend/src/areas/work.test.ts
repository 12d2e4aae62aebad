import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { CalendarEvent, CalendarEventsAnswer, Dashboard, Reminder, Task } from "../../../web/core/api/types.ts";
import { createDemoServer } from "../server.ts";
import { localDay, momentFromWords } from "./workData.ts";

const KEY = "test-key";
// A Tuesday, late morning local time.
const NOW = new Date(2026, 11, 15, 10, 40).getTime();
let base = "";
let close: () => Promise<void>;

beforeAll(async () => {
  const { server } = createDemoServer({ accessKey: KEY, staticDir: "/nonexistent", testMode: true, clock: () => NOW });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  close = () =>
    new Promise((done) => {
      server.close(() => done());
      server.closeAllConnections();
    });
});
afterAll(() => close());
beforeEach(async () => {
  await call("/api/__test/reset", "POST");
});

async function call(path: string, method = "GET", body?: unknown): Promise<Response> {
  return fetch(base + path, {
    method,
    headers: { Authorization: `Bearer ${KEY}`, ...(body === undefined ? {} : { "Content-Type": "application/json" }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}

async function json<T>(path: string, method = "GET", body?: unknown): Promise<T> {
  const answer = await call(path, method, body);
  expect(answer.ok, `${method} ${path}: ${answer.status}`).toBe(true);
  return (answer.status === 204 ? undefined : await answer.json()) as T;
}

const tasks = () => json<Task[]>("/api/tasks");
const day = (offset: number) => {
  const date = localDay(NOW, offset);
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;
};
const events = async (offset = 0, days = 1) => (await json<CalendarEventsAnswer>(`/api/calendar/events?start=${day(offset)}&days=${days}`)).events;

describe("tasks changed from the board", () => {
  it("creates a task once under the page's client id, at the front", async () => {
    const clientId = "0b6f3c1e-7a2d-4f5e-9c1b-2d3e4f5a6b7c";
    const body = { client_id: clientId, title: "  Позвонить в РОНО ", due_text: "до пятницы", category: "later", personal: true };
    await json("/api/tasks", "POST", body);
    await json("/api/tasks", "POST", body);
    const list = await tasks();
    expect(list.filter((task) => task.id === clientId)).toHaveLength(1);
    expect(list[0]).toMatchObject({ id: clientId, title: "Позвонить в РОНО", due_text: "до пятницы", category: "later", personal: true, status: "inbox" });
  });

  it.each([
    [
      { title: "Новое", details: "", due_at: "2026-12-20T09:00:00.000Z", due_text: null, clear_due: false },
      { title: "Новое", details: null, due_at: "2026-12-20T09:00:00.000Z", due_text: null },
    ],
    [
      { title: "Новое", details: "x", due_at: null, due_text: "к педсовету", clear_due: false },
      { due_at: null, due_text: "к педсовету", details: "x" },
    ],
    [
      { title: "Новое", details: "", due_at: null, due_text: "", clear_due: true },
      { due_at: null, due_text: null },
    ],
  ])("edits a card with %j", async (patch, expected) => {
    const target = (await tasks()).find((task) => task.due_at !== null)!;
    await json(`/api/tasks/${target.id}`, "PATCH", patch);
    expect((await tasks()).find((task) => task.id === target.id)).toMatchObject(expected);
  });

  it("refuses an empty title, an unknown category and a personal flag that is not boolean", async () => {
    const target = (await tasks())[0];
    expect((await call(`/api/tasks/${target.id}`, "PATCH", { title: "  " })).status).toBe(422);
    expect((await call(`/api/tasks/${target.id}/category`, "POST", { category: "someday" })).status).toBe(422);
    expect((await call(`/api/tasks/${target.id}/personal`, "POST", { personal: "yes" })).status).toBe(422);
    expect((await call("/api/tasks/00000000-0000-0000-0000-000000000000/category", "POST", { category: "later" })).status).toBe(404);
  });

  it("moves a card, makes it personal and keeps it off the overview's urgent list", async () => {
    const target = (await tasks()).find((task) => task.category === "medium" && !task.personal)!;
    await json(`/api/tasks/${target.id}/category`, "POST", { category: "urgent" });
    expect((await json<Dashboard>("/api/dashboard")).urgent.map((item) => item.id)).toContain(target.id);
    await json(`/api/tasks/${target.id}/personal`, "POST", { personal: true });
    expect((await json<Dashboard>("/api/dashboard")).urgent.map((item) => item.id)).not.toContain(target.id);
  });

  it("replaces a reminder: the new one is created, the old one deleted, the task keeps the new one", async () => {
    const target = (await tasks()).find((task) => task.remind_id !== null)!;
    const created = await json<Reminder>(`/api/tasks/${target.id}/reminder`, "POST", { when: "завтра утром" });
    await json(`/api/reminders/${target.remind_id}`, "DELETE");
    const after = (await tasks()).find((task) => task.id === target.id)!;
    expect(after).toMatchObject({ remind_id: created.id, remind_at: created.remind_at });
    expect((await json<Reminder[]>("/api/reminders")).filter((reminder) => reminder.task_id === target.id)).toHaveLength(1);
  });

  it("refuses words it cannot read, with the words in the message", async () => {
    const target = (await tasks())[0];
    const answer = await call(`/api/tasks/${target.id}/reminder`, "POST", { when: "когда-нибудь" });
    expect(answer.status).toBe(422);
    expect(((await answer.json()) as { detail: string }).detail).toContain("когда-нибудь");
  });

  it("puts a task with an exact due time into the calendar once, and refuses one without", async () => {
    const list = await tasks();
    const timed = list.find((task) => task.due_at !== null && task.status !== "done")!;
    const worded = list.find((task) => task.due_at === null && task.due_text !== null)!;
    await json(`/api/calendar/tasks/${timed.id}`, "POST");
    await json(`/api/calendar/tasks/${timed.id}`, "POST");
    const uid = (await tasks()).find((task) => task.id === timed.id)!.calendar_uid;
    expect(uid).not.toBeNull();
    const dueDay = Math.round((localDay(Date.parse(timed.due_at!)).getTime() - localDay(NOW).getTime()) / 86_400_000);
    expect((await events(dueDay)).filter((event) => event.uid === uid)).toHaveLength(1);
    expect((await call(`/api/calendar/tasks/${worded.id}`, "POST")).status).toBe(422);
  });
});

describe("reading moments in words", () => {
  const at = (days: number, hour: number, minute = 0) => {
    const date = localDay(NOW, days);
    date.setHours(hour, minute);
    return date.getTime();
  };
  it.each([
    ["через час", NOW + 3_600_000],
    ["через 20 минут", NOW + 20 * 60_000],
    ["через полчаса", NOW + 30 * 60_000],
    ["сегодня вечером", at(0, 19)],
    ["завтра утром", at(1, 9)],
    ["в понедельник", at(6, 9)],
    ["во вторник", at(7, 9)],
    ["завтра в 9:30", at(1, 9, 30)],
    ["в 15:00", at(0, 15)],
    ["в 8:00", at(1, 8)],
    ["Сейчас", NOW],
  ])("%s", (words, expected) => {
    expect(momentFromWords(words, NOW)?.getTime()).toBe(expected);
  });
  it.each(["", "когда-нибудь", "в 25:00", "в четвергу"])("%j is not understood", (words) => {
    expect(momentFromWords(words, NOW)).toBeNull();
  });
});

describe("calendar", () => {
  it("gives a week with a repeating series, an all-day event, overlaps, a note, an optional meeting and every response state", async () => {
    const today = await events();
    expect(today.some((event) => event.all_day)).toBe(true);
    expect(today.some((event) => event.recurring && event.recurrence_id)).toBe(true);
    expect(today.some((event) => event.note)).toBe(true);
    expect(today.some((event) => event.optional)).toBe(true);
    expect(today.some((event) => event.href === null)).toBe(true);
    const statuses = new Set(today.flatMap((event) => event.attendees.map((attendee) => attendee.status)));
    expect([...statuses]).toEqual(expect.arrayContaining(["ACCEPTED", "DECLINED", "TENTATIVE", "NEEDS-ACTION", null]));
    const overlapping = today.filter((event) => event.overlap);
    expect(new Set(overlapping.map((event) => event.overlap)).size).toBeLessThan(overlapping.length);
    expect(await events(-3, 7)).not.toHaveLength(0);
  });

  it("keeps a note and the optional mark per occurrence", async () => {
    const series = (await events()).find((event) => event.recurring)!;
    await json("/api/calendar/prefs", "POST", { uid: series.uid, start: series.start, note: "Взять график дежурств" });
    await json("/api/calendar/prefs", "POST", { uid: series.uid, start: series.start, optional: true });
    const [today, tomorrow] = [await events(), await events(1)];
    expect(today.find((event) => event.uid === series.uid)).toMatchObject({ note: "Взять график дежурств", optional: true });
    expect(tomorrow.find((event) => event.uid === series.uid)).toMatchObject({ note: null, optional: false });
    expect((await call("/api/calendar/prefs", "POST", { uid: series.uid, start: series.start })).status).toBe(422);
  });

  it("deletes one occurrence, then the whole series", async () => {
    const series = (await events()).find((event) => event.recurring)!;
    const body = { href: series.href, start: series.start, recurrence_id: series.recurrence_id };
    await json("/api/calendar/events/delete", "POST", { ...body, series: false });
    const withUid = (list: CalendarEvent[]) => list.filter((event) => event.uid === series.uid);
    expect(withUid(await events())).toHaveLength(0);
    expect(withUid(await events(1))).toHaveLength(1);
    expect((await call("/api/calendar/events/delete", "POST", { ...body, series: false })).status).toBe(404);
    await json("/api/calendar/events/delete", "POST", { ...body, series: true });
    expect(withUid(await events(-7, 21))).toHaveLength(0);
  });

  it("reports an unreadable calendar in the events answer and the overview", async () => {
    await json("/api/__test/calendar", "POST", { error: "Сервер календаря отказал в доступе" });
    expect(await json("/api/calendar/events?start=" + day(0) + "&days=1")).toEqual({ ok: false, error: "Сервер календаря отказал в доступе", events: [] });
    const dashboard = await json<Dashboard>("/api/dashboard");
    expect(dashboard).toMatchObject({ calendar_error: "Сервер календаря отказал в доступе", events: [] });
  });
});
