import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../i18n/language.ts";
import { formatElapsed, formatFullDate, formatListDate, formatSize, hueOf, initialsOf } from "./index.ts";

describe("formatSize", () => {
  it.each([
    [0, "ru", ""],
    [null, "ru", ""],
    [1023, "en", "1023 B"],
    [1536, "en", "1.5 KB"],
    [1536, "ru", "1.5 КБ"],
    [10_240, "en", "10 KB"],
    [5 * 1024 * 1024 + 200_000, "en", "5.2 MB"],
    [3 * 1024 ** 4, "en", "3072 GB"],
  ] as const)("formats %s bytes in %s as %j", (bytes, language, expected) => {
    setLanguage(language);
    expect(formatSize(bytes)).toBe(expected);
  });
});

describe("formatElapsed", () => {
  const start = "2026-03-10T10:00:00Z";
  const after = (seconds: number) => new Date(Date.parse(start) + seconds * 1000).toISOString();

  it.each([
    ["ru", 3725, "1 ч 2 мин"],
    ["en", 59, "59 s"],
    ["ru", 59.6, "1 мин 0 с"],
    ["en", 125, "2 min 5 s"],
    ["ru", -30, "0 с"],
  ] as const)("in %s mode %s seconds read %j", (language, seconds, expected) => {
    setLanguage(language);
    expect(formatElapsed(start, after(seconds))).toBe(expected);
  });

  it("is empty without a start and counts to now without an end", () => {
    expect(formatElapsed("")).toBe("");
    expect(formatElapsed(start, null, new Date(after(42)))).toBe("42 с");
  });
});

describe("dates", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 5, 15, 18, 0));
  });
  afterEach(() => vi.useRealTimers());

  it("shows the time today, day and month this year, and the year otherwise", () => {
    const now = new Date();
    const today = new Date(2026, 5, 15, 9, 5).toISOString();
    const thisYear = new Date(2026, 1, 3, 9, 5).toISOString();
    const lastYear = new Date(2024, 11, 31, 9, 5).toISOString();
    expect(formatListDate(today, now)).toBe("09:05");
    expect(formatListDate(thisYear, now)).toBe("3 февр.");
    expect(formatListDate(lastYear, now)).toMatch(/^31 дек\. 2024/);
    expect(formatListDate("", now)).toBe("");
    setLanguage("en");
    expect(formatListDate(thisYear, now)).toBe("Feb 3");
  });

  it("gives the full date or a dash", () => {
    expect(formatFullDate(null)).toBe("—");
    expect(formatFullDate(new Date(2026, 2, 8, 14, 30).toISOString())).toMatch(/^8 марта 2026 г\.?,? (в )?14:30$/);
  });
});

describe("avatar helpers", () => {
  it.each([
    ["", "mail.robot", "MR"],
    ["Секретарь", "", "СЕ"],
    ["  Анна   Белова ", "a@b.c", "АБ"],
    [null, "ivan_petrov@mail.ru", "IP"],
    [null, null, "?"],
    ["x", null, "X"],
  ])("initialsOf(%j, %j) is %j", (name, address, expected) => {
    expect(initialsOf(name, address)).toBe(expected);
  });

  it("hashes UTF-16 code units into 0..359", () => {
    expect(hueOf("")).toBe(0);
    expect(hueOf("a")).toBe(97);
    expect(hueOf("ab")).toBe((97 * 31 + 98) % 360);
    expect(hueOf("ivan@mail.ru")).toBeLessThan(360);
  });
});
