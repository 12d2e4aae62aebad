import { describe, expect, it } from "vitest";
import type { CalendarEvent } from "../../core/api/types.ts";
import { breakLabel, dayPlan, eventsOfDay, eventsPath, mondayOf, rangeOf, stepAnchor, weekColumn, type DayBlock } from "./layout.ts";

/** A meeting on 15 December 2026 (local time); "HH:MM" or "HH:MM-HH:MM", a day offset for the end. */
function meeting(summary: string, time: string, fields: Partial<CalendarEvent> = {}, endDayOffset = 0): CalendarEvent {
  const [from, to] = time.split("-");
  const at = (text: string, offset = 0) => {
    const [hour, minute] = text.split(":").map(Number);
    return new Date(2026, 11, 15 + offset, hour, minute).toISOString();
  };
  return {
    uid: summary,
    href: null,
    start: at(from),
    end: to ? at(to, endDayOffset) : null,
    all_day: false,
    summary,
    location: null,
    organizer: null,
    attendees: [],
    note: null,
    optional: false,
    overlap: null,
    recurring: false,
    recurrence_id: null,
    ...fields,
  };
}

const allDay = (summary: string) => meeting(summary, "00:00-00:00", { all_day: true }, 1);

/** Blocks in short: "~label" for a break, "A+B!" for a group drawn together, "A" for one alone. */
function short(blocks: DayBlock[]): string[] {
  return blocks.map((block) =>
    block.kind === "break" ? `~${block.label}` : block.events.map((event) => event.summary).join("+") + (block.together ? "!" : ""),
  );
}

describe("the day plan", () => {
  it.each<[string, CalendarEvent[], string[], string[]]>([
    ["a break of 3 minutes reads no break", [meeting("A", "10:00-11:00"), meeting("B", "11:03-12:00")], ["A", "~без перерыва", "B"], []],
    ["hours and minutes", [meeting("A", "10:00-11:00"), meeting("B", "12:30-13:00")], ["A", "~перерыв 1 ч 30 мин", "B"], []],
    ["minutes only; an event without end", [meeting("A", "10:00-11:00"), meeting("B", "11:45")], ["A", "~перерыв 45 мин", "B"], []],
    ["whole hours", [meeting("A", "09:00"), meeting("B", "12:00-13:00")], ["A", "~перерыв 2 ч", "B"], []],
    [
      "the running end is the longest meeting so far",
      [meeting("A", "09:00-12:00"), meeting("B", "10:00-10:30"), meeting("C", "12:10-13:00")],
      ["A", "B", "~перерыв 10 мин", "C"],
      [],
    ],
    [
      "equal truthy overlap forms one group, measured from its earliest start and latest end",
      [
        meeting("A", "10:00-11:00", { overlap: 1 }),
        meeting("B", "10:30-11:30", { overlap: 1 }),
        meeting("C", "10:45-11:10", { overlap: 1 }),
        meeting("D", "11:40-12:00"),
      ],
      ["A+B+C!", "~перерыв 10 мин", "D"],
      [],
    ],
    [
      "an overlap value whose neighbours differ stands alone",
      [meeting("A", "10:00-11:00", { overlap: 1 }), meeting("B", "10:30-11:30", { overlap: 2 }), meeting("C", "12:00-13:00")],
      ["A", "B", "~перерыв 30 мин", "C"],
      [],
    ],
    [
      "an all-day event between meetings changes no break",
      [meeting("A", "10:00-11:00"), allDay("Всё"), meeting("B", "11:30-12:00")],
      ["A", "Всё", "~перерыв 30 мин", "B"],
      [],
    ],
    [
      "optional meetings go apart and take no part in breaks",
      [meeting("A", "10:00-11:00"), meeting("O", "11:00-12:00", { optional: true }), meeting("B", "12:00-12:30")],
      ["A", "~перерыв 1 ч", "B"],
      ["O"],
    ],
    [
      "a meeting across midnight keeps its end on the next day",
      [meeting("A", "22:00-23:00"), meeting("N", "23:30-00:30", {}, 1)],
      ["A", "~перерыв 30 мин", "N"],
      [],
    ],
    ["nothing but optional", [meeting("O", "10:00-11:00", { optional: true })], [], ["O"]],
  ])("%s", (_, events, blocks, optional) => {
    const plan = dayPlan(events);
    expect(short(plan.blocks)).toEqual(blocks);
    expect(plan.optional.map((event) => event.summary)).toEqual(optional);
  });

  it("shows an event only on the day its start falls on", () => {
    const late = meeting("N", "23:30-00:30", {}, 1);
    expect(eventsOfDay([late], new Date(2026, 11, 15))).toHaveLength(1);
    expect(eventsOfDay([late], new Date(2026, 11, 16, 12))).toHaveLength(0);
  });

  it("takes the week's breaks per event, not per group", () => {
    const column = weekColumn([meeting("A", "10:00-11:00", { overlap: 1 }), meeting("B", "10:30-11:30", { overlap: 1 }), meeting("C", "11:32-12:00")]);
    expect(column.main.map((row) => row.breakBefore)).toEqual([null, null, "без перерыва"]);
  });

  it.each([
    [null, 0, null],
    [1_000, 500, null],
    [0, 299_999, "без перерыва"],
    [0, 300_000, "перерыв 5 мин"],
  ])("break from %j to %j reads %j", (end, start, label) => {
    expect(breakLabel(end, start)).toBe(label);
  });
});

describe("the range", () => {
  const day = (year: number, month: number, date: number) => new Date(year, month - 1, date, 15, 30);
  it.each([
    ["a Wednesday", day(2026, 12, 16), "2026-12-14"],
    ["a Monday", day(2026, 12, 14), "2026-12-14"],
    ["a Sunday belongs to the week before it", day(2026, 12, 20), "2026-12-14"],
    ["across the year's end", day(2027, 1, 2), "2026-12-28"],
  ])("the week of %s starts on Monday", (_, anchor, monday) => {
    expect(eventsPath(rangeOf("week", anchor))).toBe(`/api/calendar/events?start=${monday}&days=7`);
    expect(mondayOf(anchor).getDay()).toBe(1);
  });

  it("asks for one day in the day view", () => {
    expect(eventsPath(rangeOf("day", day(2026, 12, 31)))).toBe("/api/calendar/events?start=2026-12-31&days=1");
  });

  it("moves a Wednesday anchor to the next Monday-to-Sunday week, and by a day in the day view", () => {
    const next = stepAnchor("week", day(2026, 12, 16), 1);
    expect(eventsPath(rangeOf("week", next))).toBe("/api/calendar/events?start=2026-12-21&days=7");
    expect(eventsPath(rangeOf("day", stepAnchor("day", day(2026, 12, 31), 1)))).toBe("/api/calendar/events?start=2027-01-01&days=1");
  });
});
