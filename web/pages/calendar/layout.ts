// Date ranges, breaks between meetings and the layout of the day plan and the
// week. Pure functions over the events answer; the views only draw the result.
import type { CalendarEvent } from "../../core/api/types.ts";
import { dateLocale, translate } from "../../core/i18n/language.ts";
import { formatDateWith } from "../../core/format/index.ts";

const HOUR_MS = 3_600_000;
/** A gap shorter than this reads "no break". */
const TIGHT_GAP_MS = 300_000;

export type CalendarView = "day" | "week";

/** The end of an event in milliseconds; an event without an end lasts one hour. */
export function eventEndMs(event: { start: string; end: string | null }): number {
  return event.end ? Date.parse(event.end) : Date.parse(event.start) + HOUR_MS;
}

function startOfDay(date: Date): Date {
  const day = new Date(date);
  day.setHours(0, 0, 0, 0);
  return day;
}

function addDays(date: Date, days: number): Date {
  const moved = new Date(date);
  moved.setDate(moved.getDate() + days);
  return moved;
}

/** Local YYYY-MM-DD. */
export function localDate(date: Date): string {
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function sameLocalDay(a: Date, b: Date): boolean {
  return localDate(a) === localDate(b);
}

/** Monday of the week that holds `date` (weekday counted from Sunday = 0). */
export function mondayOf(date: Date): Date {
  return startOfDay(addDays(date, -((date.getDay() + 6) % 7)));
}

export interface DayRange {
  first: Date;
  days: 1 | 7;
}

export function rangeOf(view: CalendarView, anchor: Date): DayRange {
  return view === "day" ? { first: startOfDay(anchor), days: 1 } : { first: mondayOf(anchor), days: 7 };
}

export function eventsPath(range: DayRange): string {
  return `/api/calendar/events?start=${localDate(range.first)}&days=${range.days}`;
}

/** Moves the anchor one step: a day in the day view, a week in the week view. */
export function stepAnchor(view: CalendarView, anchor: Date, direction: -1 | 1): Date {
  return addDays(anchor, direction * (view === "day" ? 1 : 7));
}

/** Events whose start falls on the local day of `day`, in the answer's order. */
export function eventsOfDay<T extends { start: string }>(events: T[], day: Date): T[] {
  const from = startOfDay(day).getTime();
  const to = addDays(startOfDay(day), 1).getTime();
  return events.filter((event) => {
    const start = Date.parse(event.start);
    return start >= from && start < to;
  });
}

/** The words between what ended at `previousEnd` and what starts at `nextStart`; null for none. */
export function breakLabel(previousEnd: number | null, nextStart: number): string | null {
  if (previousEnd === null) return null;
  if (nextStart < previousEnd) return null;
  const gap = nextStart - previousEnd;
  if (gap < TIGHT_GAP_MS) return translate("без перерыва");
  const minutes = Math.round(gap / 60_000);
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  const length = hours === 0 ? `${rest} мин` : rest === 0 ? `${hours} ч` : `${hours} ч ${rest} мин`;
  return `${translate("перерыв")} ${length}`;
}

/** Two-digit hour and minute in the Russian style, whatever the interface language. */
export function clockRu(value: string): string {
  return formatDateWith(new Date(value), "ru-RU", { hour: "2-digit", minute: "2-digit" });
}

function isTruthy(value: unknown): boolean {
  return Boolean(value);
}

export type DayBlock = { kind: "break"; label: string } | { kind: "group"; events: CalendarEvent[]; together: boolean };

export interface DayPlan {
  blocks: DayBlock[];
  optional: CalendarEvent[];
}

/**
 * The plan of one day: main events grouped by equal truthy `overlap`, with the
 * break before each group that has timed events; optional events apart.
 */
export function dayPlan(events: CalendarEvent[]): DayPlan {
  const main = events.filter((event) => !event.optional);
  const optional = events.filter((event) => event.optional);
  const groups: CalendarEvent[][] = [];
  for (const event of main) {
    const last = groups[groups.length - 1];
    if (last && isTruthy(event.overlap) && event.overlap === last[last.length - 1].overlap) last.push(event);
    else groups.push([event]);
  }
  const blocks: DayBlock[] = [];
  let runningEnd: number | null = null;
  for (const group of groups) {
    const timed = group.filter((event) => !event.all_day);
    if (timed.length > 0) {
      const start = Math.min(...timed.map((event) => Date.parse(event.start)));
      const label = breakLabel(runningEnd, start);
      if (label !== null) blocks.push({ kind: "break", label });
      runningEnd = Math.max(runningEnd ?? -Infinity, ...timed.map(eventEndMs));
    }
    blocks.push({ kind: "group", events: group, together: group.length > 1 && isTruthy(group[0].overlap) });
  }
  return { blocks, optional };
}

export interface WeekRow {
  event: CalendarEvent;
  /** The break before this event, for timed events only. */
  breakBefore: string | null;
}

/** One day column of the week: breaks are taken per event, not per group. */
export function weekColumn(events: CalendarEvent[]): { main: WeekRow[]; optional: CalendarEvent[] } {
  let runningEnd: number | null = null;
  const main: WeekRow[] = [];
  for (const event of events.filter((candidate) => !candidate.optional)) {
    if (event.all_day) {
      main.push({ event, breakBefore: null });
      continue;
    }
    main.push({ event, breakBefore: breakLabel(runningEnd, Date.parse(event.start)) });
    runningEnd = Math.max(runningEnd ?? -Infinity, eventEndMs(event));
  }
  return { main, optional: events.filter((event) => event.optional) };
}

export function weekDays(first: Date): Date[] {
  return Array.from({ length: 7 }, (_, index) => addDays(first, index));
}

/** "15 декабря, вторник" in the interface's locale. */
export function dayTitle(day: Date): string {
  const locale = dateLocale();
  const date = formatDateWith(day, locale, { day: "numeric", month: "long" });
  const weekday = formatDateWith(day, locale, { weekday: "long" });
  return `${date}, ${weekday}`;
}

export function weekTitle(first: Date): string {
  const format = (day: Date) => formatDateWith(day, dateLocale(), { day: "numeric", month: "long" });
  return `${format(first)} — ${format(addDays(first, 6))}`;
}
