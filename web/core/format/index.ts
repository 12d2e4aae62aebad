// Shared formats of dates, durations, sizes and the avatar helpers. All dates
// are formatted with the interface's locale.
import { currentLanguage, dateLocale, translate } from "../i18n/language.ts";
import { formatDateWith } from "./dates.ts";

export { formatDateWith };

function parseDate(value: string | null | undefined): Date | null {
  if (!value) return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

export function formatListDate(value: string | null | undefined, now: Date = new Date()): string {
  const date = parseDate(value);
  if (!date) return "";
  const locale = dateLocale();
  if (sameDay(date, now)) return formatDateWith(date, locale, { hour: "2-digit", minute: "2-digit" });
  if (date.getFullYear() === now.getFullYear()) {
    return formatDateWith(date, locale, { day: "numeric", month: "short" });
  }
  return formatDateWith(date, locale, { day: "numeric", month: "short", year: "numeric" });
}

export function formatFullDate(value: string | null | undefined): string {
  const date = parseDate(value);
  if (!date) return "—";
  return formatDateWith(date, dateLocale(), {
    day: "numeric",
    month: "long",
    year: "numeric",
    hour: "2-digit",
    minute: "2-digit",
  });
}

export function formatElapsed(start: string | null | undefined, end?: string | null, now: Date = new Date()): string {
  const from = parseDate(start);
  if (!from) return "";
  const to = parseDate(end) ?? now;
  const seconds = Math.max(0, Math.round((to.getTime() - from.getTime()) / 1000));
  const english = currentLanguage() === "en";
  const [s, min, h] = english ? ["s", "min", "h"] : ["с", "мин", "ч"];
  if (seconds < 60) return `${seconds} ${s}`;
  if (seconds < 3600) return `${Math.floor(seconds / 60)} ${min} ${seconds % 60} ${s}`;
  return `${Math.floor(seconds / 3600)} ${h} ${Math.floor((seconds % 3600) / 60)} ${min}`;
}

const SIZE_UNITS = ["Б", "КБ", "МБ", "ГБ"] as const;

export function formatSize(bytes: number | null | undefined): string {
  if (!bytes) return "";
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const number = unit > 0 && value < 10 ? value.toFixed(1) : String(Math.round(value));
  return `${number} ${translate(SIZE_UNITS[unit])}`;
}

export function initialsOf(name: string | null | undefined, address: string | null | undefined): string {
  const source = name?.trim() || address || "?";
  const parts = source.split(/[\s@._-]+/).filter(Boolean);
  if (parts.length >= 2) return (Array.from(parts[0])[0] + Array.from(parts[1])[0]).toUpperCase();
  return Array.from(source).slice(0, 2).join("").toUpperCase();
}

export function hueOf(text: string): number {
  let value = 0;
  for (let i = 0; i < text.length; i += 1) value = (value * 31 + text.charCodeAt(i)) % 360;
  return value;
}
