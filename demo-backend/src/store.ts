// The stand-in's memory: the seeded data and the operations the API performs
// on it. Nothing is written to disk.
import { randomUUID } from "node:crypto";
import type { AppSettings, Dashboard, Job, Lesson, Letter, LetterSummary, MailAccount, Reminder, SettingsAnswer, Task } from "../../web/core/api/types.ts";
import { HttpError, isPlainObject } from "./http.ts";
import { checkSettings } from "./areas/settingsRules.ts";
import { DEFAULT_SETTINGS, seedData, type DemoData } from "./seed.ts";
import type { StoredFile, StoredLetter } from "./areas/mailData.ts";

/** How long a started job runs in the demo. */
export const DEMO_JOB_DURATION_MS = 12_000;
const DEMO_JOB_UNITS = 40;

export const JOB_TYPES = [
  "imap_sync",
  "imap_resync",
  "reply_cases",
  "cases_backfill",
  "cases_reclassify",
  "email_classify",
  "email_reclassify",
  "email_index",
  "email_reindex",
  "style_profile",
] as const;

function isUnread(letter: LetterSummary): boolean {
  return letter.thread_unread ?? !letter.flags.includes("\\Seen");
}

const NOISE_KINDS = new Set(["bulk", "automated", "calendar", "spam"]);

export interface LetterFilter {
  kind?: string | null;
  direction?: string | null;
  folder?: string | null;
  unread?: boolean;
  /** Words to find in the subject, the sender or the text. */
  q?: string | null;
}

function matches(letter: StoredLetter, filter: LetterFilter): boolean {
  const kind = filter.kind ?? "all";
  if (kind === "personal" && letter.kind !== "personal") return false;
  if (kind === "noise" && !NOISE_KINDS.has(letter.kind)) return false;
  const direction = filter.direction ?? "all";
  if (direction !== "all" && letter.direction !== direction) return false;
  if (filter.folder && letter.folder !== filter.folder) return false;
  if (filter.unread && !isUnread(letter)) return false;
  const words = (filter.q ?? "").toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length > 0) {
    const haystack = `${letter.subject} ${letter.from_name} ${letter.from_addr} ${letter.to_addrs.join(" ")} ${letter.preview}`.toLowerCase();
    if (!words.every((word) => haystack.includes(word))) return false;
  }
  return true;
}

/** The list's view of a letter: no body, with the size of its thread. */
function summaryOf(letter: StoredLetter, all: StoredLetter[]): LetterSummary {
  return {
    id: letter.id,
    subject: letter.subject,
    preview: letter.preview,
    from_name: letter.from_name,
    from_addr: letter.from_addr,
    to_addrs: [...letter.to_addrs],
    received_at: letter.received_at,
    direction: letter.direction,
    kind: letter.kind,
    flags: [...letter.flags],
    folder: letter.folder,
    ...(letter.thread_unread === undefined ? {} : { thread_unread: letter.thread_unread }),
    thread_size: all.filter((other) => other.thread_id === letter.thread_id).length,
    answered: letter.answered,
  };
}

/** The reader's view of a letter. */
function letterView(letter: StoredLetter): Letter {
  const { thread_id: _thread, files, readings: _readings, inline: _inline, ...rest } = letter;
  return { ...structuredClone(rest), attachment_meta: files.map((file) => ({ ...file.meta })) };
}

export class DemoStore {
  private data: DemoData;
  private serverUnreadAvailable = true;
  /** Set when the calendar cannot be read: the events answer and the overview carry this text. */
  calendarError: string | null = null;
  /** Jobs that tests keep in one state (running or queued) until the next reset. */
  private readonly heldJobs = new Set<string>();
  /** The lessons learned from the user's edits: the settings area keeps them, sending a reply adds to them. */
  lessonBook: { activeCount: () => number; learn: (lesson: Lesson) => void } = { activeCount: () => 0, learn: () => {} };

  constructor(private readonly clock: () => number = Date.now) {
    this.data = seedData(clock());
  }

  reset(): void {
    this.data = seedData(this.clock());
    this.serverUnreadAvailable = true;
    this.heldJobs.clear();
    this.calendarError = null;
  }

  /** The live sample data, for the areas that keep working on it. */
  get live(): DemoData {
    return this.data;
  }

  /** Lets tests make the mail server's own count unavailable. */
  setServerUnreadAvailable(available: boolean): void {
    this.serverUnreadAvailable = available;
  }

  settings(): SettingsAnswer {
    return { settings: structuredClone(this.data.settings), account: structuredClone(this.data.account) };
  }

  replaceSettings(body: unknown): AppSettings {
    if (!isPlainObject(body)) throw new HttpError(422, "Настройки должны быть объектом");
    checkSettings(body);
    this.data.settings = { ...structuredClone(DEFAULT_SETTINGS), ...structuredClone(body) };
    return structuredClone(this.data.settings);
  }

  /** The stored mail account (passwords are kept by the settings area, never here). */
  account(): MailAccount | null {
    return structuredClone(this.data.account);
  }

  setAccount(account: MailAccount): MailAccount {
    this.data.account = structuredClone(account);
    return structuredClone(account);
  }

  letters(filter: LetterFilter, limit: number, offset: number): LetterSummary[] {
    return this.data.letters
      .filter((letter) => matches(letter, filter))
      .sort((a, b) => b.received_at.localeCompare(a.received_at))
      .slice(offset, offset + limit)
      .map((letter) => summaryOf(letter, this.data.letters));
  }

  /** The live mailbox, for the mail endpoints. */
  mailbox(): StoredLetter[] {
    return this.data.letters;
  }

  storedLetter(id: string): StoredLetter {
    const found = this.data.letters.find((letter) => letter.id === id);
    if (!found) throw new HttpError(404, "Письмо не найдено");
    return found;
  }

  /** Marks every letter of a folder, kind and direction (null: any) read. */
  markAllSeen(filter: LetterFilter): void {
    for (const letter of this.data.letters) {
      if (!matches(letter, filter)) continue;
      if (!letter.flags.includes("\\Seen")) letter.flags.push("\\Seen");
      if (letter.thread_unread !== undefined) letter.thread_unread = false;
    }
  }

  addTask(task: Task): Task {
    this.data.tasks.push(task);
    return structuredClone(task);
  }

  unreadCount(filter: LetterFilter): number {
    return this.data.letters.filter((letter) => matches(letter, filter) && isUnread(letter)).length;
  }

  serverUnread(): { ok: boolean; unread: number | null } {
    if (!this.serverUnreadAvailable) return { ok: false, unread: null };
    return { ok: true, unread: this.unreadCount({ direction: "inbound" }) };
  }

  private jobView(job: Job): Job {
    if (job.status !== "running" || !job.started_at || this.heldJobs.has(job.id)) return { ...job };
    const elapsed = this.clock() - Date.parse(job.started_at);
    if (elapsed >= DEMO_JOB_DURATION_MS) {
      job.status = "done";
      job.progress_current = DEMO_JOB_UNITS;
      job.finished_at = new Date(Date.parse(job.started_at) + DEMO_JOB_DURATION_MS).toISOString();
      job.message = "Готово";
      return { ...job };
    }
    job.progress_current = Math.floor((elapsed / DEMO_JOB_DURATION_MS) * DEMO_JOB_UNITS);
    job.message = `Обработано ${job.progress_current} из ${DEMO_JOB_UNITS}`;
    return { ...job };
  }

  jobs(limit: number): Job[] {
    return this.data.jobs
      .map((job) => this.jobView(job))
      .sort((a, b) => b.created_at.localeCompare(a.created_at))
      .slice(0, limit);
  }

  startJob(type: string): Job {
    if (!(JOB_TYPES as readonly string[]).includes(type)) throw new HttpError(404, `Неизвестная операция: ${type}`);
    const running = this.data.jobs.find((job) => job.type === type && this.jobView(job).status === "running");
    if (running) return this.jobView(running);
    const now = new Date(this.clock()).toISOString();
    const job: Job = {
      id: randomUUID(),
      type,
      status: "running",
      message: "Начинаю…",
      error: null,
      progress_current: 0,
      progress_total: DEMO_JOB_UNITS,
      created_at: now,
      started_at: now,
      finished_at: null,
    };
    this.data.jobs.push(job);
    return { ...job };
  }

  /** A job that stays as given (running or waiting its turn) until the next reset. */
  holdJob(type: string, status: "running" | "queued", current: number, total: number | null): Job {
    if (!(JOB_TYPES as readonly string[]).includes(type)) throw new HttpError(404, `Неизвестная операция: ${type}`);
    const now = new Date(this.clock()).toISOString();
    const job: Job = {
      id: randomUUID(),
      type,
      status,
      message: status === "queued" ? "Ждёт очереди" : `Обработано ${current} из ${total ?? "?"}`,
      error: null,
      progress_current: current,
      progress_total: total,
      created_at: now,
      started_at: status === "running" ? now : null,
      finished_at: null,
    };
    this.data.jobs.push(job);
    this.heldJobs.add(job.id);
    return { ...job };
  }

  /** The whole letter as the reader opens it. */
  letter(id: string): Letter {
    return letterView(this.storedLetter(id));
  }

  /** Letters to keep for reading offline: the newest of each direction. */
  offlineLetters(perDirection: number) {
    return (["inbound", "sent"] as const).flatMap((direction) =>
      this.letters({ kind: "personal", direction }, perDirection, 0).map((letter) => this.letter(letter.id)),
    );
  }

  markSeen(id: string, seen: boolean): { flags: string[] } {
    const letter = this.data.letters.find((candidate) => candidate.id === id);
    if (!letter) throw new HttpError(404, "Письмо не найдено");
    letter.flags = letter.flags.filter((flag) => flag !== "\\Seen");
    if (seen) letter.flags.push("\\Seen");
    letter.thread_unread = !seen;
    return { flags: [...letter.flags] };
  }

  deleteLetter(id: string): void {
    const before = this.data.letters.length;
    this.data.letters = this.data.letters.filter((letter) => letter.id !== id);
    if (this.data.letters.length === before) throw new HttpError(404, "Письмо не найдено");
  }

  /** A letter arriving now (tests of the new-mail notices and of hostile attachments). */
  receiveLetter(given: Partial<Letter>, files: StoredFile[] = []): LetterSummary {
    const { attachment_meta: _meta, ...fields } = given;
    const letter: StoredLetter = {
      id: randomUUID(),
      subject: "Новое письмо",
      preview: "",
      from_name: "Отправитель",
      from_addr: "sender@example.ru",
      to_addrs: ["me@example.ru"],
      received_at: new Date(this.clock()).toISOString(),
      direction: "inbound",
      kind: "personal",
      flags: [],
      folder: "INBOX",
      thread_unread: true,
      answered: false,
      body_html: "",
      body_text: typeof fields.preview === "string" ? fields.preview : "",
      quote_offset: null,
      summary: null,
      reply_all: null,
      is_case_source: false,
      ...fields,
      thread_id: randomUUID(),
      files,
      readings: [],
      inline: {},
    };
    if (letter.reply_all === null && letter.direction === "inbound") letter.reply_all = { to: [letter.from_addr], cc: [] };
    this.data.letters.push(letter);
    return summaryOf(letter, this.data.letters);
  }

  tasks(): Task[] {
    return structuredClone(this.data.tasks);
  }

  deleteTask(id: string): void {
    const before = this.data.tasks.length;
    this.data.tasks = this.data.tasks.filter((task) => task.id !== id);
    if (this.data.tasks.length === before) throw new HttpError(404, "Задача не найдена");
    this.data.reminders = this.data.reminders.filter((reminder) => reminder.task_id !== id);
  }

  setTaskStatus(id: string, body: unknown): Task {
    const status = isPlainObject(body) ? body.status : undefined;
    if (typeof status !== "string" || status === "") throw new HttpError(422, "status: ожидается строка");
    const task = this.data.tasks.find((candidate) => candidate.id === id);
    if (!task) throw new HttpError(404, "Задача не найдена");
    task.status = status;
    task.done_at = status === "done" ? new Date(this.clock()).toISOString() : null;
    return structuredClone(task);
  }

  calendarEvents(startDay: string | null, days: number) {
    if (this.calendarError !== null) return { ok: false, error: this.calendarError, events: [] };
    const from = startDay ? new Date(`${startDay}T00:00:00`) : new Date(this.clock());
    if (Number.isNaN(from.getTime())) throw new HttpError(422, "start: ожидается дата ГГГГ-ММ-ДД");
    from.setHours(0, 0, 0, 0);
    const to = new Date(from);
    to.setDate(from.getDate() + days);
    const events = this.data.events
      .filter((event) => {
        const start = Date.parse(event.start);
        return start >= from.getTime() && start < to.getTime();
      })
      .sort((a, b) => a.start.localeCompare(b.start));
    return { ok: true, events: structuredClone(events) };
  }

  reminders(): Reminder[] {
    return structuredClone(this.data.reminders).sort((a, b) => a.remind_at.localeCompare(b.remind_at));
  }

  private reminder(id: string): Reminder {
    const found = this.data.reminders.find((reminder) => reminder.id === id);
    if (!found) throw new HttpError(404, "Напоминание не найдено");
    return found;
  }

  private syncTaskReminder(reminder: Reminder | null, taskId: string | null | undefined): void {
    const task = this.data.tasks.find((candidate) => candidate.id === taskId);
    if (!task) return;
    task.remind_at = reminder?.remind_at ?? null;
    task.remind_id = reminder?.id ?? null;
  }

  snoozeReminder(id: string, body: unknown): Reminder {
    const minutes = isPlainObject(body) ? body.minutes : undefined;
    if (typeof minutes !== "number" || !Number.isFinite(minutes) || minutes <= 0 || minutes > 7 * 24 * 60) {
      throw new HttpError(422, "minutes: ожидается число минут от 1 до 10080");
    }
    const reminder = this.reminder(id);
    reminder.remind_at = new Date(this.clock() + minutes * 60_000).toISOString();
    reminder.said = "";
    this.syncTaskReminder(reminder, reminder.task_id);
    return structuredClone(reminder);
  }

  removeReminder(id: string): void {
    const reminder = this.reminder(id);
    this.data.reminders = this.data.reminders.filter((candidate) => candidate !== reminder);
    // The task keeps showing the reminder it still has, if any.
    const left = this.data.reminders.filter((candidate) => candidate.task_id && candidate.task_id === reminder.task_id);
    this.syncTaskReminder(left.length > 0 ? left[left.length - 1] : null, reminder.task_id);
  }

  dashboard(): Dashboard {
    const now = this.clock();
    const days = 14;
    const since = now - days * 24 * 60 * 60_000;
    const personalInbound = this.data.letters.filter((letter) => letter.kind === "personal" && letter.direction === "inbound");
    const open = this.data.tasks.filter((task) => task.status !== "done");
    const endOfToday = new Date(now);
    endOfToday.setHours(23, 59, 59, 999);
    return {
      mail: {
        unanswered: personalInbound.filter((letter) => !letter.answered && Date.parse(letter.received_at) >= since).length,
        unread: personalInbound.filter(isUnread).length,
        days,
      },
      urgent: open
        .filter((task) => task.category === "urgent" && !task.personal)
        .map((task) => ({
          id: task.id,
          title: task.title,
          overdue: task.due_at !== null && Date.parse(task.due_at) < now,
          due_at: task.due_at,
          due_text: task.due_text,
        })),
      reminders_due: this.data.reminders
        .filter((reminder) => Date.parse(reminder.remind_at) <= now && reminder.task_id)
        .map((reminder) => ({ title: reminder.title, task_id: reminder.task_id as string })),
      events: (this.calendarError !== null ? [] : this.data.events)
        .filter((event) => {
          const end = event.end ? Date.parse(event.end) : Date.parse(event.start) + 60 * 60_000;
          return end >= now && Date.parse(event.start) <= endOfToday.getTime();
        })
        .sort((a, b) => a.start.localeCompare(b.start))
        .map(({ uid, start, end, all_day, summary, location, overlap, optional }) => ({
          uid,
          start,
          end,
          all_day,
          summary,
          location,
          overlap,
          optional,
        })),
      calendar_error: this.calendarError,
    };
  }
}
