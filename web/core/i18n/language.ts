// Language state, lookup, locale and plural rules. The interface is written in
// Russian; English mode looks texts up in ENGLISH_TABLE, which is loaded only
// when English is on (before the first English render and before a switch to
// English is announced), so Russian users never download it.
import { LANGUAGE_EVENT, LANGUAGE_STORAGE_KEY } from "../names.ts";

export type Language = "ru" | "en";

function storedChoice(): Language | null {
  try {
    const value = localStorage.getItem(LANGUAGE_STORAGE_KEY);
    return value === "ru" || value === "en" ? value : null;
  } catch {
    return null;
  }
}

/** Read afresh on every call: the stored choice, else the browser language. */
let englishTable: ReadonlyMap<string, string> | null = null;
let englishTableLoad: Promise<void> | null = null;

/** Loads the English table once; `translate` uses it from then on. */
export function loadEnglishTable(): Promise<void> {
  englishTableLoad ??= import("./englishTable.ts").then((module) => {
    englishTable = module.ENGLISH_TABLE;
  });
  return englishTableLoad;
}

/** Resolves once the texts of the current language can be looked up. */
export function languageReady(): Promise<void> {
  return currentLanguage() === "en" ? loadEnglishTable() : Promise.resolve();
}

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
  const announce = () => window.dispatchEvent(new Event(LANGUAGE_EVENT));
  // Subscribers redraw once the texts are there; a table that cannot be loaded
  // leaves them in Russian.
  if (language === "en" && !englishTable) void loadEnglishTable().then(announce, announce);
  else announce();
}

export function translate(text: string): string {
  if (currentLanguage() !== "en") return text;
  return englishTable?.get(text) ?? text;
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
