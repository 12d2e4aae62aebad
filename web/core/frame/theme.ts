// Colour theme: the stored preference ("kestrova_theme"), the effective look on
// the root element's data-theme, and the browser's theme-color.
import { useSyncExternalStore } from "react";
import { THEME_ATTRIBUTE, THEME_PREFERENCE_EVENT, THEME_STORAGE_KEY } from "../names.ts";

export type ThemePreference = "light" | "dark" | "system";
export type EffectiveTheme = "light" | "dark";

const THEME_COLORS: Record<EffectiveTheme, string> = { light: "#f6f3ec", dark: "#0d0c0a" };

export function storedThemePreference(): ThemePreference {
  try {
    const value = localStorage.getItem(THEME_STORAGE_KEY);
    return value === "light" || value === "dark" ? value : "system";
  } catch {
    return "system";
  }
}

function systemPrefersLight(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-color-scheme: light)").matches;
}

function effectiveThemeOf(preference: ThemePreference): EffectiveTheme {
  if (preference === "system") return systemPrefersLight() ? "light" : "dark";
  return preference;
}

export function applyTheme(preference: ThemePreference = storedThemePreference()): void {
  const theme = effectiveThemeOf(preference);
  document.documentElement.setAttribute(THEME_ATTRIBUTE, theme);
  document.querySelector('meta[name="theme-color"]')?.setAttribute("content", THEME_COLORS[theme]);
}

export function setThemePreference(preference: ThemePreference): void {
  try {
    localStorage.setItem(THEME_STORAGE_KEY, preference);
  } catch {
    // Applied for this page even when it cannot be stored.
  }
  applyTheme(preference);
  window.dispatchEvent(new Event(THEME_PREFERENCE_EVENT));
}

/** Re-applies the look when the system's scheme changes while the preference is "system". */
export function followSystemTheme(): () => void {
  if (typeof window.matchMedia !== "function") return () => {};
  const query = window.matchMedia("(prefers-color-scheme: light)");
  const onChange = () => {
    if (storedThemePreference() === "system") applyTheme("system");
  };
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}

export function useThemePreference(): ThemePreference {
  return useSyncExternalStore(
    (onChange) => {
      window.addEventListener(THEME_PREFERENCE_EVENT, onChange);
      return () => window.removeEventListener(THEME_PREFERENCE_EVENT, onChange);
    },
    storedThemePreference,
    storedThemePreference,
  );
}
