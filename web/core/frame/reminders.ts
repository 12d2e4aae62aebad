// How the reminders strip shows its reminders; it loads with the strip, after the first draw.
import type { Reminder } from "../api/types.ts";
import { formatDateWith } from "../format/dates.ts";
import { dueReminders, isDue } from "./dueReminders.ts";

export const REMINDERS_SHOWN = 3;

/** Due reminders first, then the others, each group in the answer's order. */
export function remindersInDisplayOrder(reminders: readonly Reminder[], now: Date): Reminder[] {
  return [...dueReminders(reminders, now), ...reminders.filter((reminder) => !isDue(reminder, now))];
}

const clock = (date: Date) => formatDateWith(date, "ru-RU", { hour: "2-digit", minute: "2-digit" });

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** When the reminder fires, in words; these texts are always Russian. */
export function reminderTimeText(reminder: Reminder, now: Date): string {
  if (reminder.said) return reminder.said;
  const at = new Date(reminder.remind_at);
  const left = at.getTime() - now.getTime();
  if (Number.isNaN(left)) return "";
  if (left <= 0) return "сейчас";
  const minutes = Math.round(left / 60_000);
  if (minutes < 60) return `через ${minutes} мин`;
  if (sameDay(at, now)) return `сегодня в ${clock(at)}`;
  const tomorrow = new Date(now);
  tomorrow.setDate(now.getDate() + 1);
  if (sameDay(at, tomorrow)) return `завтра в ${clock(at)}`;
  return formatDateWith(at, "ru-RU", { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit" });
}
