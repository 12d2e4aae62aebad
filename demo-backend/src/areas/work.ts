// The work screens of the stand-in: the overview, tasks and the changes the
// board makes to them, reminders, calendar events with their per-occurrence
// preferences and deletions, and putting a task into the calendar. The data
// lives in the store, which the frame and the notifications read too.
import { randomUUID } from "node:crypto";
import type { Reminder, Task, TaskCategory } from "../../../web/core/api/types.ts";
import { HttpError, intParam, isPlainObject } from "../http.ts";
import type { DemoData } from "../seed.ts";
import { NO_CONTENT, type Area } from "./area.ts";
import { calendarHref, markOverlaps, momentFromWords, sampleCalendar } from "./workData.ts";

const ID = "([0-9A-Za-z-]+)";
const CATEGORIES: readonly TaskCategory[] = ["urgent", "medium", "later", "control"];
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const HOUR = 3_600_000;

function objectBody(value: unknown): Record<string, unknown> {
  if (!isPlainObject(value)) throw new HttpError(422, "Ожидается объект JSON");
  return value;
}

function optionalText(body: Record<string, unknown>, field: string): string | null | undefined {
  const value = body[field];
  if (value === undefined) return undefined;
  if (value === null) return null;
  if (typeof value !== "string") throw new HttpError(422, `${field}: ожидается строка`);
  return value;
}

function isoOrNull(body: Record<string, unknown>, field: string): string | null | undefined {
  const value = optionalText(body, field);
  if (value === undefined || value === null || value === "") return value === "" ? null : value;
  const parsed = new Date(value);
  if (Number.isNaN(parsed.getTime())) throw new HttpError(422, `${field}: ожидается дата и время ISO 8601`);
  return parsed.toISOString();
}

function sameInstant(a: unknown, b: string): boolean {
  return typeof a === "string" && Date.parse(a) === Date.parse(b);
}

export const workArea: Area = ({ on, onTest, onReset, store, clock }) => {
  const data = (): DemoData => store.live;
  const seedCalendar = () => {
    data().events = sampleCalendar(clock());
  };
  seedCalendar();
  onReset(seedCalendar);

  const task = (id: string): Task => {
    const found = data().tasks.find((candidate) => candidate.id === id);
    if (!found) throw new HttpError(404, "Задача не найдена");
    return found;
  };

  on("GET", /^\/api\/tasks$/, () => store.tasks());
  on("DELETE", new RegExp(`^/api/tasks/${ID}$`), ({ params }) => {
    store.deleteTask(params[0]);
    return NO_CONTENT;
  });
  on("POST", new RegExp(`^/api/tasks/${ID}/status$`), async ({ params, body }) => store.setTaskStatus(params[0], await body()));
  on("GET", /^\/api\/calendar\/events$/, ({ url }) => store.calendarEvents(url.searchParams.get("start"), Math.max(1, intParam(url, "days", 1, 31))));
  on("GET", /^\/api\/reminders$/, () => store.reminders());
  on("POST", new RegExp(`^/api/reminders/${ID}/snooze$`), async ({ params, body }) => store.snoozeReminder(params[0], await body()));
  on("POST", new RegExp(`^/api/reminders/${ID}/dismiss$`), ({ params }) => {
    store.removeReminder(params[0]);
    return { ok: true };
  });
  on("DELETE", new RegExp(`^/api/reminders/${ID}$`), ({ params }) => {
    store.removeReminder(params[0]);
    return NO_CONTENT;
  });
  on("GET", /^\/api\/dashboard$/, () => store.dashboard());

  on("POST", /^\/api\/tasks$/, async ({ body }) => {
    const fields = objectBody(await body());
    const title = typeof fields.title === "string" ? fields.title.trim() : "";
    if (title === "") throw new HttpError(422, "Название задачи не может быть пустым");
    const category = fields.category ?? "medium";
    if (!CATEGORIES.includes(category as TaskCategory)) throw new HttpError(422, "category: неизвестная категория");
    const clientId = typeof fields.client_id === "string" && UUID.test(fields.client_id) ? fields.client_id : null;
    // A task sent twice (a replay after a lost answer) is created once.
    const existing = clientId ? data().tasks.find((candidate) => candidate.id === clientId) : undefined;
    if (existing) return structuredClone(existing);
    const dueText = optionalText(fields, "due_text")?.trim() || null;
    // A task made from a letter keeps the letter's id and subject.
    const sourceId = typeof fields.source_email_id === "string" ? fields.source_email_id : null;
    const source = sourceId ? store.mailbox().find((letter) => letter.id === sourceId) : undefined;
    const created: Task = {
      id: clientId ?? randomUUID(),
      title,
      details: optionalText(fields, "details") ?? null,
      due_at: isoOrNull(fields, "due_at") ?? null,
      due_text: dueText,
      status: "inbox",
      category: category as TaskCategory,
      personal: fields.personal === true,
      source_email_id: sourceId,
      source_subject: source?.subject ?? null,
      created_at: new Date(clock()).toISOString(),
      done_at: null,
      calendar_uid: null,
      remind_at: null,
      remind_id: null,
    };
    data().tasks.unshift(created);
    return structuredClone(created);
  });

  on("PATCH", new RegExp(`^/api/tasks/${ID}$`), async ({ params, body }) => {
    const fields = objectBody(await body());
    const found = task(params[0]);
    if (fields.title !== undefined) {
      const title = typeof fields.title === "string" ? fields.title.trim() : "";
      if (title === "") throw new HttpError(422, "Название задачи не может быть пустым");
      found.title = title;
    }
    const details = optionalText(fields, "details");
    if (details !== undefined) found.details = details === null || details.trim() === "" ? null : details;
    const dueAt = isoOrNull(fields, "due_at");
    const dueText = optionalText(fields, "due_text");
    if (fields.clear_due === true) {
      found.due_at = null;
      found.due_text = null;
    } else {
      if (dueAt !== undefined) found.due_at = dueAt;
      if (dueText !== undefined) found.due_text = dueText === null || dueText.trim() === "" ? null : dueText.trim();
      if (found.due_at !== null) found.due_text = null;
    }
    return structuredClone(found);
  });

  on("POST", new RegExp(`^/api/tasks/${ID}/category$`), async ({ params, body }) => {
    const fields = objectBody(await body());
    if (!CATEGORIES.includes(fields.category as TaskCategory)) throw new HttpError(422, "category: неизвестная категория");
    const found = task(params[0]);
    found.category = fields.category as TaskCategory;
    return structuredClone(found);
  });

  on("POST", new RegExp(`^/api/tasks/${ID}/personal$`), async ({ params, body }) => {
    const fields = objectBody(await body());
    if (typeof fields.personal !== "boolean") throw new HttpError(422, "personal: ожидается true или false");
    const found = task(params[0]);
    found.personal = fields.personal;
    return structuredClone(found);
  });

  on("POST", new RegExp(`^/api/tasks/${ID}/reminder$`), async ({ params, body }) => {
    const fields = objectBody(await body());
    const words = typeof fields.when === "string" ? fields.when : "";
    const found = task(params[0]);
    const moment = momentFromWords(words, clock());
    if (!moment) throw new HttpError(422, `Не понял, когда напомнить: «${words.trim()}»`);
    const reminder: Reminder = { id: randomUUID(), title: found.title, remind_at: moment.toISOString(), said: "", task_id: found.id };
    data().reminders.push(reminder);
    found.remind_at = reminder.remind_at;
    found.remind_id = reminder.id;
    return structuredClone(reminder);
  });

  on("POST", new RegExp(`^/api/calendar/tasks/${ID}$`), ({ params }) => {
    const found = task(params[0]);
    if (!found.due_at) throw new HttpError(422, "У задачи нет точного срока — нечего ставить в календарь");
    const existing = data().events.find((event) => event.uid === found.calendar_uid);
    if (existing) return { ok: true, uid: existing.uid };
    const uid = randomUUID();
    data().events.push({
      uid,
      href: calendarHref(uid),
      start: found.due_at,
      end: new Date(Date.parse(found.due_at) + HOUR).toISOString(),
      all_day: false,
      summary: found.title,
      location: null,
      organizer: null,
      attendees: [],
      note: found.details,
      optional: false,
      overlap: null,
      recurring: false,
      recurrence_id: null,
    });
    markOverlaps(data().events);
    found.calendar_uid = uid;
    return { ok: true, uid };
  });

  on("POST", /^\/api\/calendar\/prefs$/, async ({ body }) => {
    const fields = objectBody(await body());
    if (typeof fields.uid !== "string" || typeof fields.start !== "string") throw new HttpError(422, "uid и start обязательны");
    const hasOptional = typeof fields.optional === "boolean";
    const hasNote = typeof fields.note === "string";
    if (hasOptional === hasNote) throw new HttpError(422, "Ожидается ровно одно из полей optional или note");
    const matching = data().events.filter((event) => event.uid === fields.uid && sameInstant(fields.start, event.start));
    if (matching.length === 0) throw new HttpError(404, "Встреча не найдена");
    for (const event of matching) {
      if (hasOptional) event.optional = fields.optional as boolean;
      else event.note = (fields.note as string).trim() === "" ? null : (fields.note as string);
    }
    return { ok: true };
  });

  on("POST", /^\/api\/calendar\/events\/delete$/, async ({ body }) => {
    const fields = objectBody(await body());
    if (typeof fields.href !== "string" || fields.href === "") throw new HttpError(422, "href: ожидается адрес встречи");
    if (typeof fields.start !== "string") throw new HttpError(422, "start: ожидается дата и время");
    const series = fields.series === true;
    const events = data().events;
    const kept = events.filter((event) => (series ? event.href !== fields.href : !(event.href === fields.href && sameInstant(fields.start, event.start))));
    if (kept.length === events.length) throw new HttpError(404, "Встреча не найдена");
    data().events = markOverlaps(kept);
    for (const found of data().tasks) {
      if (found.calendar_uid && !kept.some((event) => event.uid === found.calendar_uid)) found.calendar_uid = null;
    }
    return NO_CONTENT;
  });

  // Tests make the calendar unreadable ({"error": "…"}) and readable again ({"error": null}).
  onTest("POST", /^\/api\/__test\/calendar$/, async ({ body }) => {
    const fields = objectBody(await body());
    store.calendarError = typeof fields.error === "string" && fields.error !== "" ? fields.error : null;
    return NO_CONTENT;
  });
};
