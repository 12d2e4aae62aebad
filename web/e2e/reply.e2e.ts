import { afterAll, beforeAll, beforeEach, describe, expect, inject, it } from "vitest";
import { DESKTOP, openSession, PHONE, screenshot, signIn, storeItem, type Page, type Session } from "./browser.ts";
import { composeBehaviour, deliverLetter, resetBackend, sentRecords, setReachable } from "./backend.ts";
import { expectAccessible, fieldsOf, lessonCount, letters } from "./mailWriting.ts";
import { THEME_STORAGE_KEY } from "../core/names.ts";

const baseUrl = inject("baseUrl");

const GROUP_LETTER = {
  subject: "Педсовет в четверг",
  preview: "Коллеги, напоминаю: педсовет в четверг в 15:00. Подтвердите, пожалуйста, участие.",
  from_name: "Ирина Петровна Соколова",
  from_addr: "sokolova@school-sorvalia.ru",
  to_addrs: ["belova@school-sorvalia.ru", "math@school-sorvalia.ru"],
  reply_all: { to: ["sokolova@school-sorvalia.ru", "math@school-sorvalia.ru"], cc: ["director@school-sorvalia.ru"] },
  flags: ["\\Seen"],
};

const REQUEST_LETTER = {
  subject: "Перевод в 8 «А»",
  preview: "Здравствуйте! Прошу перевести дочь в параллельный класс. Какие документы нужны?",
  from_name: "Мария Кузнецова",
  from_addr: "kuznetsova.m@gmail.com",
  reply_all: { to: ["kuznetsova.m@gmail.com"], cc: [] },
  is_case_source: true,
  flags: ["\\Seen"],
};

const editor = (page: Page) => page.locator(".reply-dock .mail-editor-area");

async function openLetter(page: Page, id: string): Promise<void> {
  await page.goto(`${baseUrl}/mail/${id}`);
  await page.locator(`.reader[data-letter-id="${id}"]`).waitFor();
}

async function confirmSend(page: Page): Promise<void> {
  await page.locator(".reply-dock").getByRole("button", { name: "Отправить", exact: true }).click();
  await page.getByRole("alertdialog", { name: "Отправить письмо?" }).getByRole("button", { name: "Отправить" }).click();
}

async function lastRecord() {
  const records = await sentRecords(baseUrl);
  return records[records.length - 1];
}

describe("reply dock in the reader", () => {
  let session: Session;
  let page: Page;
  beforeAll(async () => {
    session = await openSession(DESKTOP);
    page = await session.context.newPage();
    await signIn(page, baseUrl);
  });
  afterAll(() => session.close());
  beforeEach(() => resetBackend(baseUrl));

  it("replies to all by hand with bold, and the reply joins the conversation", async () => {
    const letter = await deliverLetter(baseUrl, GROUP_LETTER);
    await openLetter(page, letter.id);
    await page.keyboard.press("r");
    await expect.poll(() => editor(page).evaluate((element) => element === document.activeElement)).toBe(true);
    expect(await page.getByRole("radio", { name: "Ответить всем" }).getAttribute("aria-checked")).toBe("true");
    await page.keyboard.type("Ирина Петровна, буду. ");
    await page.getByRole("button", { name: "Жирный" }).click();
    await page.keyboard.type("Подтверждаю");
    await page.getByRole("button", { name: "Жирный" }).click();
    await page.keyboard.type(".");
    await confirmSend(page);
    await page.locator(".reply-dock").getByText("Письмо отправлено").waitFor();
    const record = await lastRecord();
    expect(record).toMatchObject({ kind: "reply", letter_id: letter.id });
    expect(record.fields.map((field) => field.name)).toEqual(["body", "body_html", "to", "cc", "remember"]);
    const fields = fieldsOf(record);
    expect(fields).toMatchObject({
      body: "Ирина Петровна, буду. Подтверждаю.",
      to: "sokolova@school-sorvalia.ru,math@school-sorvalia.ru",
      cc: "director@school-sorvalia.ru",
      remember: "false",
    });
    expect(fields.body_html).toContain("<b>Подтверждаю</b>");
    const [sent] = await letters(baseUrl, "direction=sent&limit=1");
    expect(sent.subject).toBe("Re: Педсовет в четверг");
    await openLetter(page, letter.id);
    await page.locator(".reader").getByText("Вы ответили").waitFor();
  });

  it("replies to the sender with the assistant's draft, edited and remembered", async () => {
    const letter = await deliverLetter(baseUrl, GROUP_LETTER);
    const lessonsBefore = await lessonCount(baseUrl);
    await openLetter(page, letter.id);
    await page.keyboard.press("a");
    await page.locator(".dock-info", { hasText: "Модель пишет ответ…" }).waitFor();
    await page.getByRole("textbox", { name: "Модель пишет ответ…" }).waitFor();
    await editor(page).filter({ hasText: "Здравствуйте, Ирина Петровна!" }).waitFor();
    await page.locator(".dock-info", { hasText: "От имени: Анна Белова" }).waitFor();
    await page.getByRole("radio", { name: "Ответить одному" }).click();
    await editor(page).click();
    await page.keyboard.press("Control+End");
    await page.keyboard.press("Enter");
    await page.keyboard.type("Буду обязательно.");
    expect(await page.getByRole("checkbox", { name: "Учесть в дальнейшем" }).isChecked()).toBe(true);
    await confirmSend(page);
    await page.getByText("Из правки выводится правило — появится в настройках.").waitFor();
    const fields = fieldsOf(await lastRecord());
    expect(fields.to).toBeUndefined();
    expect(fields.cc).toBeUndefined();
    expect(fields.generated).toMatch(/^Здравствуйте, Ирина Петровна!\n\nСпасибо за письмо «Педсовет в четверг»/);
    expect(fields.body).toBe(`${fields.generated}\nБуду обязательно.`);
    expect(fields.remember).toBe("true");
    expect(await lessonCount(baseUrl)).toBe(lessonsBefore + 1);
  });

  it("drafts a request reply from the request base and a reply by a one-line instruction", async () => {
    const letter = await deliverLetter(baseUrl, REQUEST_LETTER);
    await openLetter(page, letter.id);
    const requestButton = page.getByRole("button", { name: /Ответ по обращению/ });
    expect(await requestButton.getAttribute("class")).toContain("btn-primary");
    await requestButton.click();
    await page.locator(".dock-triage .tone-priority", { hasText: "НА ПРОВЕРКУ" }).waitFor();
    await page.locator(".dock-triage").getByText("Перевод", { exact: true }).waitFor();
    await page.locator(".dock-info", { hasText: "по тексту обращения" }).waitFor();
    expect(await editor(page).innerText()).toContain("заявление родителей");

    await page.getByRole("button", { name: "Свернуть (Esc)" }).click();
    await page.getByRole("button", { name: /По инструкции/ }).click();
    const instruction = page.getByPlaceholder("Что ответить: согласиться и назначить среду, вежливо отказать…");
    await expect.poll(() => instruction.evaluate((element) => element === document.activeElement)).toBe(true);
    await instruction.fill("пригласить на беседу в среду в 10:00");
    await page.keyboard.press("Enter");
    await editor(page).filter({ hasText: "пригласить на беседу в среду в 10:00" }).waitFor();
    await page.locator(".dock-instruction").getByRole("button", { name: "Заново" }).waitFor();
    await confirmSend(page);
    await page.locator(".reply-dock").getByText("Письмо отправлено").waitFor();
    expect(fieldsOf(await lastRecord()).body).toContain("пригласить на беседу в среду в 10:00");
  });

  it("proofreads the reply and applies the fixes before sending", async () => {
    const letter = await deliverLetter(baseUrl, REQUEST_LETTER);
    await openLetter(page, letter.id);
    await page.getByRole("button", { name: /Просто ответить/ }).click();
    await page.keyboard.type("Здраствуйте! Ответим в течении недели.");
    await page.getByRole("button", { name: "Верификация" }).click();
    await page.getByText("Проверка: найдено 2").waitFor();
    await page.getByRole("button", { name: "Применить исправления" }).click();
    await expect.poll(() => editor(page).innerText()).toBe("Здравствуйте! Ответим в течение недели.");
    await page.getByRole("button", { name: "Верификация" }).click();
    await page.getByText("Ошибок не найдено — можно отправлять").waitFor();
    await confirmSend(page);
    await page.locator(".reply-dock").getByText("Письмо отправлено").waitFor();
    const fields = fieldsOf(await lastRecord());
    expect(fields.body).toBe("Здравствуйте! Ответим в течение недели.");
    expect(fields.body_html).toBeUndefined();
  });

  it("keeps a long reply through a failed draft, a failed send and a lost connection, then sends it once", async () => {
    const letter = await deliverLetter(baseUrl, GROUP_LETTER);
    await openLetter(page, letter.id);
    await page.keyboard.press("r");
    const long = Array.from({ length: 25 }, (_, index) => `Пункт ${index + 1}: подробности`).join("\n");
    await page.keyboard.insertText(long);
    await page.getByRole("button", { name: "Свернуть (Esc)" }).click();

    await composeBehaviour(baseUrl, { failDrafts: 1, draftDelayMs: 0 });
    await page.getByRole("button", { name: /По инструкции/ }).click();
    await page.getByPlaceholder("Что ответить: согласиться и назначить среду, вежливо отказать…").fill("коротко согласиться");
    await page.keyboard.press("Enter");
    await page.locator(".reply-dock").getByRole("alert").filter({ hasText: "Модель не ответила" }).waitFor();
    expect(await editor(page).innerText()).toContain("Пункт 25: подробности");

    await composeBehaviour(baseUrl, { failSends: 1 });
    await confirmSend(page);
    await page.locator(".reply-dock").getByRole("alert").filter({ hasText: "Почтовый сервер не ответил" }).waitFor();
    expect(await editor(page).innerText()).toContain("Пункт 25: подробности");

    await setReachable(baseUrl, false);
    await confirmSend(page);
    await page.locator(".reply-dock").getByRole("alert").filter({ hasText: "Нет связи с сервером" }).waitFor();
    await setReachable(baseUrl, true);
    expect(await page.locator(".reply-dock").getByText("Письмо отправлено").count()).toBe(0);
    expect(await sentRecords(baseUrl)).toEqual([]);

    await page.locator(".reply-dock").getByRole("button", { name: "Отправить", exact: true }).click();
    await page.getByRole("alertdialog", { name: "Отправить письмо?" }).getByRole("button", { name: "Отправить" }).dblclick();
    await page.locator(".reply-dock").getByText("Письмо отправлено").waitFor();
    const records = await sentRecords(baseUrl);
    expect(records).toHaveLength(1);
    expect(fieldsOf(records[0]).body).toBe(long);
  });

  it("forwards a letter with and without its attachments", async () => {
    const withFiles = (await letters(baseUrl, "kind=personal&direction=inbound&limit=1"))[0];
    await openLetter(page, withFiles.id);
    await page.locator(".reader-forward").click();
    const panel = page.locator(".forward-panel");
    await panel.getByRole("combobox", { name: "Кому" }).fill("director@school-sorvalia.ru");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Escape");
    const attachments = panel.getByRole("checkbox", { name: /С вложениями · 1/ });
    expect(await attachments.isChecked()).toBe(true);
    await attachments.uncheck();
    await panel.locator(".mail-editor-area").click();
    await page.keyboard.type("Посмотрите, пожалуйста.");
    await panel.getByRole("button", { name: "Переслать" }).click();
    await panel.getByText("Письмо переслано:").waitFor();
    expect((await lastRecord()).fields).toEqual([
      { name: "to", value: "director@school-sorvalia.ru" },
      { name: "note", value: "Посмотрите, пожалуйста." },
      { name: "note_html", value: "Посмотрите, пожалуйста." },
      { name: "with_attachments", value: "false" },
    ]);
    await panel.getByRole("button", { name: "Закрыть" }).click();
    expect(await page.locator(".forward-panel").count()).toBe(0);

    const plain = await deliverLetter(baseUrl, GROUP_LETTER);
    await openLetter(page, plain.id);
    await page.locator(".reader-forward").click();
    await panel.getByRole("combobox", { name: "Кому" }).fill("zaytsev@school-sorvalia.ru");
    await page.keyboard.press(",");
    await page.keyboard.press("Escape");
    expect(await panel.getByRole("checkbox").count()).toBe(0);
    await panel.getByRole("button", { name: "Переслать" }).click();
    await panel.getByText("Письмо переслано:").waitFor();
    expect(fieldsOf(await lastRecord())).toEqual({ to: "zaytsev@school-sorvalia.ru", note: "", with_attachments: "true" });
  });

  it("shows the sent-letter bar for a letter the user sent and leads to the latest incoming one", async () => {
    const [sent] = await letters(baseUrl, `direction=sent&q=${encodeURIComponent("Замена уроков в пятницу")}&limit=1`);
    await openLetter(page, sent.id);
    const bar = page.locator(".sent-letter-bar");
    await bar.getByText("Это твоё отправленное письмо").waitFor();
    expect(await page.locator(".reply-dock").count()).toBe(0);
    await bar.getByRole("link", { name: "Ответить на последнее входящее" }).click();
    await page.locator(".reader .reply-dock").waitFor();
    expect(new URL(page.url()).pathname).not.toBe(`/mail/${sent.id}`);
  });
});

describe("reply dock looks", () => {
  for (const [size, options] of [
    ["desktop", DESKTOP],
    ["phone", PHONE],
  ] as const) {
    it(`draws the open ${size} dock in both looks without accessibility faults`, { timeout: 150_000 }, async () => {
      await resetBackend(baseUrl);
      await composeBehaviour(baseUrl, { draftDelayMs: 0 });
      const letter = await deliverLetter(baseUrl, REQUEST_LETTER);
      const session = await openSession(options);
      try {
        const page = await session.context.newPage();
        await signIn(page, baseUrl);
        for (const theme of ["dark", "light"] as const) {
          await storeItem(page, THEME_STORAGE_KEY, theme);
          await openLetter(page, letter.id);
          await page.getByRole("button", { name: /Ответ по обращению/ }).click();
          await page.locator(".dock-triage").waitFor();
          await page.getByRole("button", { name: "Верификация" }).click();
          await page.locator(".reply-dock .alert-success, .dock-proofread").first().waitFor();
          await page.locator(".reply-dock").scrollIntoViewIfNeeded();
          expect(await page.evaluate(() => document.documentElement.hasAttribute("data-reply-dock-open"))).toBe(true);
          expect(await page.locator(".ask-button").isVisible()).toBe(false);
          await screenshot(page, `reply-dock-${size}-${theme}`);
          await expectAccessible(page, ".reply-dock");
        }
      } finally {
        await session.close();
      }
    });
  }
});
