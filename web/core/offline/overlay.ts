// Lays queued changes over answers read for a path, so that what the user did
// offline is seen at once. Pure functions over the queue's records.
import type { QueuedChange } from "./store.ts";
import { pathWithoutQuery } from "./rules.ts";

type Json = Record<string, unknown>;

const ID = "([0-9a-fA-F-]+)";
const TASK = new RegExp(`^/api/tasks/${ID}$`);
const TASK_FIELD = new RegExp(`^/api/tasks/${ID}/(status|category|personal)$`);
const LETTER_SEEN = new RegExp(`^/api/emails/${ID}/seen$`);
const LETTER_DELETE = new RegExp(`^/api/emails/${ID}/delete$`);
const SEEN_FLAG = "\\Seen";

function isObject(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The change's body as an object; text that is not a JSON object counts as empty. */
export function changeBody(change: Pick<QueuedChange, "body">): Json {
  if (change.body === null) return {};
  try {
    const parsed: unknown = JSON.parse(change.body);
    return isObject(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

function newTaskFrom(change: QueuedChange, body: Json): Json {
  const pick = (field: string, fallback: unknown) => body[field] ?? fallback;
  return {
    id: pick("client_id", `offline-${change.id}`),
    title: pick("title", null),
    details: pick("details", null),
    due_at: pick("due_at", null),
    due_text: pick("due_text", null),
    status: pick("status", "inbox"),
    category: pick("category", "medium"),
    personal: pick("personal", false),
    source_email_id: pick("source_email_id", null),
    source_subject: null,
    created_at: new Date(change.createdAt).toISOString(),
    done_at: null,
    calendar_uid: null,
    remind_at: null,
    remind_id: null,
    offline_pending: true,
  };
}

function overlayTasks(tasks: unknown[], changes: QueuedChange[]): unknown[] {
  let list = [...tasks];
  const sameId = (task: unknown, id: string) => isObject(task) && String(task.id) === id;
  for (const change of changes) {
    const path = pathWithoutQuery(change.path);
    const body = changeBody(change);
    if (path === "/api/tasks" && change.method === "POST" && change.body !== null) {
      const clientId = body.client_id;
      if (clientId === undefined || clientId === null || !list.some((task) => sameId(task, String(clientId)))) {
        list = [newTaskFrom(change, body), ...list];
      }
      continue;
    }
    const whole = TASK.exec(path);
    const field = TASK_FIELD.exec(path);
    const id = whole?.[1] ?? field?.[1];
    if (id === undefined) continue;
    if (change.method === "DELETE") {
      list = list.filter((task) => !sameId(task, id));
    } else if (whole) {
      list = list.map((task) => (sameId(task, id) ? { ...(task as Json), ...body } : task));
    } else if (field && field[2] in body) {
      const name = field[2];
      list = list.map((task) => (sameId(task, id) ? { ...(task as Json), [name]: body[name] } : task));
    }
  }
  return list;
}

/** Ids of tasks deleted or finished by the queued changes. */
export function tasksGoneFromOverview(changes: Pick<QueuedChange, "method" | "path" | "body">[]): Set<string> {
  const gone = new Set<string>();
  for (const change of changes) {
    const path = pathWithoutQuery(change.path);
    const whole = TASK.exec(path);
    if (whole && change.method === "DELETE") gone.add(whole[1]);
    const field = TASK_FIELD.exec(path);
    if (field && field[2] === "status" && change.method !== "DELETE" && changeBody(change).status === "done") gone.add(field[1]);
  }
  return gone;
}

export function withoutTasks(overview: Json, gone: Set<string>): Json {
  if (gone.size === 0) return overview;
  const keep = (field: string) => (item: unknown) => !(isObject(item) && gone.has(String(item[field])));
  const result: Json = { ...overview };
  if (Array.isArray(overview.urgent)) result.urgent = overview.urgent.filter(keep("id"));
  if (Array.isArray(overview.reminders_due)) result.reminders_due = overview.reminders_due.filter(keep("task_id"));
  return result;
}

function overlayCalendar(answer: Json, changes: QueuedChange[]): Json {
  let events: unknown[] = Array.isArray(answer.events) ? [...answer.events] : [];
  for (const change of changes) {
    const path = pathWithoutQuery(change.path);
    const body = changeBody(change);
    const same = (event: unknown, field: string) => isObject(event) && event[field] === body[field] && event.start === body.start;
    if (path === "/api/calendar/prefs") {
      events = events.map((event) => (same(event, "uid") ? { ...(event as Json), ...body } : event));
    } else if (path === "/api/calendar/events/delete") {
      events = events.filter((event) => !same(event, "href"));
    }
  }
  return { ...answer, events };
}

function overlayMail(answer: unknown, changes: QueuedChange[]): unknown {
  const deleted = new Set<string>();
  const read = new Map<string, boolean>();
  let allRead = false;
  for (const change of changes) {
    const path = pathWithoutQuery(change.path);
    const removed = LETTER_DELETE.exec(path);
    if (removed) deleted.add(removed[1]);
    const seen = LETTER_SEEN.exec(path);
    if (seen) read.set(seen[1], changeBody(change).seen !== false);
    if (path === "/api/emails/seen-all") {
      allRead = true;
      read.clear();
    }
  }
  if (deleted.size === 0 && read.size === 0 && !allRead) return answer;

  const mark = (letter: unknown): unknown => {
    if (!isObject(letter)) return letter;
    const id = String(letter.id);
    const isRead = read.has(id) ? read.get(id) : allRead ? true : undefined;
    if (isRead === undefined) return letter;
    const flags = Array.isArray(letter.flags) ? letter.flags.filter((flag) => flag !== SEEN_FLAG) : [];
    if (isRead) flags.push(SEEN_FLAG);
    return { ...letter, flags, thread_unread: !isRead };
  };

  if (Array.isArray(answer)) {
    return answer.filter((letter) => !(isObject(letter) && deleted.has(String(letter.id)))).map(mark);
  }
  if (isObject(answer) && "id" in answer) {
    if (deleted.has(String(answer.id))) return { ...answer, deleted: true };
    return mark(answer);
  }
  return answer;
}

/** The answer read for `path` with the queued changes (in queue order) laid over it. */
export function applyQueuedChanges(path: string, body: unknown, changes: QueuedChange[]): unknown {
  if (changes.length === 0) return body;
  const bare = pathWithoutQuery(path);
  if (bare === "/api/tasks" && Array.isArray(body)) return overlayTasks(body, changes);
  if (bare === "/api/dashboard" && isObject(body)) return withoutTasks(body, tasksGoneFromOverview(changes));
  if (path.startsWith("/api/calendar/events") && isObject(body)) return overlayCalendar(body, changes);
  if (path.startsWith("/api/emails") && body !== undefined && body !== null) return overlayMail(body, changes);
  return body;
}
