import { describe, expect, it } from "vitest";
import type { Reminder } from "../api/types.ts";
import { reminderTimeText, remindersInDisplayOrder } from "./reminders.ts";

const now = new Date(2026, 11, 15, 10, 0, 0);
const reminder = (id: string, at: Date, said = ""): Reminder => ({ id, title: id, remind_at: at.toISOString(), said });
const minutes = (count: number) => new Date(now.getTime() + count * 60_000);

describe("reminder time text", () => {
  it.each([
    ["a ready-made text", reminder("a", minutes(5), "после обеда"), "после обеда"],
    ["a due reminder", reminder("a", minutes(-3)), "сейчас"],
    ["exactly now", reminder("a", now), "сейчас"],
    ["minutes ahead", reminder("a", minutes(14.6)), "через 15 мин"],
    ["59.4 minutes ahead", reminder("a", minutes(59.4)), "через 59 мин"],
    ["59.6 minutes ahead (rounds to an hour)", reminder("a", minutes(59.6)), "сегодня в 10:59"],
    ["later today", reminder("a", new Date(2026, 11, 15, 18, 5)), "сегодня в 18:05"],
    ["tomorrow", reminder("a", new Date(2026, 11, 16, 9, 0)), "завтра в 09:00"],
    ["later", reminder("a", new Date(2026, 11, 20, 9, 30)), "20 дек., 09:30"],
  ])("for %s", (_name, item, expected) => {
    expect(reminderTimeText(item, now)).toBe(expected);
  });
});

describe("reminder order", () => {
  it("puts due reminders first, each group in the answer's order", () => {
    const list = [reminder("later-1", minutes(30)), reminder("due-1", minutes(-5)), reminder("later-2", minutes(10)), reminder("due-2", minutes(-50))];
    expect(remindersInDisplayOrder(list, now).map((item) => item.id)).toEqual(["due-1", "due-2", "later-1", "later-2"]);
  });
});
