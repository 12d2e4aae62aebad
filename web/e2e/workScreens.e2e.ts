// The work screens against the stand-in backend: chat (page, ask window, mail
// search), dictation with Chromium's fake microphone, requests and operations.
import { afterAll, beforeAll, beforeEach, describe, expect, inject, it } from "vitest";
import { expectAccessible } from "./accessibility.ts";
import type { ChatSession, ChatSessionWithMessages } from "../core/api/types.ts";
import { backendCall, changesReceived, chatBehaviour, resetBackend } from "./backend.ts";
import { DESKTOP, LAUNCH_ARGS, openSession, reloadInTheme, screenshot, signIn, type Page, type Session } from "./browser.ts";

const baseUrl = inject("baseUrl");

/** Screenshots and axe in both looks, at desktop and phone widths; `ready` waits for the page's content. */
async function lookAt(page: Page, name: string, ready: () => Promise<void>): Promise<void> {
  for (const theme of ["dark", "light"] as const) {
    await reloadInTheme(page, theme);
    for (const [width, height, size] of [
      [1280, 800, "desktop"],
      [390, 844, "phone"],
    ] as const) {
      await page.setViewportSize({ width, height });
      await ready();
      await page.waitForTimeout(250);
      await screenshot(page, `${name}-${size}-${theme}`);
      if (size === "desktop") await expectAccessible(page, `${name} ${theme}`);
    }
  }
  await page.setViewportSize(DESKTOP.viewport);
  await reloadInTheme(page, "dark");
}

let session: Session;
let page: Page;

beforeAll(async () => {
  session = await openSession({
    ...DESKTOP,
    args: [...LAUNCH_ARGS, "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream", "--autoplay-policy=no-user-gesture-required"],
    permissions: ["microphone"],
  });
  page = await session.context.newPage();
  await resetBackend(baseUrl);
  await signIn(page, baseUrl);
});
afterAll(() => session.close());
beforeEach(async () => {
  await resetBackend(baseUrl);
  await page.goto(`${baseUrl}/`);
  await page.locator(".frame").waitFor();
});

describe("chat", () => {
  it("streams an answer piece by piece with tool statuses, renders it and hands the draft to a new letter", async () => {
    await chatBehaviour(baseUrl, { piece_ms: 120 });
    await page.goto(`${baseUrl}/chat`);
    await page.getByRole("button", { name: "Новый чат" }).first().click();
    const input = page.getByRole("textbox", { name: "Спроси что-нибудь…" });
    await expect.poll(() => input.evaluate((element) => element === document.activeElement)).toBe(true);
    await input.fill("Напиши черновик ответа Орлову");
    await input.press("Enter");
    const answer = page.locator(".message-assistant").last();
    await answer.getByText("Смотрю календарь…").waitFor();
    await answer.locator(".caret").waitFor();
    const partial = (await answer.locator(".markdown").textContent({ timeout: 5000 })) ?? "";
    await answer.locator(".draft-card").waitFor({ timeout: 15_000 });
    await answer.locator(".download-answer").waitFor();
    const full = (await answer.locator(".markdown").textContent()) ?? "";
    expect(full.length).toBeGreaterThan(partial.length);
    expect(await answer.locator(".caret").count()).toBe(0);
    expect(await answer.locator("table th").allTextContents()).toEqual(["Время", "Встреча", "Где"]);
    expect(await answer.locator("pre code").textContent()).toContain("for meeting in today:");
    expect(await answer.locator(".footnotes").count()).toBe(1);
    expect(await answer.locator('input[type="checkbox"]').count()).toBe(2);
    expect(await answer.locator("del").count()).toBe(1);
    expect(await answer.locator(".draft-card").textContent()).toContain("Черновик письма · d.orlov@mail.ru");

    await lookAt(page, "chat", async () => {
      if ((await page.locator(".message-assistant").count()) === 0) {
        await page.locator(".session-open").first().click();
      }
      await page.locator(".message-assistant .draft-card").waitFor();
    });

    await page.locator(".session-open").first().click();
    await page.locator(".draft-card").getByRole("button", { name: "Открыть в почте" }).click();
    await page.waitForURL(`${baseUrl}/mail/new`);
    const handed = await page.evaluate(() => (history.state as { usr?: { draft?: Record<string, string> } } | null)?.usr?.draft);
    expect(handed).toMatchObject({ to: "d.orlov@mail.ru", subject: "Re: Перевод сына в 7 «Б»" });
    expect(handed?.body).toContain("Дмитрий, добрый день!");
  }, 150_000);

  it("sends two attached files as a multipart form with the stand-in content", async () => {
    await page.goto(`${baseUrl}/chat`);
    await page.getByRole("button", { name: "Новый чат" }).first().click();
    await page.locator('input[type="file"]').setInputFiles([
      { name: "план.csv", mimeType: "text/csv", buffer: Buffer.from("урок,класс\n1,9А\n") },
      { name: "фото.png", mimeType: "image/png", buffer: Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]) },
    ]);
    await page.getByRole("button", { name: "Убрать файл фото.png" }).waitFor();
    expect(await page.locator(".composer-files .file-chip").count()).toBe(2);
    await page.getByRole("button", { name: "Отправить" }).click();
    await page.locator(".message-assistant .download-answer").waitFor({ timeout: 15_000 });
    expect(await page.locator(".message-user .file-chip").allTextContents()).toEqual([
      expect.stringContaining("план.csv"),
      expect.stringContaining("фото.png"),
    ]);

    const [latest] = await backendCall<ChatSession[]>(baseUrl, "/api/chat/sessions?mode=chat");
    const stored = await backendCall<ChatSessionWithMessages>(baseUrl, `/api/chat/sessions/${latest.id}`);
    expect(stored.messages[0].content).toBe("Посмотри приложенные файлы.");
    expect(stored.messages[0].attachments).toEqual([
      { name: "план.csv", content_type: "text/csv", size: Buffer.byteLength("урок,класс\n1,9А\n"), kind: "text" },
      { name: "фото.png", content_type: "image/png", size: 8, kind: "image" },
    ]);
  });

  it("opens the compact chat from the ask button, in a fresh session, and answers a suggestion", async () => {
    const before = await backendCall<ChatSession[]>(baseUrl, "/api/chat/sessions?mode=chat");
    await page.getByRole("button", { name: "Попроси Mirovela" }).click();
    const window = page.getByRole("dialog", { name: "Попроси Mirovela" });
    await window.locator(".chat-view.compact").waitFor();
    expect(await window.locator(".chat-sessions").count()).toBe(0);
    expect(await window.locator(".chat-header").count()).toBe(0);
    await window.getByRole("button", { name: "Что у меня сегодня?" }).click();
    await window.locator(".message-assistant .download-answer").waitFor({ timeout: 15_000 });
    expect(await window.locator(".message-user").textContent()).toContain("Что у меня сегодня?");
    const after = await backendCall<ChatSession[]>(baseUrl, "/api/chat/sessions?mode=chat");
    expect(after).toHaveLength(before.length + 1);
    await expectAccessible(page, "ask window");
    await screenshot(page, "ask-window-desktop-dark");
  });

  it("dictates with the fake microphone and sends the recognised text", async () => {
    await page.goto(`${baseUrl}/chat`);
    await page.getByRole("button", { name: "Новый чат" }).first().click();
    await page.getByRole("textbox", { name: "Спроси что-нибудь…" }).fill("Скажи,");
    await page.getByRole("button", { name: "Надиктовать сообщение" }).click();
    const stop = page.getByRole("button", { name: "Остановить и распознать" });
    await stop.waitFor();
    await page.locator(".dictation-timer").waitFor();
    await screenshot(page, "chat-dictation-desktop-dark");
    await stop.click();
    await page.locator(".message-user").getByText("Скажи, Что у меня сегодня?").waitFor({ timeout: 15_000 });
    await page.locator(".message-assistant .download-answer").waitFor({ timeout: 15_000 });
    expect(await page.locator(".dictation-error").count()).toBe(0);
  });
});

describe("mail search", () => {
  it("answers with sources that open the letters, apart from the chat's sessions", async () => {
    await page.goto(`${baseUrl}/search`);
    await page.getByText("Спроси про свою почту").waitFor();
    await page.getByRole("button", { name: "Новый запрос" }).first().click();
    // Mail search offers the local models only, once the list of models has come.
    await expect.poll(() => page.locator(".model-select option").allTextContents()).toEqual(expect.arrayContaining(["Qwen 2.5 · 7B", "llama3.1:8b"]));
    await page.getByRole("textbox", { name: "О чём договорились с… / когда прислали…" }).fill("Что прислали про расписание?");
    await page.keyboard.press("Enter");
    const sources = page.locator(".message-assistant .source");
    await sources.first().waitFor({ timeout: 15_000 });
    expect(await sources.count()).toBe(2);
    expect(await page.locator(".sources-title").textContent()).toBe("Источники");
    expect(await page.locator(".suggestions").count()).toBe(0);

    const searches = await backendCall<ChatSession[]>(baseUrl, "/api/chat/sessions?mode=email_rag");
    const chats = await backendCall<ChatSession[]>(baseUrl, "/api/chat/sessions?mode=chat");
    expect(chats.map((item) => item.id)).not.toContain(searches[0].id);

    await lookAt(page, "search", async () => {
      if ((await page.locator(".source").count()) === 0) await page.locator(".session-open").first().click();
      await page.locator(".source").first().waitFor();
    });
    await page.locator(".session-open").first().click();
    const href = await sources.first().getAttribute("href");
    await sources.first().click();
    await page.waitForURL(`${baseUrl}${href}`);
    expect(href).toMatch(/^\/mail\/[0-9a-f-]+$/);
  }, 150_000);
});

describe("requests", () => {
  it("pages the incoming requests, then switches a pair off and back on", async () => {
    await page.goto(`${baseUrl}/cases`);
    const items = page.locator(".case-item");
    await items.first().waitFor();
    expect(await items.count()).toBe(100);
    await page.getByRole("button", { name: "Показать ещё" }).click();
    await expect.poll(() => items.count()).toBe(130);
    expect(await page.getByRole("button", { name: "Показать ещё" }).count()).toBe(0);

    await page.getByRole("tab", { name: /Примеры ответов/ }).click();
    const card = page.locator(".pair-card").first();
    const hiddenTile = page.locator(".stat-tile", { hasText: "выключено вручную" }).locator(".stat-value");
    expect(await hiddenTile.textContent()).toBe("1");
    await card.getByRole("button", { name: "Убрать" }).click();
    await expect.poll(() => card.evaluate((element) => element.classList.contains("hidden-pair"))).toBe(true);
    await expect.poll(() => hiddenTile.textContent()).toBe("2");
    await card.getByRole("button", { name: "Вернуть" }).click();
    await expect.poll(() => hiddenTile.textContent()).toBe("1");
    const changes = await changesReceived(baseUrl);
    expect(changes.filter((change) => change.endsWith("/hidden"))).toHaveLength(2);

    await card.locator(".pair-toggle").click();
    await card.getByText("Мой ответ").waitFor();
    await lookAt(page, "cases", async () => {
      await page.getByRole("tab", { name: /Примеры ответов/ }).click();
      await page.locator(".pair-card").first().waitFor();
    });
  }, 150_000);
});

describe("operations", () => {
  it("starts a job, follows its bar to the end, and stops polling once the page is left", async () => {
    await page.goto(`${baseUrl}/jobs`);
    const launcher = page.locator(".launcher", { hasText: "Индексация писем" });
    await launcher.getByRole("button", { name: "Запустить" }).click();
    await launcher.getByRole("button", { name: "Выполняется" }).waitFor();
    const card = page.locator(".job-history-card").first();
    await card.getByText("Индексация писем").waitFor();
    const seen = new Set<string>();
    await expect
      .poll(
        async () => {
          seen.add((await card.locator(".progress-value").textContent()) ?? "");
          return seen.has("100%");
        },
        { timeout: 30_000, interval: 500 },
      )
      .toBe(true);
    expect([...seen].filter((value) => value !== "0%" && value !== "100%").length).toBeGreaterThan(0);
    await launcher.getByRole("button", { name: "Запустить" }).waitFor();

    const reindex = page.locator(".launcher", { hasText: "Переиндексация с нуля" });
    await reindex.getByRole("button", { name: "Запустить" }).click();
    await page.getByRole("alertdialog").getByText("Запустить операцию?").waitFor();
    await page.keyboard.press("Escape");
    expect((await changesReceived(baseUrl)).filter((change) => change.includes("email_reindex"))).toEqual([]);

    await lookAt(page, "jobs", async () => {
      await page.locator(".job-history-card").first().waitFor();
      await page.locator(".stat-tile").first().waitFor();
    });

    await page.goto(`${baseUrl}/jobs`);
    await page.locator(".job-history-card").first().waitFor();
    await page.locator(".menu-item", { hasText: "Сводка" }).click();
    await page.waitForURL(`${baseUrl}/`);
    const pageReads = async () =>
      (await backendCall<string[]>(baseUrl, "/api/__test/reads")).filter(
        (read) => read === "GET /api/jobs?limit=50" || read.startsWith("GET /api/jobs/index/stats") || read.startsWith("GET /api/models/loaded"),
      ).length;
    const before = await pageReads();
    await page.waitForTimeout(7000);
    expect(await pageReads()).toBe(before);
  }, 180_000);
});
