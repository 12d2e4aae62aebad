// The agenda watcher: meetings 15 minutes before they begin and tasks once
// overdue. The page shows due notices and sets timers for the next ones; a
// phone shell is instead handed the whole plan to schedule itself.
import { translate } from "../i18n/language.ts";
import { invokeShell, isPhoneShell } from "../shell/bridge.ts";
import { addToRecord, readRecord } from "./agendaStore.ts";
import { notifyDesktop } from "./desktop.ts";
import { fetchWithLimit, startRounds, withCount } from "./rounds.ts";
import { AGENDA_ARMED_KEY, AGENDA_NOTIFIED_KEY } from "../names.ts";

const AGENDA_POLL_INTERVAL_MS = 300_000;
const CALENDAR_DAYS = 31;
const MEETING_LEAD_MS = 900_000;
const LONGEST_TIMER_MS = 2_000_000_000;
const PHONE_DUE_DELAY_MS = 2_000;
const SUMMARY_NAMES = 3;

export type AgendaScope = "meeting" | "task";

export interface AgendaNotice {
  key: string;
  scope: AgendaScope;
  title: string;
  body: string;
  at: number;
}

export interface ScheduledNotice {
  key: string;
  title: string;
  body: string;
  at: string;
}

/** A text field of a record as read: only a string counts. */
function text(record: Record<string, unknown>, field: string): string | undefined {
  const value = record[field];
  return typeof value === "string" ? value : undefined;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function localDay(date: Date): string {
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** One notice per key: the last one built wins, at the place of the first; earliest first. */
function uniqueByKey(notices: AgendaNotice[]): AgendaNotice[] {
  const byKey = new Map<string, AgendaNotice>();
  for (const notice of notices) byKey.set(notice.key, notice);
  return [...byKey.values()].sort((a, b) => a.at - b.at);
}

/** The meeting notices of the calendar's events; a malformed event is skipped. */
export function meetingNotices(events: readonly unknown[], now: number): AgendaNotice[] {
  const built: AgendaNotice[] = [];
  for (const event of events) {
    if (!isRecord(event) || event.all_day === true) continue;
    const startText = text(event, "start");
    if (startText === undefined) continue;
    const start = Date.parse(startText);
    if (Number.isNaN(start) || start <= now) continue;
    const summary = text(event, "summary") ?? "";
    const uid = text(event, "uid")?.trim() || summary.trim() || "event";
    const location = text(event, "location");
    built.push({
      key: `meeting:${uid}:${startText}`,
      scope: "meeting",
      title: translate("Встреча через 15 минут"),
      body: location ? `${summary} · ${location}` : summary,
      at: start - MEETING_LEAD_MS,
    });
  }
  return uniqueByKey(built);
}

/** The overdue-task notices of the task list; a malformed task is skipped. */
function taskNotices(tasks: readonly unknown[]): AgendaNotice[] {
  const built: AgendaNotice[] = [];
  for (const task of tasks) {
    if (!isRecord(task) || task.status === "done") continue;
    const id = typeof task.id === "string" || typeof task.id === "number" ? String(task.id) : undefined;
    const dueText = text(task, "due_at");
    if (id === undefined || dueText === undefined) continue;
    const due = Date.parse(dueText);
    if (Number.isNaN(due)) continue;
    built.push({
      key: `task:${id}:${dueText}`,
      scope: "task",
      title: translate("Задача просрочена"),
      body: text(task, "title") ?? "",
      at: due,
    });
  }
  return uniqueByKey(built);
}

function overdueSummary(due: AgendaNotice[]): { title: string; body: string } {
  const names = due.slice(0, SUMMARY_NAMES).map((notice) => notice.body);
  if (due.length > SUMMARY_NAMES) names.push(withCount(translate("И ещё задач: {n}"), due.length - SUMMARY_NAMES));
  return { title: translate("Просроченные задачи"), body: names.join(" · ") };
}

/** ISO text in UTC; iPhone and iPad shells read the same layout as local time. */
export function phoneTimeText(at: number, userAgent: string): string {
  const date = new Date(at);
  if (!/iPhone|iPad/i.test(userAgent)) return date.toISOString();
  const pad = (value: number, size = 2) => String(value).padStart(size, "0");
  return (
    `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T` +
    `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}.${pad(date.getMilliseconds(), 3)}Z`
  );
}

export class AgendaWatcher {
  private readonly timers: Record<AgendaScope, number[]> = { meeting: [], task: [] };
  private readonly life = new AbortController();

  /** One round; once `signal` fires (by default the watcher's stop) it ends silently. */
  async round(signal?: AbortSignal): Promise<void> {
    // The watcher's stop aborts both its own signal and the rounds' signal.
    const stop = signal ?? this.life.signal;
    const now = Date.now();
    const [calendar, tasks] = await Promise.allSettled([
      this.read(`/api/calendar/events?start=${localDay(new Date(now))}&days=${CALENDAR_DAYS}`, stop),
      this.read("/api/tasks", stop),
    ]);
    // Meetings and tasks fail alone: a failure of one never skips the other.
    if (calendar.status === "fulfilled") {
      const answer = calendar.value;
      if (isRecord(answer) && answer.ok === true) {
        const events = Array.isArray(answer.events) ? answer.events : [];
        await this.deliver("meeting", () => meetingNotices(events, now), now, stop).catch(() => {});
      }
    }
    if (tasks.status === "fulfilled" && Array.isArray(tasks.value)) {
      const list: unknown[] = tasks.value;
      await this.deliver("task", () => taskNotices(list), now, stop).catch(() => {});
    }
  }

  /** Cancels every timer; no round in flight shows or schedules anything afterwards. */
  stop(): void {
    this.life.abort();
    this.cancel("meeting");
    this.cancel("task");
  }

  private async read(path: string, stop: AbortSignal): Promise<unknown> {
    const answer = await fetchWithLimit(path, stop);
    if (!answer.ok) throw new Error(`Agenda request failed: ${answer.status}`);
    return answer.json();
  }

  private async deliver(scope: AgendaScope, build: () => AgendaNotice[], now: number, stop: AbortSignal): Promise<void> {
    if (stop.aborted) return;
    const notices = build();
    return isPhoneShell() ? this.handToPhone(scope, notices, now, stop) : this.showOnPage(scope, notices, now, stop);
  }

  private cancel(scope: AgendaScope): void {
    for (const timer of this.timers[scope]) window.clearTimeout(timer);
    this.timers[scope] = [];
  }

  private async showOne(notice: AgendaNotice, stop: AbortSignal): Promise<void> {
    if (stop.aborted || notice.key in readRecord(AGENDA_NOTIFIED_KEY)) return;
    if (await notifyDesktop(notice.title, notice.body)) addToRecord(AGENDA_NOTIFIED_KEY, { [notice.key]: notice.at });
  }

  private async showOnPage(scope: AgendaScope, notices: AgendaNotice[], now: number, stop: AbortSignal): Promise<void> {
    this.cancel(scope);
    const shown = readRecord(AGENDA_NOTIFIED_KEY);
    const due = notices.filter((notice) => notice.at <= now && !(notice.key in shown));
    if (scope === "task" && due.length > 1) {
      const summary = overdueSummary(due);
      if (await notifyDesktop(summary.title, summary.body)) {
        addToRecord(AGENDA_NOTIFIED_KEY, Object.fromEntries(due.map((notice) => [notice.key, notice.at])));
      }
    } else {
      for (const notice of due) await this.showOne(notice, stop);
    }
    if (stop.aborted) return;
    // Another round may have set timers for this scope while this one waited.
    this.cancel(scope);
    const recorded = readRecord(AGENDA_NOTIFIED_KEY);
    // Delays count from now, not from the start of the round: the round itself takes time.
    const setAt = Date.now();
    for (const notice of notices) {
      if (notice.at <= now || notice.at - setAt > LONGEST_TIMER_MS || notice.key in recorded) continue;
      const wait = Math.max(0, notice.at - setAt);
      this.timers[scope].push(window.setTimeout(() => void this.showOne(notice, this.life.signal), wait));
    }
  }

  private async handToPhone(scope: AgendaScope, notices: AgendaNotice[], now: number, stop: AbortSignal): Promise<void> {
    const planned: { item: ScheduledNotice; covers: AgendaNotice[]; at: number }[] = [];
    const userAgent = navigator.userAgent;
    const item = (key: string, title: string, body: string, at: number) => ({ key, title, body, at: phoneTimeText(at, userAgent) });
    for (const notice of notices.filter((candidate) => candidate.at > now)) {
      planned.push({ item: item(notice.key, notice.title, notice.body, notice.at), covers: [notice], at: notice.at });
    }
    const armed = readRecord(AGENDA_ARMED_KEY);
    const due = notices.filter((notice) => notice.at <= now && !(notice.key in armed));
    const dueAt = now + PHONE_DUE_DELAY_MS;
    if (scope === "task" && due.length > 1) {
      const summary = overdueSummary(due);
      const key = `task-overdue-batch:${due.map((notice) => notice.key).join("|")}`;
      planned.push({ item: item(key, summary.title, summary.body, dueAt), covers: due, at: dueAt });
    } else {
      for (const notice of due) planned.push({ item: item(notice.key, notice.title, notice.body, dueAt), covers: [notice], at: dueAt });
    }
    planned.sort((a, b) => (a.item.at < b.item.at ? -1 : a.item.at > b.item.at ? 1 : 0));
    if (stop.aborted) return;
    const accepted = await invokeShell<unknown>("sync_agenda_notifications", { scope, items: planned.map((entry) => entry.item) });
    const keys = new Set(Array.isArray(accepted) ? accepted.filter((key): key is string => typeof key === "string") : []);
    const entries = planned.filter((entry) => keys.has(entry.item.key)).flatMap((entry) => entry.covers.map((notice) => [notice.key, notice.at] as const));
    if (entries.length > 0) addToRecord(AGENDA_ARMED_KEY, Object.fromEntries(entries));
  }
}

export function startAgendaWatcher(): () => void {
  const watcher = new AgendaWatcher();
  return startRounds(
    (signal) => watcher.round(signal),
    AGENDA_POLL_INTERVAL_MS,
    () => watcher.stop(),
  );
}
