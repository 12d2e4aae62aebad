// Helpers of the work screens' browser tests: the look switch, the
// accessibility check and date fields.
import type { Page } from "./browser.ts";
import { THEME_STORAGE_KEY } from "../core/names.ts";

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
