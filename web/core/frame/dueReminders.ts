// What the frame needs of reminders before the strip's code arrives: which are
// due (they are announced once), and the snooze length it sends.
import type { Reminder } from "../api/types.ts";

export const SNOOZE_MINUTES = 30;

export function isDue(reminder: Reminder, now: Date): boolean {
  return new Date(reminder.remind_at).getTime() <= now.getTime();
}

export function dueReminders(reminders: readonly Reminder[], now: Date): Reminder[] {
  return reminders.filter((reminder) => isDue(reminder, now));
}
