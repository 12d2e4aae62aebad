// The sign-in page on a phone, and new-mail notices observed through
// Chromium's own Notifications API.
import { afterEach, describe, expect, inject, it } from "vitest";
import { deliverLetter, resetBackend } from "./backend.ts";
import { DESKTOP, openSession, PHONE, screenshot, signIn, storedItem, type Session } from "./browser.ts";
import { MAIL_WATERMARK_KEY } from "../core/names.ts";

const baseUrl = inject("baseUrl");
let session: Session | undefined;
afterEach(async () => {
  await session?.close();
  session = undefined;
});

describe("sign-in page on a phone", () => {
  it("puts the server address first with its hint, and warns about an address of the phone itself", async () => {
    session = await openSession(PHONE);
    const page = await session.context.newPage();
    await page.goto(`${baseUrl}/login`);
    const address = page.getByLabel("Адрес сервера");
    await address.waitFor();
    expect(await address.getAttribute("placeholder")).toBe("http://192.168.1.10");
    await page.getByText("Адрес получен из QR. Порт 8000 нужен: Mirovela подключится к нему через встроенную частную сеть.").waitFor();
    await page.getByText("Ничего не уходит наружу · ИИ работает на вашем Маке").waitFor();
    const order = await page.locator(".login-form > *").evaluateAll((nodes) => nodes.map((node) => node.className));
    expect(order.slice(0, 3)).toEqual(["login-address", "input", "btn btn-primary"]);
    const card = await page.locator(".login-card").boundingBox();
    expect(card!.width).toBeLessThanOrEqual(360);
    expect(await page.locator(".login-mark .logo-tile").evaluate((tile) => [tile.clientWidth, getComputedStyle(tile).borderRadius])).toEqual([52, "15px"]);
    await screenshot(page, "sign-in-phone");
    await address.fill("http://localhost:8000");
    const warning = page.locator(".login-hint-warn");
    await warning.getByText("Этот адрес ведёт в сам телефон. Нужен адрес компьютера в сети — например 192.168.1.10.").waitFor();
    expect(await warning.evaluate((hint) => getComputedStyle(hint).color)).not.toBe(
      await page.locator(".login-sub").evaluate((line) => getComputedStyle(line).color),
    );
  });
});

describe("new-mail notices", () => {
  it("sets the watermark on the first round and announces a letter that arrives later", async () => {
    await resetBackend(baseUrl);
    session = await openSession(DESKTOP);
    await session.context.grantPermissions(["notifications"], { origin: baseUrl });
    const page = await session.context.newPage();
    await page.addInitScript(() => {
      const shown: [string, string | undefined][] = [];
      (window as unknown as { shownNotices: typeof shown }).shownNotices = shown;
      const BrowserNotification = window.Notification;
      window.Notification = class extends BrowserNotification {
        constructor(title: string, options?: NotificationOptions) {
          super(title, options);
          shown.push([title, options?.body]);
        }
      };
      // The window counts as in the background, as when the user is elsewhere.
      document.hasFocus = () => false;
    });
    await signIn(page, baseUrl);
    await expect.poll(() => storedItem(page, MAIL_WATERMARK_KEY)).not.toBeNull();
    const mailNotices = () =>
      page.evaluate(() =>
        (window as unknown as { shownNotices: [string, string | undefined][] }).shownNotices.filter(([title]) => !/Задач|Встреча|Напоминание/.test(title)),
      );
    expect(await mailNotices()).toEqual([]);

    await deliverLetter(baseUrl, { from_name: "Ольга Петрова", subject: "Отчёт за неделю" });
    await page.evaluate(() => window.dispatchEvent(new Event("mirovela:background-poll")));
    await expect.poll(mailNotices).toEqual([["Ольга Петрова", "Отчёт за неделю"]]);
  });
});
