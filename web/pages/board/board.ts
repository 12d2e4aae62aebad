// The board's rules over the task list: columns, counts, due states, and the
// bodies of the changes it sends. The backend's order is kept everywhere.
import type { Task, TaskCategory } from "../../core/api/types.ts";
import { formatListDate, formatDateWith } from "../../core/format/index.ts";
import type { IconName } from "../../core/ui/Icon.tsx";

export interface Column {
  key: TaskCategory;
  title: string;
  icon: IconName;
}

export const COLUMNS: readonly Column[] = [
  { key: "urgent", title: "Срочное", icon: "alert" },
  { key: "medium", title: "Среднее", icon: "tasks" },
  { key: "later", title: "Перспективное", icon: "clock" },
  { key: "control", title: "Контроль", icon: "inbox" },
];

const CATEGORY_KEYS: readonly TaskCategory[] = COLUMNS.map((column) => column.key);

export function isCategory(value: unknown): value is TaskCategory {
  return typeof value === "string" && (CATEGORY_KEYS as readonly string[]).includes(value);
}

const DAY_MS = 86_400_000;

export const isDone = (task: Task) => task.status === "done";

export function isOverdue(task: Task, now: number): boolean {
  return task.due_at !== null && !isDone(task) && Date.parse(task.due_at) < now;
}

export function isDueSoon(task: Task, now: number): boolean {
  if (task.due_at === null || isDone(task) || task.category === "urgent") return false;
  const daysLeft = (Date.parse(task.due_at) - now) / DAY_MS;
  return daysLeft >= 0 && daysLeft < 3;
}

export function dueLabel(task: Task, now: number): string | null {
  if (task.due_at) return formatListDate(task.due_at, new Date(now));
  return task.due_text || null;
}

/** A card stands in a column: open and not personal. Only such cards move. */
export function isMovable(task: Task): boolean {
  return !isDone(task) && !task.personal;
}

export interface Partition {
  columns: Record<TaskCategory, Task[]>;
  personal: Task[];
  done: Task[];
}

export function partition(tasks: Task[]): Partition {
  const columns = { urgent: [], medium: [], later: [], control: [] } as Record<TaskCategory, Task[]>;
  const personal: Task[] = [];
  const done: Task[] = [];
  for (const task of tasks) {
    if (isDone(task)) done.push(task);
    else if (task.personal) personal.push(task);
    else if (isCategory(task.category)) columns[task.category].push(task);
  }
  return { columns, personal, done };
}

/** Open overdue tasks, personal ones included: the header's count. */
export function overdueCount(tasks: Task[], now: number): number {
  return tasks.filter((task) => isOverdue(task, now)).length;
}

/** The column before or after; null at either end. */
export function neighbour(category: TaskCategory, direction: -1 | 1): Column | null {
  const index = CATEGORY_KEYS.indexOf(category);
  return COLUMNS[index + direction] ?? null;
}

/** Reminder presets: the label follows the interface language, the value sent is always this phrase. */
export const REMINDER_PRESETS = ["через час", "сегодня вечером", "завтра утром", "в понедельник"] as const;

export function createBody(form: { title: string; dueWords: string; category: TaskCategory; personal: boolean }, clientId: string) {
  const dueText = form.dueWords.trim();
  return {
    client_id: clientId,
    title: form.title.trim(),
    due_text: dueText === "" ? null : dueText,
    category: form.category,
    personal: form.personal,
  };
}

export interface EditFields {
  title: string;
  details: string;
  dueWords: string;
  /** Local YYYY-MM-DDTHH:MM, or empty. */
  exactDue: string;
}

/** Local YYYY-MM-DDTHH:MM of an instant. */
function toLocalInput(value: string): string {
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return "";
  const pad = (part: number) => String(part).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

export function editFieldsOf(task: Task): EditFields {
  return {
    title: task.title,
    details: task.details ?? "",
    dueWords: task.due_at ? "" : (task.due_text ?? ""),
    exactDue: task.due_at ? toLocalInput(task.due_at) : "",
  };
}

export function editBody(fields: EditFields) {
  const exact = fields.exactDue === "" ? null : new Date(fields.exactDue);
  const dueAt = exact && !Number.isNaN(exact.getTime()) ? exact.toISOString() : null;
  return {
    title: fields.title.trim(),
    details: fields.details,
    due_at: dueAt,
    due_text: dueAt ? null : fields.dueWords,
    clear_due: dueAt === null && fields.dueWords.trim() === "",
  };
}

/** The bell badge's time, always in the Russian style. */
export function reminderTime(value: string): string {
  return formatDateWith(new Date(value), "ru-RU", { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit" });
}
