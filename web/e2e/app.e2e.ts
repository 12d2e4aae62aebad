import { afterAll, beforeAll, beforeEach, describe, expect, inject, it } from "vitest";
import { DESKTOP, openSession, PHONE, reloadInTheme, screenshot, signIn, storedItem, storeItem, type Session } from "./browser.ts";
import { backendRequest, DEMO_KEY, resetBackend } from "./backend.ts";
import { ACCESS_KEY_STORAGE_KEY, DESKTOP_CLASS, SERVER_ADDRESS_KEY } from "../core/names.ts";

const baseUrl = inject("baseUrl");

describe("sign-in", () => {
  let session: Session;
  beforeAll(async () => {
    session = await openSession(DESKTOP);
  });
  afterAll(() => session.close());
  beforeEach(() => resetBackend(baseUrl));

  it("sends a visitor without a key to /login, refuses a wrong key and accepts the demo key", async () => {
    const page = await session.context.newPage();
    await page.goto(`${baseUrl}/board`);
    await page.waitForURL(`${baseUrl}/login`);
    await expect.poll(() => page.title()).toBe("Mirovela");
    await page.getByLabel("Ключ доступа").fill("not-the-key");
    await page.getByRole("button", { name: "Войти" }).click();
    await page.getByText("Неверный ключ доступа").waitFor();
    expect(page.url()).toBe(`${baseUrl}/login`);
    await page.getByLabel("Ключ доступа").fill(DEMO_KEY);
    await page.getByRole("button", { name: "Войти" }).click();
    await page.locator(".sidebar").waitFor();
    expect(new URL(page.url()).pathname).toBe("/");
    expect(await storedItem(page, ACCESS_KEY_STORAGE_KEY)).toBe(DEMO_KEY);
    await page.close();
  });

  it("signs out back to /login, and a key refused later by the server ends the sign-in", async () => {
    const page = await session.context.newPage();
    await signIn(page, baseUrl);
    await page.locator(".sidebar").getByTitle("Выйти").click();
    await page.waitForURL(`${baseUrl}/login`);
    expect(await storedItem(page, ACCESS_KEY_STORAGE_KEY)).toBeNull();
    await storeItem(page, ACCESS_KEY_STORAGE_KEY, "stale-key");
    await page.goto(`${baseUrl}/`);
    await page.waitForURL(`${baseUrl}/login`);
    expect(await storedItem(page, ACCESS_KEY_STORAGE_KEY)).toBeNull();
    await page.close();
  });
});

describe("frame", () => {
  for (const [size, options] of [
    ["desktop", DESKTOP],
    ["phone", PHONE],
  ] as const) {
    it(`draws the ${size} frame in both looks`, async () => {
      await resetBackend(baseUrl);
      const session = await openSession(options);
      try {
        const page = await session.context.newPage();
        await signIn(page, baseUrl);
        if (size === "desktop") {
          await page.locator(".sidebar").getByText("Сдать отчёт по движению учащихся").waitFor();
          await expect.poll(() => page.locator(".sidebar .badge").textContent()).toMatch(/^\d+$/);
          expect(await page.locator(".tabbar").isVisible()).toBe(false);
          const labels = await page.locator(".sidebar .menu-item .menu-label").allTextContents();
          expect(labels).toEqual(["Сводка", "Чат", "Почта", "Поиск по почте", "Обращения", "Задачки", "Календарь", "Операции", "Настройки"]);
        } else {
          expect(await page.locator(".sidebar").isVisible()).toBe(false);
          const tabs = await page.locator(".tabbar .tab-label").allTextContents();
          expect(tabs).toEqual(["Сводка", "Почта", "Календарь", "Задачки", "Ещё"]);
          await page.locator(".tabbar .tab-dot").waitFor();
          const widths = await page.locator(".tabbar > *").evaluateAll((tabs) => tabs.map((tab) => Math.round(tab.getBoundingClientRect().width)));
          expect(new Set(widths).size).toBe(1);
        }
        // A running job shows within one poll (4 s): a card in the sidebar, the strip on a phone.
        await backendRequest(baseUrl, "/api/jobs/imap_sync/start", { method: "POST" });
        const running = size === "desktop" ? page.locator(".sidebar .job-card") : page.locator(".job-strip");
        await running.getByText("Синхронизация почты").waitFor({ timeout: 10_000 });
        for (const theme of ["dark", "light"] as const) {
          await reloadInTheme(page, theme);
          expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
          await page.waitForTimeout(300);
          await screenshot(page, `frame-${size}-${theme}`);
        }
        if (size === "phone") {
          await page.getByRole("button", { name: "Ещё" }).click();
          const sheet = page.getByRole("dialog", { name: "Ещё" });
          await sheet.waitFor();
          expect(await sheet.locator(".menu-item").allTextContents()).toEqual(["Чат", "Поиск по почте", "Обращения", "Операции", "Настройки"]);
          await screenshot(page, "frame-phone-sheet");
          await sheet.getByRole("link", { name: "Настройки" }).click();
          await page.waitForURL(`${baseUrl}/settings`);
          expect(await sheet.isVisible()).toBe(false);
        }
      } finally {
        await session.close();
      }
    });
  }

  it("switches language and theme on every page without a reload", async () => {
    await resetBackend(baseUrl);
    const session = await openSession(DESKTOP);
    try {
      const page = await session.context.newPage();
      await signIn(page, baseUrl);
      await page.evaluate(() => {
        (window as unknown as { loadMarker: string }).loadMarker = "same-page";
      });
      await page.locator(".sidebar").getByRole("link", { name: "Почта" }).click();
      await page.locator(".sidebar").getByRole("button", { name: "EN" }).click();
      await page
        .locator('.sidebar a[href="/mail"] .menu-label')
        .filter({ hasText: /^Mail$/ })
        .waitFor();
      expect(await page.evaluate(() => document.documentElement.lang)).toBe("en");
      expect(await page.locator(".sidebar .menu-label").first().textContent()).toBe("Overview");
      expect(await page.getByRole("button", { name: "Ask Mirovela" }).isVisible()).toBe(true);
      await page.locator(".sidebar").getByRole("button", { name: "Light" }).click();
      expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("light");
      expect(await page.evaluate(() => document.querySelector('meta[name="theme-color"]')?.getAttribute("content"))).toBe("#f6f3ec");
      await page.locator(".sidebar").getByRole("link", { name: "Tasks" }).click();
      await page.locator(".sidebar").getByRole("button", { name: "RU" }).click();
      await page
        .locator('.sidebar a[href="/board"] .menu-label')
        .filter({ hasText: /^Задачки$/ })
        .waitFor();
      await page.locator(".sidebar").getByRole("button", { name: "Тёмная тема" }).click();
      expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
      expect(await page.evaluate(() => document.documentElement.lang)).toBe("ru");
      expect(await page.evaluate(() => (window as unknown as { loadMarker?: string }).loadMarker)).toBe("same-page");
      await page.reload();
      await page.locator(".frame").waitFor();
      expect(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dataset.theme])).toEqual(["ru", "dark"]);
    } finally {
      await session.close();
    }
  });

  it("shows the crash screen for a page that throws while the frame stays usable", async () => {
    await resetBackend(baseUrl);
    // Requests answered by the service worker would bypass the page's interception.
    const session = await openSession({ ...DESKTOP, serviceWorkers: "block" });
    try {
      const page = await session.context.newPage();
      await page.route(/\/assets\/JobsPage-[^/]+\.js$/, (route) =>
        route.fulfill({
          contentType: "text/javascript",
          body: 'export default function JobsPage() { throw new Error("Проверка сбоя страницы"); }',
        }),
      );
      await signIn(page, baseUrl);
      const errors: string[] = [];
      page.on("console", (message) => {
        if (message.type() === "error") errors.push(message.text());
      });
      await page.locator(".sidebar").getByRole("link", { name: "Операции" }).click();
      await page.getByRole("heading", { name: "Страница не открылась" }).waitFor();
      await page.getByText("Проверка сбоя страницы").waitFor();
      expect(errors.some((text) => text.startsWith("Ошибка отрисовки:"))).toBe(true);
      await screenshot(page, "crash-screen");
      await page.locator(".sidebar").getByRole("link", { name: "Почта" }).click();
      await page.waitForURL(`${baseUrl}/mail`);
      // The next page loads on demand; the crash screen goes once the route has changed.
      await page.getByRole("heading", { name: "Страница не открылась" }).waitFor({ state: "detached" });
      await page.locator(".sidebar").getByRole("button", { name: "EN" }).click();
      await page
        .locator('.sidebar a[href="/mail"] .menu-label')
        .filter({ hasText: /^Mail$/ })
        .waitFor();
    } finally {
      await session.close();
    }
  });
});

describe("inside the shell (fake bridge)", () => {
  const fakeBridge = () => {
    const calls: unknown[] = [];
    (window as unknown as { __shellCalls: unknown[] }).__shellCalls = calls;
    (window as unknown as { __MIROVELA__: unknown }).__MIROVELA__ = {
      invoke: async (name: string, args?: unknown) => {
        calls.push([name, args]);
        return null;
      },
      listen: () => () => {},
    };
    // The shell's notification facility puts its own Notifications API object on the page.
    const ShellNotification = function () {} as unknown as typeof Notification;
    Object.defineProperty(ShellNotification, "permission", { value: "granted" });
    Object.defineProperty(window, "Notification", { value: ShellNotification, configurable: true });
  };

  it("adds is-desktop and a title bar whose back and forward buttons move through history", async () => {
    await resetBackend(baseUrl);
    const session = await openSession(DESKTOP);
    try {
      await session.context.addInitScript(fakeBridge);
      const page = await session.context.newPage();
      // Inside the desktop shell the default server is http://127.0.0.1:8000; point it at this backend.
      await page.goto(`${baseUrl}/login`);
      await storeItem(page, SERVER_ADDRESS_KEY, baseUrl);
      await signIn(page, baseUrl);
      expect(await page.evaluate((name) => document.documentElement.classList.contains(name), DESKTOP_CLASS)).toBe(true);
      const titleBar = page.locator(".titlebar");
      expect(await titleBar.boundingBox()).toMatchObject({ y: 0, height: 52 });
      expect(await titleBar.locator(".titlebar-title").textContent()).toBe("");
      await page.locator(".sidebar").getByRole("link", { name: "Почта" }).click();
      await expect.poll(() => titleBar.locator(".titlebar-title").textContent()).toBe("Почта");
      // A wide window opens the first letter by itself, in place of the bare list's entry:
      // wait for that, as a person would, so the history holds the address that stays.
      await page.waitForURL(/\/mail\/[^/]+$/);
      const mailAddress = page.url();
      await page.locator(".sidebar").getByRole("link", { name: "Чат" }).click();
      await expect.poll(() => titleBar.locator(".titlebar-title").textContent()).toBe("Чат");
      const back = titleBar.getByRole("button", { name: "Назад" });
      expect(await back.boundingBox()).toMatchObject({ x: 82, width: 30, height: 30 });
      await back.click();
      await page.waitForURL(mailAddress);
      await titleBar.getByRole("button", { name: "Вперёд" }).click();
      await page.waitForURL(`${baseUrl}/chat`);
      expect(await page.evaluate(() => navigator.serviceWorker.getRegistrations().then((list) => list.length))).toBe(0);
      await screenshot(page, "frame-desktop-shell");
      // Reminders that are due are announced through the shell's notification facility.
      const calls = await page.evaluate(() => (window as unknown as { __shellCalls: unknown[] }).__shellCalls);
      expect(calls).toContainEqual(["notification:show", { options: { title: "Напоминание", body: "Сдать отчёт по движению учащихся" } }]);
    } finally {
      await session.close();
    }
  });

  it("on a phone sends requests relative to the page and keeps the tab bar", async () => {
    await resetBackend(baseUrl);
    const session = await openSession(PHONE);
    try {
      await session.context.addInitScript(fakeBridge);
      const page = await session.context.newPage();
      const requested: string[] = [];
      page.on("request", (request) => {
        if (request.url().includes("/api/")) requested.push(request.url());
      });
      await signIn(page, baseUrl);
      expect(await page.evaluate(() => document.documentElement.classList.contains("is-desktop"))).toBe(false);
      expect(await page.locator(".titlebar").isVisible()).toBe(false);
      expect(requested.length).toBeGreaterThan(0);
      expect(requested.every((url) => url.startsWith(`${baseUrl}/api/`))).toBe(true);
      expect(await page.locator(".tabbar").isVisible()).toBe(true);
    } finally {
      await session.close();
    }
  });
});
