// Debian's Chromium driven through playwright-core; no browser is downloaded.
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type Browser, type BrowserContext, type BrowserContextOptions, type Page } from "playwright-core";
import { DEMO_KEY, REPO_ROOT } from "./backend.ts";
import { THEME_STORAGE_KEY } from "../core/names.ts";

export const CHROMIUM = process.env.MIROVELA_CHROMIUM ?? "/usr/bin/chromium";
const ARTIFACTS = join(REPO_ROOT, "artifacts", "web");

export const LAUNCH_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export interface Session {
  context: BrowserContext;
  close(): Promise<void>;
}

/** A fresh profile in a temporary folder for every session. */
export async function openSession(options: BrowserContextOptions & { args?: string[] } = {}): Promise<Session> {
  const profile = mkdtempSync(join(tmpdir(), "mirovela-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: LAUNCH_ARGS,
    viewport: { width: 1280, height: 800 },
    locale: "ru-RU",
    ...options,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export const DESKTOP = { viewport: { width: 1280, height: 800 } } satisfies BrowserContextOptions;
export const PHONE = {
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 2,
  isMobile: true,
  hasTouch: true,
  userAgent: "Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Mobile/15E148 Safari/604.1",
} satisfies BrowserContextOptions;

export async function signIn(page: Page, baseUrl: string): Promise<void> {
  await page.goto(`${baseUrl}/login`);
  await page.getByLabel(/Ключ доступа|Access key/).fill(DEMO_KEY);
  await page.getByRole("button", { name: /^(Войти|Sign in)$/ }).click();
  await page.locator(".frame").waitFor();
}

/** Stores a value under a key of the interface's local storage, in the page's origin. */
export async function storeItem(page: Page, key: string, value: string): Promise<void> {
  await page.evaluate(([name, text]) => localStorage.setItem(name, text), [key, value] as const);
}

export function storedItem(page: Page, key: string): Promise<string | null> {
  return page.evaluate((name) => localStorage.getItem(name), key);
}

/** Stores the look and reloads into it; `ready` is what shows the page drawn again. */
export async function reloadInTheme(page: Page, theme: "dark" | "light", ready = ".frame"): Promise<void> {
  await storeItem(page, THEME_STORAGE_KEY, theme);
  await page.reload();
  await page.locator(ready).waitFor();
}

export async function screenshot(page: Page, name: string): Promise<void> {
  mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: join(ARTIFACTS, `${name}.png`) });
}

export type { Browser, Page };
