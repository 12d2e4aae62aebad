// The two records of agenda notices already dealt with: those the page showed
// and those handed to a phone shell. Each maps a notice key to its moment.
import {} from "../names.ts";
const KEEP_DAYS_MS = 370 * 24 * 60 * 60_000;
const KEEP_ENTRIES = 1000;

export type NoticeRecord = Record<string, number>;

export function readRecord(storageKey: string): NoticeRecord {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(storageKey) ?? "{}");
    return typeof parsed === "object" && parsed !== null && !Array.isArray(parsed) ? (parsed as NoticeRecord) : {};
  } catch {
    return {};
  }
}

/** Adds entries, dropping broken and year-old ones and all but the 1000 latest. */
export function addToRecord(storageKey: string, entries: NoticeRecord, now: number = Date.now()): void {
  const kept = Object.entries(readRecord(storageKey)).filter(([, at]) => typeof at === "number" && Number.isFinite(at) && at >= now - KEEP_DAYS_MS);
  const merged = new Map<string, number>(kept);
  for (const [key, at] of Object.entries(entries)) merged.set(key, at);
  const latest = [...merged].sort((a, b) => b[1] - a[1]).slice(0, KEEP_ENTRIES);
  try {
    localStorage.setItem(storageKey, JSON.stringify(Object.fromEntries(latest)));
  } catch {
    // Without storage the notices may be shown again next time.
  }
}
