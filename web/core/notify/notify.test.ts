// Desktop notifications and the two watchers, with a fake Notifications API,
// a fake shell bridge, a fake backend and fake timers.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, IPHONE_AGENT, ANDROID_AGENT, removeFakeBridge, type FakeBridge } from "../../test/fakeBridge.ts";
import { addToRecord, readRecord } from "./agendaStore.ts";
import { AGENDA_ARMED_KEY, AGENDA_NOTIFIED_KEY, MAIL_WATERMARK_KEY } from "../names.ts";
import { AgendaWatcher, meetingNotices, phoneTimeText, startAgendaWatcher } from "./agenda.ts";
import { notifyDesktop } from "./desktop.ts";
import { startMailWatcher } from "./mail.ts";

const NOW = Date.parse("2026-12-15T09:00:00Z");
const MINUTE = 60_000;
const iso = (ms: number) => new Date(ms).toISOString();

class FakeNotification {
  static permission: NotificationPermission = "granted";
  static answer: NotificationPermission = "granted";
  static shown: { title: string; body?: string }[] = [];
  static requestPermission = vi.fn(async () => (FakeNotification.permission = FakeNotification.answer));
  constructor(title: string, options?: NotificationOptions) {
    FakeNotification.shown.push({ title, body: options?.body });
  }
}

const shown = () => FakeNotification.shown.map(({ title, body }) => `${title} | ${body}`);

/** The backend's answers by path prefix. */
let answers: Record<string, () => Response | Promise<Response>> = {};
const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });
const fetchMock = vi.fn(async (url: string) => {
  const path = url.replace(/^https?:\/\/[^/]+/, "");
  const entry = Object.entries(answers).find(([prefix]) => path.startsWith(prefix));
  if (!entry) throw new TypeError("Failed to fetch");
  return entry[1]();
});

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(NOW);
  FakeNotification.permission = "granted";
  FakeNotification.answer = "granted";
  FakeNotification.shown = [];
  FakeNotification.requestPermission.mockClear();
  vi.stubGlobal("Notification", FakeNotification);
  vi.stubGlobal("fetch", fetchMock);
  fetchMock.mockClear();
  answers = {};
  vi.spyOn(document, "hasFocus").mockReturnValue(false);
});

afterEach(() => {
  removeFakeBridge();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("notifyDesktop", () => {
  it("shows a browser notification outside the shell", async () => {
    expect(await notifyDesktop("Ольга", "Отчёт")).toBe(true);
    expect(shown()).toEqual(["Ольга | Отчёт"]);
  });

  it.each([
    ["denied", "denied", false, 0],
    ["asked and refused", "default", false, 1],
  ] as const)("answers false when permission is %s", async (_name, permission, expected, requests) => {
    FakeNotification.permission = permission;
    FakeNotification.answer = "denied";
    expect(await notifyDesktop("t", "b")).toBe(expected);
    expect(FakeNotification.requestPermission).toHaveBeenCalledTimes(requests);
    expect(FakeNotification.shown).toEqual([]);
  });

  it("asks once when not yet decided and shows after a yes", async () => {
    FakeNotification.permission = "default";
    expect(await notifyDesktop("t", "b")).toBe(true);
    expect(FakeNotification.shown).toHaveLength(1);
  });

  it("uses the shell's facility inside the shell and reports its failure", async () => {
    const bridge = installFakeBridge({ "notification:show": () => null });
    expect(await notifyDesktop("Mirovela", "Текст")).toBe(true);
    expect(bridge.callsOf("notification:show")).toEqual([{ options: { title: "Mirovela", body: "Текст" } }]);
    expect(FakeNotification.shown).toEqual([]);
    bridge.handlers.set("notification:show", () => {
      throw "не показано";
    });
    expect(await notifyDesktop("Mirovela", "Текст")).toBe(false);
  });

  it("answers false without a Notifications API", async () => {
    vi.stubGlobal("Notification", undefined);
    expect(await notifyDesktop("t", "b")).toBe(false);
  });
});

describe("mail watcher", () => {
  const letter = (minutesAgo: number, from_name: string, subject = "Тема") => ({
    received_at: iso(NOW - minutesAgo * MINUTE),
    sent_at: null,
    from_name,
    from_addr: "x@example.ru",
    subject,
  });
  let unread: unknown[] = [];
  beforeEach(() => {
    unread = [];
    answers = { "/api/emails?kind=personal&direction=inbound&unread=true&threaded=false&limit=20": () => json(unread) };
  });

  it("on the first start announces nothing and sets the watermark to now", async () => {
    unread = Array.from({ length: 10 }, (_, index) => letter(index + 1, `Отправитель ${index}`));
    const stop = startMailWatcher();
    await vi.advanceTimersByTimeAsync(0);
    stop();
    expect(FakeNotification.shown).toEqual([]);
    expect(localStorage.getItem(MAIL_WATERMARK_KEY)).toBe(iso(NOW));
  });

  it("announces five new letters as three senders and one 'and 2 more', newest first", async () => {
    localStorage.setItem(MAIL_WATERMARK_KEY, iso(NOW - 60 * MINUTE));
    unread = [letter(90, "Старое"), letter(50, "Анна"), letter(10, "  "), letter(40, "Борис", " "), letter(30, "Вера"), letter(20, "Глеб")];
    (unread[2] as { from_addr: string }).from_addr = "";
    const stop = startMailWatcher();
    await vi.advanceTimersByTimeAsync(0);
    stop();
    expect(shown()).toEqual(["Без отправителя | Тема", "Глеб | Тема", "Вера | Тема", "Новая почта | И ещё писем: 2"]);
    expect(localStorage.getItem(MAIL_WATERMARK_KEY)).toBe(iso(NOW - 10 * MINUTE));
  });

  it.each([
    ["null", null, ["Анна | Тема"]],
    ["a number", 7, ["Анна | Тема"]],
    ["a list", ["Анна"], ["Анна | Тема"]],
    ["a time that is not text", { ...letter(15, "Карл"), received_at: 1_700_000_000 }, ["Анна | Тема"]],
    [
      "a sender and subject that are not text",
      { ...letter(15, "x"), from_name: { first: "Анна" }, from_addr: 42, subject: ["Тема"] },
      ["Анна | Тема", "Без отправителя | Без темы"],
    ],
  ])("announces the other letters when one entry is %s", async (_name, malformed, expected) => {
    localStorage.setItem(MAIL_WATERMARK_KEY, iso(NOW - 60 * MINUTE));
    unread = [malformed, letter(10, "Анна")];
    const stop = startMailWatcher();
    await vi.advanceTimersByTimeAsync(0);
    stop();
    expect(shown()).toEqual(expected);
    expect(localStorage.getItem(MAIL_WATERMARK_KEY)).toBe(iso(NOW - 10 * MINUTE));
  });

  it("counts new letters as dealt with while the window has the focus", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    localStorage.setItem(MAIL_WATERMARK_KEY, iso(NOW - 60 * MINUTE));
    unread = [letter(5, "Анна")];
    const stop = startMailWatcher();
    await vi.advanceTimersByTimeAsync(0);
    stop();
    expect(FakeNotification.shown).toEqual([]);
    expect(localStorage.getItem(MAIL_WATERMARK_KEY)).toBe(iso(NOW - 5 * MINUTE));
  });

  it("keeps the watermark when a notice is refused, and tries again next round", async () => {
    localStorage.setItem(MAIL_WATERMARK_KEY, iso(NOW - 60 * MINUTE));
    unread = [letter(5, "Анна")];
    FakeNotification.permission = "denied";
    const stop = startMailWatcher();
    await vi.advanceTimersByTimeAsync(0);
    expect(localStorage.getItem(MAIL_WATERMARK_KEY)).toBe(iso(NOW - 60 * MINUTE));
    FakeNotification.permission = "granted";
    await vi.advanceTimersByTimeAsync(60_000);
    stop();
    expect(shown()).toEqual(["Анна | Тема"]);
  });

  it("runs a round on the shell's background poll and the other triggers, never two at once, none after stop", async () => {
    localStorage.setItem(MAIL_WATERMARK_KEY, iso(NOW));
    let release: () => void = () => {};
    answers = { "/api/emails": () => new Promise<Response>((resolve) => (release = () => resolve(json([])))) };
    const stop = startMailWatcher();
    await vi.advanceTimersByTimeAsync(0);
    window.dispatchEvent(new Event("mirovela:background-poll"));
    window.dispatchEvent(new Event("focus"));
    expect(fetchMock).toHaveBeenCalledTimes(1);
    release();
    await vi.advanceTimersByTimeAsync(0);
    for (const name of ["mirovela:background-poll", "online", "mirovela:network-restored"]) {
      window.dispatchEvent(new Event(name));
      release();
      await vi.advanceTimersByTimeAsync(0);
    }
    document.dispatchEvent(new Event("visibilitychange"));
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchMock).toHaveBeenCalledTimes(5);
    stop();
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(fetchMock).toHaveBeenCalledTimes(5);
  });

  it.each([
    ["an error status", () => json({ detail: "нет" }, 500)],
    ["a body that is not a list", () => json({ items: [] })],
  ])("does nothing after %s", async (_name, answer) => {
    answers = { "/api/emails": answer };
    const stop = startMailWatcher();
    await vi.advanceTimersByTimeAsync(0);
    stop();
    expect(localStorage.getItem(MAIL_WATERMARK_KEY)).toBeNull();
  });
});

describe("agenda watcher on the page", () => {
  const event = (minutesAhead: number, summary: string, extra: object = {}) => ({
    uid: `uid-${summary}`,
    summary,
    start: iso(NOW + minutesAhead * MINUTE),
    all_day: false,
    location: null,
    ...extra,
  });
  const task = (id: string, title: string, minutesAgo: number, status = "inbox") => ({ id, title, status, due_at: iso(NOW - minutesAgo * MINUTE) });
  let events: unknown[] = [];
  let tasks: unknown[] = [];
  beforeEach(() => {
    events = [];
    tasks = [];
    answers = { "/api/calendar/events": () => json({ ok: true, events }), "/api/tasks": () => json(tasks) };
  });

  async function oneRound() {
    const stop = startAgendaWatcher();
    await vi.advanceTimersByTimeAsync(0);
    return stop;
  }

  it("asks for 31 days from today's local date", async () => {
    (await oneRound())();
    expect(fetchMock.mock.calls.map(([url]) => url)).toContain("/api/calendar/events?start=2026-12-15&days=31");
  });

  it("sums up four overdue tasks in one notice, skipping finished ones", async () => {
    tasks = [task("1", "Отчёт", 60), task("2", "Звонок", 50), task("3", "Письмо", 40), task("4", "Счёт", 30), task("5", "Готово", 20, "done")];
    (await oneRound())();
    expect(shown()).toEqual(["Просроченные задачи | Отчёт · Звонок · Письмо · И ещё задач: 1"]);
    expect(Object.keys(readRecord(AGENDA_NOTIFIED_KEY))).toHaveLength(4);
  });

  it("shows exactly one overdue task on its own, and only once", async () => {
    tasks = [task("1", "Отчёт", 60)];
    const stop = await oneRound();
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(0);
    stop();
    expect(shown()).toEqual(["Задача просрочена | Отчёт"]);
  });

  it("announces a meeting starting in 5 minutes at once, never an all-day event", async () => {
    events = [event(5, "Планёрка", { location: "Кабинет 12" }), event(5, "Праздник", { all_day: true }), event(-10, "Уже идёт")];
    (await oneRound())();
    expect(shown()).toEqual(["Встреча через 15 минут | Планёрка · Кабинет 12"]);
  });

  it("sets a timer for a later meeting and none beyond the longest timer", async () => {
    events = [event(18, "Совет"), event(30 * 24 * 60, "Через месяц")];
    const timers = vi.spyOn(window, "setTimeout");
    const stop = await oneRound();
    const delays = timers.mock.calls.map(([, delay]) => delay ?? 0);
    expect(delays).toContain(3 * MINUTE);
    expect(Math.max(...delays)).toBeLessThanOrEqual(2_000_000_000);
    expect(FakeNotification.shown).toEqual([]);
    await vi.advanceTimersByTimeAsync(3 * MINUTE - 1);
    expect(FakeNotification.shown).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(shown()).toEqual(["Встреча через 15 минут | Совет"]);
    stop();
  });

  it("cancels its timers when stopped", async () => {
    events = [event(18, "Совет")];
    const stop = await oneRound();
    stop();
    await vi.advanceTimersByTimeAsync(10 * MINUTE);
    expect(FakeNotification.shown).toEqual([]);
  });

  it("skips meetings when the calendar fails but still shows tasks", async () => {
    answers["/api/calendar/events"] = () => json({ detail: "CalDAV" }, 502);
    tasks = [task("1", "Отчёт", 5)];
    (await oneRound())();
    expect(shown()).toEqual(["Задача просрочена | Отчёт"]);
  });

  it("keeps one notice per key, the last one built", () => {
    const notices = meetingNotices([event(40, "Первый", { uid: " same " }), event(60, "Другой"), event(40, "Второй", { uid: "same" })], NOW);
    expect(notices.map((notice) => [notice.key, notice.body])).toEqual([
      [`meeting:same:${iso(NOW + 40 * MINUTE)}`, "Второй"],
      [`meeting:uid-Другой:${iso(NOW + 60 * MINUTE)}`, "Другой"],
    ]);
    expect(meetingNotices([{ uid: "", summary: "", start: iso(NOW + MINUTE) }], NOW)[0].key).toBe(`meeting:event:${iso(NOW + MINUTE)}`);
  });
});

describe("agenda watcher rounds", () => {
  const event = (minutesAhead: number, summary: string, extra: object = {}) => ({
    uid: `uid-${summary}`,
    summary,
    start: iso(NOW + minutesAhead * MINUTE),
    all_day: false,
    location: null,
    ...extra,
  });
  const overdue = { id: "1", title: "Отчёт", status: "inbox", due_at: iso(NOW - 60 * MINUTE) };
  const meetingSoon = "Встреча через 15 минут | Планёрка";
  const taskOverdue = "Задача просрочена | Отчёт";

  it.each<[string, unknown[], unknown[], string[]]>([
    ["a null event", [null, event(5, "Планёрка")], [overdue], [meetingSoon, taskOverdue]],
    ["an event whose uid is a number", [event(5, "Планёрка", { uid: 42 })], [overdue], [meetingSoon, taskOverdue]],
    ["a null task and one without an id", [event(5, "Планёрка")], [null, { title: "Без id", due_at: iso(NOW - MINUTE) }, overdue], [meetingSoon, taskOverdue]],
  ])("skips %s and announces the rest", async (_name, events, tasks, expected) => {
    answers = { "/api/calendar/events": () => json({ ok: true, events }), "/api/tasks": () => json(tasks) };
    const stop = startAgendaWatcher();
    await vi.advanceTimersByTimeAsync(0);
    stop();
    expect(shown()).toEqual(expected);
  });

  it("still hands the tasks to a phone shell when handing over the meetings fails", async () => {
    const bridge = installFakeBridge(
      {
        sync_agenda_notifications: ({ scope, items }: { scope: string; items: { key: string }[] }) => {
          if (scope === "meeting") throw "Планировщик занят";
          return items.map((item) => item.key);
        },
      },
      ANDROID_AGENT,
    );
    answers = { "/api/calendar/events": () => json({ ok: true, events: [event(60, "Совет")] }), "/api/tasks": () => json([overdue]) };
    await new AgendaWatcher().round();
    expect(bridge.callsOf("sync_agenda_notifications").map((call) => call?.scope)).toEqual(["meeting", "task"]);
    expect(Object.keys(readRecord(AGENDA_ARMED_KEY))).toEqual([`task:1:${overdue.due_at}`]);
  });

  it("times a meeting from the moment its timer is set, not from the start of a slow round", async () => {
    answers = {
      "/api/calendar/events": () => new Promise<Response>((resolve) => setTimeout(() => resolve(json({ ok: true, events: [event(18, "Совет")] })), 10_000)),
      "/api/tasks": () => json([]),
    };
    const stop = startAgendaWatcher();
    await vi.advanceTimersByTimeAsync(3 * MINUTE);
    stop();
    expect(shown()).toEqual(["Встреча через 15 минут | Совет"]);
  });

  it("sets the timer for a far meeting in a later round, once it comes within range", async () => {
    const farAhead = 30 * 24 * 60;
    answers = { "/api/calendar/events": () => json({ ok: true, events: [event(farAhead, "Через месяц")] }), "/api/tasks": () => json([]) };
    const timers = vi.spyOn(window, "setTimeout");
    const stop = startAgendaWatcher();
    await vi.advanceTimersByTimeAsync(0);
    const delays = () => timers.mock.calls.map(([, delay]) => delay ?? 0);
    expect(delays().filter((delay) => delay > 15_000)).toEqual([]);
    const later = 8 * 24 * 60 * MINUTE;
    vi.setSystemTime(NOW + later);
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(0);
    stop();
    expect(delays()).toContain((farAhead - 15) * MINUTE - later);
  });

  it("retries a refused notice in the next round", async () => {
    answers = { "/api/calendar/events": () => json({ ok: true, events: [] }), "/api/tasks": () => json([overdue]) };
    FakeNotification.permission = "denied";
    const stop = startAgendaWatcher();
    await vi.advanceTimersByTimeAsync(0);
    expect(readRecord(AGENDA_NOTIFIED_KEY)).toEqual({});
    FakeNotification.permission = "granted";
    await vi.advanceTimersByTimeAsync(300_000);
    await vi.advanceTimersByTimeAsync(300_000);
    stop();
    expect(shown()).toEqual([taskOverdue]);
  });
});

describe("a stopped watcher", () => {
  it.each<[string, () => () => void, string]>([
    ["mail", startMailWatcher, "/api/emails"],
    ["agenda", startAgendaWatcher, "/api/calendar/events"],
  ])("%s: the round waiting for the backend at stop notifies nothing and leaves no timer", async (_name, start, slowPath) => {
    localStorage.setItem(MAIL_WATERMARK_KEY, iso(NOW - 60 * MINUTE));
    const letters = [{ received_at: iso(NOW - 5 * MINUTE), from_name: "Анна", subject: "Тема" }];
    const events = [
      { uid: "a", summary: "Планёрка", start: iso(NOW + 5 * MINUTE), all_day: false },
      { uid: "b", summary: "Совет", start: iso(NOW + 18 * MINUTE), all_day: false },
    ];
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    answers = {
      "/api/emails": async () => (await held, json(letters)),
      "/api/calendar/events": async () => (await held, json({ ok: true, events })),
      "/api/tasks": () => json([]),
    };
    const stop = start();
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchMock.mock.calls.some(([url]) => url.startsWith(slowPath))).toBe(true);
    stop();
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(30 * MINUTE);
    expect(FakeNotification.shown).toEqual([]);
    expect(localStorage.getItem(MAIL_WATERMARK_KEY)).toBe(iso(NOW - 60 * MINUTE));
  });
});

describe("agenda watcher on a phone", () => {
  let bridge: FakeBridge;
  const tasks = [
    { id: "1", title: "Отчёт", status: "inbox", due_at: iso(NOW - 60 * MINUTE) },
    { id: "2", title: "Звонок", status: "inbox", due_at: iso(NOW - 30 * MINUTE) },
    { id: "3", title: "Завтра", status: "inbox", due_at: iso(NOW + 24 * 60 * MINUTE) },
  ];
  beforeEach(() => {
    answers = { "/api/calendar/events": () => json({ ok: true, events: [] }), "/api/tasks": () => json(tasks) };
  });

  it("hands the plan to the shell: future tasks, one batch for the overdue ones, then records the accepted keys", async () => {
    bridge = installFakeBridge({ sync_agenda_notifications: ({ items }: { items: { key: string }[] }) => items.map((item) => item.key) }, ANDROID_AGENT);
    await new AgendaWatcher().round();
    const [meetings, taskCall] = bridge.callsOf("sync_agenda_notifications") as {
      scope: string;
      items: { key: string; title: string; body: string; at: string }[];
    }[];
    expect(meetings).toEqual({ scope: "meeting", items: [] });
    expect(taskCall.scope).toBe("task");
    expect(taskCall.items).toEqual([
      {
        key: `task-overdue-batch:task:1:${tasks[0].due_at}|task:2:${tasks[1].due_at}`,
        title: "Просроченные задачи",
        body: "Отчёт · Звонок",
        at: iso(NOW + 2_000),
      },
      { key: `task:3:${tasks[2].due_at}`, title: "Задача просрочена", body: "Завтра", at: tasks[2].due_at },
    ]);
    expect(Object.keys(readRecord(AGENDA_ARMED_KEY)).sort()).toEqual(tasks.map((item) => `task:${item.id}:${item.due_at}`).sort());
    expect(FakeNotification.shown).toEqual([]);
    // Already armed overdue tasks are not handed over again.
    await new AgendaWatcher().round();
    expect((bridge.callsOf("sync_agenda_notifications")[3] as { items: unknown[] }).items).toHaveLength(1);
  });

  it("records nothing the shell did not take (the desktop answer)", async () => {
    installFakeBridge({ sync_agenda_notifications: () => [] }, ANDROID_AGENT);
    await new AgendaWatcher().round();
    expect(readRecord(AGENDA_ARMED_KEY)).toEqual({});
  });

  it("writes local time in the same layout for iPhone and iPad", () => {
    const at = Date.UTC(2026, 11, 15, 9, 5, 7, 42);
    expect(phoneTimeText(at, ANDROID_AGENT)).toBe("2026-12-15T09:05:07.042Z");
    const local = new Date(at);
    const expected = `2026-12-15T${String(local.getHours()).padStart(2, "0")}:05:07.042Z`;
    expect(phoneTimeText(at, IPHONE_AGENT)).toBe(expected);
  });
});

describe("agenda stores", () => {
  it("drops broken and year-old entries and keeps the 1000 latest", () => {
    const old = NOW - 371 * 24 * 60 * MINUTE;
    localStorage.setItem(AGENDA_NOTIFIED_KEY, JSON.stringify({ broken: "x", old, kept: NOW - MINUTE }));
    addToRecord(AGENDA_NOTIFIED_KEY, Object.fromEntries(Array.from({ length: 1000 }, (_, index) => [`k${index}`, NOW + index])), NOW);
    const record = readRecord(AGENDA_NOTIFIED_KEY);
    expect(Object.keys(record)).toHaveLength(1000);
    expect(record).not.toHaveProperty("broken");
    expect(record).not.toHaveProperty("old");
    expect(record).not.toHaveProperty("kept");
  });

  it("reads broken JSON as empty", () => {
    localStorage.setItem(AGENDA_NOTIFIED_KEY, "{oops");
    expect(readRecord(AGENDA_NOTIFIED_KEY)).toEqual({});
  });
});
