// Language state, lookup, locale and plural rules. The interface is written in
// Russian; English mode looks texts up in ENGLISH_TABLE.
import { ENGLISH_TABLE } from "./englishTable.ts";

export type Language = "ru" | "en";

export const LANGUAGE_STORAGE_KEY = "kestrova_lang";
export const LANGUAGE_EVENT = "kestrova:lang";

function storedChoice(): Language | null {
  try {
    const value = localStorage.getItem(LANGUAGE_STORAGE_KEY);
    return value === "ru" || value === "en" ? value : null;
  } catch {
    return null;
  }
}

/** Read afresh on every call: the stored choice, else the browser language. */
export function currentLanguage(): Language {
  const stored = storedChoice();
  if (stored) return stored;
  const browser = (typeof navigator !== "undefined" ? navigator.language : "") ?? "";
  return browser.toLowerCase().startsWith("ru") ? "ru" : "en";
}

export function applyDocumentLanguage(): void {
  document.documentElement.setAttribute("lang", currentLanguage());
}

export function setLanguage(language: Language): void {
  try {
    localStorage.setItem(LANGUAGE_STORAGE_KEY, language);
  } catch {
    // Storage can be unavailable (private mode); the switch still applies to this page.
  }
  document.documentElement.setAttribute("lang", language);
  window.dispatchEvent(new Event(LANGUAGE_EVENT));
}

export function translate(text: string): string {
  if (currentLanguage() !== "en") return text;
  return ENGLISH_TABLE.get(text) ?? text;
}

export function dateLocale(): "en-US" | "ru-RU" {
  return currentLanguage() === "en" ? "en-US" : "ru-RU";
}

export function pluralRu(count: number, one: string, few: string, many: string): string {
  const n = Math.abs(count) % 100;
  if (n >= 11 && n <= 14) return many;
  switch (n % 10) {
    case 1:
      return one;
    case 2:
    case 3:
    case 4:
      return few;
    default:
      return many;
  }
}

export function countWithNoun(count: number, one: string, few: string, many: string): string {
  const number = count.toLocaleString(dateLocale());
  if (currentLanguage() === "en") return `${number} ${translate(count === 1 ? one : many)}`;
  return `${number} ${pluralRu(count, one, few, many)}`;
}
