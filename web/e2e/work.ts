// Helpers of the work screens' browser tests: the stand-in's own answers,
// the look switch, and the accessibility check.
import { DEMO_KEY } from "./backend.ts";
import type { Page } from "./browser.ts";
import { THEME_STORAGE_KEY } from "../core/names.ts";

export async function backendCall<T>(baseUrl: string, path: string, init: RequestInit = {}): Promise<T> {
  const answer = await fetch(baseUrl + path, {
    ...init,
    headers: { Authorization: `Bearer ${DEMO_KEY}`, "Content-Type": "application/json" },
  });
  if (!answer.ok) throw new Error(`${path}: ${answer.status}`);
  return (answer.status === 204 ? undefined : await answer.json()) as T;
}

export const setReachable = (baseUrl: string, reachable: boolean) =>
  backendCall(baseUrl, "/api/__test/state", { method: "POST", body: JSON.stringify({ offline: !reachable }) });

export const changesReceived = (baseUrl: string) => backendCall<string[]>(baseUrl, "/api/__test/changes");

/** Switches the look the way the theme switch does, without a reload. */
export async function switchTheme(page: Page, theme: "dark" | "light"): Promise<void> {
  await page.evaluate(
    ([key, value]) => {
      localStorage.setItem(key, value);
      document.documentElement.dataset.theme = value;
    },
    [THEME_STORAGE_KEY, theme] as const,
  );
  // Colours change through short transitions: check and photograph the settled look.
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((animation) => animation instanceof CSSTransition)
        .map((animation) => animation.finished),
    ),
  );
}

export { expectAccessible } from "./accessibility.ts";

/** Local YYYY-MM-DDTHH:MM, as a date-and-time field takes it. */
export function localInput(date: Date): string {
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}
