import { afterAll, beforeAll, beforeEach, describe, expect, inject, it } from "vitest";
import { DESKTOP, openSession, PHONE, screenshot, signIn, storeItem, type Page, type Session } from "./browser.ts";
import { composeBehaviour, resetBackend, sentRecords, setReachable } from "./backend.ts";
import { expectAccessible, fieldsOf, letters, pasteInto } from "./mailWriting.ts";
import { THEME_STORAGE_KEY } from "../core/names.ts";

const baseUrl = inject("baseUrl");

/** The new-letter form of the mail page, reached by its button or with a draft handed over. */
async function openCompose(page: Page, theme: "dark" | "light" = "dark", state?: unknown): Promise<void> {
  await storeItem(page, THEME_STORAGE_KEY, theme);
  await page.goto(`${baseUrl}/mail`);
  if (state) {
    // The chat hands a draft over with the navigation, as router state.
    await page.locator(".frame").waitFor();
    await page.evaluate((draft) => {
      history.pushState({ usr: draft, key: "handover", idx: 1 }, "", "/mail/new");
      dispatchEvent(new PopStateEvent("popstate", { state: history.state }));
    }, state);
  } else {
    await page.getByRole("link", { name: /Написать письмо/ }).click();
  }
  await page.locator("form.compose").waitFor();
}

async function confirmSend(page: Page): Promise<void> {
  await page.getByRole("button", { name: "Отправить", exact: true }).click();
  await page.getByRole("alertdialog", { name: "Отправить письмо?" }).getByRole("button", { name: "Отправить" }).click();
}

const editor = (page: Page) => page.getByRole("textbox", { name: "Текст письма. Подпись добавится сама." });

describe("new letter in Chromium", () => {
  let session: Session;
  let page: Page;
  beforeAll(async () => {
    session = await openSession(DESKTOP);
    page = await session.context.newPage();
    await signIn(page, baseUrl);
  });
  afterAll(() => session.close());
  beforeEach(() => resetBackend(baseUrl));

  it("sends two recipients, a copy, bold and a list and two files, as the stand-in receives them", async () => {
    await openCompose(page);
    const to = page.locator("form.compose").getByRole("combobox", { name: "Кому" });
    await expect.poll(() => to.evaluate((element) => element === document.activeElement)).toBe(true);
    await to.fill("соколова");
    const suggestion = page.getByRole("option", { name: /sokolova@school-sorvalia\.ru/ });
    await suggestion.waitFor();
    await page.keyboard.press("Enter");
    await to.fill("Parents@Example.RU");
    await page.keyboard.press(",");
    await page.keyboard.press("Escape");
    await page.locator("form.compose").getByRole("button", { name: "Копия", exact: true }).click();
    await page.locator("form.compose").getByRole("combobox", { name: "Копия" }).fill("head@school-sorvalia.ru");
    await page.keyboard.press("Enter");
    await page.locator("form.compose").getByLabel("Тема").fill("Расписание на четверть");

    await editor(page).click();
    await page.keyboard.type("Коллеги, ");
    await page.getByRole("button", { name: "Жирный" }).click();
    await page.keyboard.type("важно");
    await page.getByRole("button", { name: "Жирный" }).click();
    await page.keyboard.type(":");
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Маркированный список" }).click();
    await page.keyboard.type("физика во вторник");
    await page.keyboard.press("Enter");
    await page.keyboard.type("алгебра в среду");
    await page.locator("input[type=file]").setInputFiles([
      { name: "расписание.txt", mimeType: "text/plain", buffer: Buffer.from("9А: физика") },
      { name: "план.csv", mimeType: "text/csv", buffer: Buffer.from("a,b\n1,2") },
    ]);
    await page.getByText("2 · 24 Б").waitFor();
    await screenshot(page, "compose-desktop-dark-filled");

    await confirmSend(page);
    await page.getByText("Письмо отправлено").waitFor();
    await page.getByText("Копия сохранена в «Отправленных».").waitFor();
    const [record] = await sentRecords(baseUrl);
    expect(record.kind).toBe("compose");
    expect(record.fields.map((field) => field.name)).toEqual(["to", "cc", "subject", "body", "body_html"]);
    const fields = fieldsOf(record);
    expect(fields.to).toBe("sokolova@school-sorvalia.ru,parents@example.ru");
    expect(fields.cc).toBe("head@school-sorvalia.ru");
    expect(fields.subject).toBe("Расписание на четверть");
    expect(fields.body).toBe("Коллеги, важно:\n• физика во вторник\n• алгебра в среду");
    expect(fields.body_html).toMatch(/<b>важно<\/b>/);
    expect(fields.body_html).toMatch(/<ul><li>физика во вторник<\/li><li>алгебра в среду<\/li><\/ul>/);
    expect(fields.body_html).not.toMatch(/style=|<span|<script|on\w+=/);
    expect(record.files.map((file) => [file.name, file.filename, file.text])).toEqual([
      ["uploads", "расписание.txt", "9А: физика"],
      ["uploads", "план.csv", "a,b\n1,2"],
    ]);
    const [newest] = await letters(baseUrl, "direction=sent&limit=1");
    expect(newest).toMatchObject({ subject: "Расписание на четверть", direction: "sent" });

    await page.getByRole("button", { name: "Написать ещё" }).click();
    await expect.poll(() => page.locator("form.compose").getByLabel("Тема").inputValue()).toBe("");
    expect(await editor(page).textContent()).toBe("");
  });

  it("pastes formatted text as plain text and sends no HTML for a letter typed without formats", async () => {
    await openCompose(page, "dark", { draft: { to: "Orlov@Mail.ru", subject: "Перевод", body: "" } });
    await page.locator(".recipient-chip", { hasText: "orlov@mail.ru" }).waitFor();
    await editor(page).click();
    await pasteInto(
      page,
      ".compose .mail-editor-area",
      "Первая строка\nВторая строка",
      "<h1 style='color:red' onclick='x()'>Первая строка</h1><p>Вторая строка</p>",
    );
    expect(await page.locator(".compose .mail-editor-area h1, .compose .mail-editor-area [style]").count()).toBe(0);
    await confirmSend(page);
    await page.getByText("Письмо отправлено").waitFor();
    const fields = fieldsOf((await sentRecords(baseUrl))[0]);
    expect(fields.body).toBe("Первая строка\nВторая строка");
    expect(fields.body_html ?? "").not.toMatch(/<h1|style=|onclick/);
  });

  it("keeps the letter when a send fails or the server cannot be reached, and sends one letter on a double-click retry", async () => {
    const long = Array.from({ length: 30 }, (_, index) => `Пункт ${index + 1}: подробности`).join("\n");
    await openCompose(page, "dark", { draft: { to: "a@school.ru", subject: "Отчёт", body: long } });
    await composeBehaviour(baseUrl, { failSends: 1 });
    await confirmSend(page);
    await page.getByRole("alert").filter({ hasText: "Почтовый сервер не ответил" }).waitFor();
    expect(await editor(page).innerText()).toContain("Пункт 30: подробности");

    await setReachable(baseUrl, false);
    await confirmSend(page);
    await page.getByRole("alert").filter({ hasText: "Нет связи с сервером" }).waitFor();
    expect(await page.getByText("Письмо отправлено").count()).toBe(0);
    await setReachable(baseUrl, true);
    expect(await sentRecords(baseUrl)).toEqual([]);

    await page.getByRole("button", { name: "Отправить", exact: true }).click();
    await page.getByRole("alertdialog", { name: "Отправить письмо?" }).getByRole("button", { name: "Отправить" }).dblclick();
    await page.getByText("Письмо отправлено").waitFor();
    const records = await sentRecords(baseUrl);
    expect(records).toHaveLength(1);
    expect(fieldsOf(records[0]).body).toBe(long);
  });
});

describe("new letter looks", () => {
  for (const [size, options] of [
    ["desktop", DESKTOP],
    ["phone", PHONE],
  ] as const) {
    it(`draws the ${size} form in both looks without accessibility faults`, { timeout: 150_000 }, async () => {
      await resetBackend(baseUrl);
      const session = await openSession(options);
      try {
        const page = await session.context.newPage();
        await signIn(page, baseUrl);
        for (const theme of ["dark", "light"] as const) {
          await openCompose(page, theme, {
            draft: { to: "sokolova@school-sorvalia.ru", subject: "Расписание 9-х классов", body: "Ирина Петровна, добрый день!\n\nПрикладываю расписание." },
          });
          await page
            .locator("input[type=file]")
            .setInputFiles([{ name: "расписание-9-классов-вторая-четверть.pdf", mimeType: "application/pdf", buffer: Buffer.alloc(48_000) }]);
          await page.keyboard.press("Escape");
          await page.locator("form.compose").getByRole("button", { name: "Копия", exact: true }).click();
          await page.locator("form.compose").getByRole("combobox", { name: "Копия" }).click();
          await page.locator(".recipient-suggestions [role=option]").first().waitFor();
          await screenshot(page, `compose-${size}-${theme}`);
          await page.keyboard.press("Escape");
          await expectAccessible(page, "form.compose");
        }
      } finally {
        await session.close();
      }
    });
  }
});
