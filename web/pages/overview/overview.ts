// What the overview keeps of today's events, and which one is running now.
import type { DashboardEvent } from "../../core/api/types.ts";
import { eventEndMs } from "../calendar/layout.ts";

export const OVERVIEW_REFRESH_MS = 120_000;
export const DEFAULT_MAIL_DAYS = 14;

/** An all-day event always; a timed one until its end (start plus an hour without one). */
export function relevantEvents(events: DashboardEvent[], now: number): DashboardEvent[] {
  return events.filter((event) => event.all_day || eventEndMs(event) >= now);
}

export function isRunningNow(event: DashboardEvent, now: number): boolean {
  return !event.all_day && Date.parse(event.start) <= now && now < eventEndMs(event);
}

export function eventKey(event: { uid: string | null; start: string }): string {
  return `${event.uid ?? ""}${event.start}`;
}
