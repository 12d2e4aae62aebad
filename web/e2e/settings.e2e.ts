// The settings page in Chromium against the stand-in backend.
import { afterAll, beforeAll, beforeEach, describe, expect, inject, it } from "vitest";
import { expectAccessible } from "./accessibility.ts";
import { backendCall, DEMO_KEY, resetBackend } from "./backend.ts";
import { DESKTOP, openSession, PHONE, reloadInTheme, screenshot, signIn, type Page, type Session } from "./browser.ts";

const baseUrl = inject("baseUrl");

const secretReached = async (secret: string, value: string) =>
  (await backendCall<{ matches: boolean }>(baseUrl, "/api/__test/secret-check", { method: "POST", body: JSON.stringify({ secret, value }) })).matches;

async function openSettings(page: Page): Promise<void> {
  await signIn(page, baseUrl);
  await page.locator(".sidebar").getByRole("link", { name: "Настройки" }).click();
  await page.getByRole("heading", { name: "Почтовый ящик" }).waitFor();
  await page.getByRole("heading", { name: "Модели и синхронизация" }).waitFor();
}

const card = (page: Page, title: string) => page.locator(".settings-card").filter({ has: page.getByRole("heading", { name: title, exact: true }) });

/** Everything the page keeps: local and session storage, the offline database, and the whole DOM with field values. */
async function everythingKept(page: Page): Promise<string> {
  return page.evaluate(async () => {
    const parts: string[] = [JSON.stringify({ ...localStorage }), JSON.stringify({ ...sessionStorage })];
    const databases = (await indexedDB.databases?.()) ?? [];
    for (const { name } of databases) {
      if (!name) continue;
      const db = await new Promise<IDBDatabase>((resolve, reject) => {
        const request = indexedDB.open(name);
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      for (const store of Array.from(db.objectStoreNames)) {
        const rows = await new Promise<unknown[]>((resolve, reject) => {
          const request = db.transaction(store).objectStore(store).getAll();
          request.onsuccess = () => resolve(request.result);
          request.onerror = () => reject(request.error);
        });
        parts.push(JSON.stringify(rows));
      }
      db.close();
    }
    parts.push(document.documentElement.outerHTML);
    for (const field of Array.from(document.querySelectorAll("input, textarea"))) parts.push((field as HTMLInputElement).value);
    return parts.join("\n");
  });
}

describe("settings page", () => {
  let session: Session;
  let page: Page;
  beforeAll(async () => {
    session = await openSession(DESKTOP);
  });
  afterAll(() => session.close());
  beforeEach(async () => {
    await resetBackend(baseUrl);
    await page?.close();
    page = await session.context.newPage();
    await openSettings(page);
  });

  it("saves the mail account, tests it, and shows a server's failure reason", async () => {
    const mailbox = card(page, "Почтовый ящик");
    await mailbox.getByLabel("Пароль", { exact: false }).first().fill("Very-secret-mail-7");
    await mailbox.getByRole("button", { name: "Сохранить" }).click();
    await page.getByText("Почтовый аккаунт сохранён").waitFor();
    expect(await mailbox.locator('input[name="mail-password"]').inputValue()).toBe("");
    expect(await secretReached("account", "Very-secret-mail-7")).toBe(true);

    await mailbox.getByRole("button", { name: "Проверить подключение" }).click();
    await mailbox.getByText("IMAP: подключение успешно").waitFor();
    await mailbox.getByText("SMTP: подключение успешно").waitFor();
    await mailbox.getByRole("button", { name: "Архив" }).click();
    expect(await mailbox.getByPlaceholder("INBOX, Sent").inputValue()).toBe("INBOX, Отправленные, Рассылки, Спам, Архив");

    await mailbox.getByPlaceholder("imap.yandex.ru").fill("imap.school.invalid");
    await mailbox.getByRole("button", { name: "Сохранить" }).click();
    await page.getByText("Почтовый аккаунт сохранён").waitFor();
    await mailbox.getByRole("button", { name: "Проверить подключение" }).click();
    await mailbox.getByText("IMAP: сервер imap.school.invalid не найден (DNS)").waitFor();
    // The empty password field kept the stored password.
    expect(await secretReached("account", "Very-secret-mail-7")).toBe(true);
    const stored = await backendCall<{ account: { imap_host: string; sync_folders: string[] } }>(baseUrl, "/api/settings");
    expect(stored.account).toMatchObject({ imap_host: "imap.school.invalid", sync_folders: ["INBOX", "Отправленные", "Рассылки", "Спам", "Архив"] });
  });

  it("keeps no password or key anywhere on the page after saving them", async () => {
    const secrets = { mail: "Mail-pass-4c1d9", key: "sk-or-v1-e2e0c0ffee", calendar: "cal-app-pass-77" };
    const mailbox = card(page, "Почтовый ящик");
    await mailbox.locator('input[name="mail-password"]').fill(secrets.mail);
    await mailbox.getByRole("button", { name: "Сохранить" }).click();
    await page.getByText("Почтовый аккаунт сохранён").waitFor();

    const providers = card(page, "Сильные модели для чата");
    await providers.getByLabel("API-ключ OpenRouter").fill(secrets.key);
    await providers.locator('[data-provider="openrouter"]').getByRole("button", { name: "Сохранить" }).click();
    await providers.getByText("OpenRouter: ключ и модели сохранены").waitFor();

    const calendar = card(page, "Календарь");
    await calendar.locator('input[name="calendar-password"]').fill(secrets.calendar);
    await calendar.getByRole("button", { name: "Сохранить" }).click();
    await calendar.getByText("Календарь сохранён").waitFor();

    expect(await secretReached("account", secrets.mail)).toBe(true);
    expect(await secretReached("provider:openrouter", secrets.key)).toBe(true);
    expect(await secretReached("calendar", secrets.calendar)).toBe(true);
    await providers.getByText("Ключ добавлен").waitFor();
    const kept = await everythingKept(page);
    for (const secret of Object.values(secrets)) expect(kept.includes(secret), secret).toBe(false);
  });

  it("reorders the menu by dragging and by the buttons, and the sidebar follows without a reload", async () => {
    await page.evaluate(() => {
      (window as unknown as { loadMarker: string }).loadMarker = "same-page";
    });
    const menu = card(page, "Порядок пунктов меню");
    const sidebar = () => page.locator(".sidebar .menu-item .menu-label").allTextContents();
    await page.dragAndDrop('.menu-order-row[data-path="/settings"]', '.menu-order-row[data-path="/"]');
    await menu.getByText("Сохранено").waitFor();
    await expect.poll(sidebar).toEqual(["Настройки", "Сводка", "Чат", "Почта", "Поиск по почте", "Обращения", "Задачки", "Календарь", "Операции"]);
    expect(await menu.getByRole("button", { name: "Выше: Настройки" }).isDisabled()).toBe(true);
    expect(await menu.getByRole("button", { name: "Ниже: Операции" }).isDisabled()).toBe(true);

    await menu.getByRole("button", { name: "Ниже: Настройки" }).click();
    await menu.getByRole("button", { name: "Выше: Календарь" }).click();
    const expected = ["Сводка", "Настройки", "Чат", "Почта", "Поиск по почте", "Обращения", "Календарь", "Задачки", "Операции"];
    await expect.poll(sidebar).toEqual(expected);
    expect(await menu.locator(".menu-order-label").allTextContents()).toEqual(expected);
    await expect
      .poll(async () => (await backendCall<{ settings: Record<string, unknown> }>(baseUrl, "/api/settings")).settings["ui.nav_order"])
      .toEqual(["/", "/settings", "/chat", "/mail", "/search", "/cases", "/calendar", "/board", "/jobs"]);
    expect(await page.evaluate(() => (window as unknown as { loadMarker?: string }).loadMarker)).toBe("same-page");
  });

  it("picks cloud models in both catalogues up to three, and the picked ones join the model list", async () => {
    const providers = card(page, "Сильные модели для чата");
    const openrouter = providers.locator('[data-provider="openrouter"]');
    const polza = providers.locator('[data-provider="polza"]');
    await openrouter.getByLabel("API-ключ OpenRouter").fill("sk-or-v1-pick-models");
    await openrouter.getByRole("button", { name: "Сохранить" }).click();
    await openrouter.locator(".catalogue-model").first().waitFor();
    await openrouter.getByLabel("Поиск моделей OpenRouter").fill("код");
    await openrouter.locator(".catalogue-model", { hasText: "Codestral" }).click();
    await openrouter.getByLabel("Поиск моделей OpenRouter").fill("");
    await openrouter.locator(".catalogue-model", { hasText: "GPT-4o mini" }).click();
    expect(await providers.locator(".pick-counter").textContent()).toBe("2 / 3");
    await openrouter.getByRole("button", { name: "Сохранить" }).click();
    await providers.getByText("OpenRouter: ключ и модели сохранены").waitFor();
    expect(await openrouter.locator(".picked-model").allTextContents()).toEqual([
      expect.stringContaining("Codestral ($0,3 вход · $0,9 ответ / 1 млн)"),
      expect.stringContaining("GPT-4o mini"),
    ]);

    await polza.getByLabel("API-ключ Polza.ai").fill("pz-pick-models");
    await polza.getByRole("button", { name: "Сохранить" }).click();
    await polza.locator(".catalogue-model").first().waitFor();
    await polza.locator(".catalogue-model", { hasText: "DeepSeek V3" }).click();
    expect(await providers.locator(".pick-counter").textContent()).toBe("3 / 3");
    expect(await providers.locator(".pick-counter.is-full").count()).toBe(1);
    expect(await providers.locator(".catalogue-model:not([disabled])").count()).toBe(0);
    await polza.getByRole("button", { name: "Убрать модель DeepSeek V3" }).click();
    expect(await polza.locator(".catalogue-model", { hasText: "DeepSeek V3" }).isEnabled()).toBe(true);

    // The chat's model selector reads this list; picked cloud models come with their provider.
    const models = await page.evaluate(async (key) => {
      const answer = await fetch("/api/models", { headers: { Authorization: `Bearer ${key}` } });
      return (await answer.json()) as { name: string; provider?: string; display_name?: string }[];
    }, DEMO_KEY);
    expect(models.filter((model) => model.provider === "openrouter")).toEqual([
      { name: "openrouter::mistralai/codestral-2501", display_name: "Codestral", provider: "openrouter" },
      { name: "openrouter::openai/gpt-4o-mini", display_name: "GPT-4o mini", provider: "openrouter" },
    ]);
    await screenshot(page, "settings-providers");
  });

  it("connects a calendar: service, login, app password, test, choice and save", async () => {
    const calendar = card(page, "Календарь");
    await calendar.getByLabel("Служба").selectOption({ label: "Fastmail" });
    expect(await calendar.getByPlaceholder("https://caldav.example.com/dav/").inputValue()).toBe("https://caldav.fastmail.com/dav");
    await calendar.getByText("подставлен для Fastmail").waitFor();
    await calendar.getByPlaceholder("адрес почты").fill("anna@fastmail.com");
    await calendar.locator('input[name="calendar-password"]').fill("fm-app-password");
    await calendar.getByRole("button", { name: "Сохранить" }).click();
    await calendar.getByText("Календарь сохранён").waitFor();
    await calendar.getByRole("button", { name: "Проверить подключение" }).click();
    await calendar.getByText("Подключение есть. Календарей найдено: 3. Выберите нужный и сохраните.").waitFor();
    await calendar.locator(".field-wide select").selectOption({ label: "Работа" });
    await calendar.getByRole("button", { name: "Сохранить" }).click();
    await calendar.getByText("Календарь сохранён").waitFor();
    expect(await backendCall(baseUrl, "/api/calendar")).toMatchObject({
      url: "https://caldav.fastmail.com/dav",
      username: "anna@fastmail.com",
      path: "/calendars/anna@fastmail.com/work/",
      has_password: true,
    });
  });

  it("edits the playbook and restores the shipped one", async () => {
    const playbook = card(page, "Методичка для черновиков");
    expect(await playbook.locator(".playbook-sections li").allTextContents()).toEqual([
      "Регистры тона",
      "Структура письма",
      "Конфиденциальность",
      "Юридические правила",
    ]);
    await playbook.getByRole("button", { name: "Редактировать" }).click();
    await playbook.locator("textarea").fill("## 1. **Коротко**\nПиши по делу.\n### Не раздел");
    await playbook.getByRole("button", { name: "Сохранить" }).click();
    await page.getByText("Настройки сохранены").waitFor();
    expect(await playbook.locator(".playbook-sections li").allTextContents()).toEqual(["Коротко"]);
    expect(await playbook.locator(".playbook-size").textContent()).toBe("1 раздел · 3 строки · 45 символов");

    await playbook.getByRole("button", { name: "Редактировать" }).click();
    await playbook.getByRole("button", { name: "Вернуть исходную" }).click();
    const question = page.getByRole("alertdialog", { name: "Вернуть методичку из поставки?" });
    await question.getByRole("button", { name: "Вернуть" }).click();
    await expect.poll(() => playbook.locator("textarea").inputValue()).toContain("## 4. **Юридические правила**");
    await playbook.getByRole("button", { name: "Сохранить" }).click();
    await expect.poll(() => playbook.locator(".playbook-sections li").count()).toBe(4);
    const { settings } = await backendCall<{ settings: Record<string, string> }>(baseUrl, "/api/settings");
    expect(settings["draft.instructions"]).toContain("## 1. **Регистры тона**");
  });

  it("adds a lesson, switches it off and deletes it", async () => {
    const lessons = card(page, "Выводы из правок");
    await lessons.locator(".lesson-row").first().waitFor();
    expect(await lessons.locator(".lessons-count").textContent()).toBe("Действует правил: 2 из 3");
    await lessons.getByPlaceholder(/Добавить правило вручную/).fill("  Не ставить «срочно» в тему  ");
    await lessons.getByRole("button", { name: "Добавить" }).click();
    const row = lessons.locator(".lesson-row", { hasText: "Не ставить «срочно» в тему" });
    await row.waitFor();
    expect(await lessons.locator(".lessons-count").textContent()).toBe("Действует правил: 3 из 4");
    await row.getByRole("checkbox").click();
    await expect.poll(() => row.getAttribute("class")).toContain("is-inactive");
    expect(await lessons.locator(".lessons-count").textContent()).toBe("Действует правил: 2 из 4");
    await row.getByRole("button", { name: /^Удалить/ }).click();
    await page.getByRole("alertdialog", { name: "Удалить правило?" }).getByRole("button", { name: "Удалить" }).click();
    await row.waitFor({ state: "detached" });
    expect(await lessons.locator(".lessons-count").textContent()).toBe("Действует правил: 2 из 3");
  });

  it("imports a JSON-lines corpus, adding to what is there, and refuses a file without JSON lines", async () => {
    const corpus = card(page, "Корпус образцов");
    await corpus.getByText("В корпусе 14 образцов").waitFor();
    const file = [
      JSON.stringify({ id: "e2e-1", text: "Добрый день, Мария Ивановна!", type: "greeting" }),
      "",
      "{ broken",
      JSON.stringify({ id: "e2e-2", text: "Полное письмо" }),
      JSON.stringify({ id: "e2e-3" }),
    ].join("\n");
    await corpus.locator('input[type="file"]').setInputFiles({ name: "samples.jsonl", mimeType: "text/plain", buffer: Buffer.from(file) });
    const question = page.getByRole("alertdialog", { name: "В корпусе уже есть письма" });
    await question.getByText("Сейчас в нём 14. Заменить их загружаемыми или добавить к ним?").waitFor();
    await question.getByRole("button", { name: "Добавить" }).click();
    await corpus.getByText("Загружено 2, всего в корпусе 16, пропущено без id/text: 1, нечитаемых строк: 1").waitFor();
    await corpus.getByText("В корпусе 16 образцов").waitFor();
    expect(await corpus.locator(".badge").first().textContent()).toBe("7 писем");

    await corpus.locator('input[type="file"]').setInputFiles({ name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("просто текст\n\n") });
    await corpus.getByText("В файле не нашлось ни одной JSON-строки").waitFor();
  });
});

describe("settings page looks", () => {
  for (const [size, options] of [
    ["desktop", { ...DESKTOP, viewport: { width: 1280, height: 3400 } }],
    ["phone", { ...PHONE, viewport: { width: 390, height: 6400 } }],
  ] as const) {
    it(`draws the ${size} page in both themes without serious accessibility findings`, async () => {
      await resetBackend(baseUrl);
      const session = await openSession(options);
      try {
        const page = await session.context.newPage();
        await signIn(page, baseUrl);
        await page.goto(`${baseUrl}/settings`);
        await page.getByRole("heading", { name: "Модели и синхронизация" }).waitFor();
        await page.locator(".lesson-row").first().waitFor();
        await page.locator(".corpus-stats").waitFor();
        for (const theme of ["dark", "light"] as const) {
          await reloadInTheme(page, theme, ".corpus-stats");
          await page.locator(".lesson-row").first().waitFor();
          await page.locator('iframe.signature-preview[srcdoc*="data:image"]').waitFor();
          expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
          await page.waitForTimeout(300);
          await screenshot(page, `settings-${size}-${theme}`);
          // The signature preview runs no scripts at all; axe's run inside it sometimes starts and then
          // waits for ever on timers that never fire there, so the frame is checked from outside only.
          const preview = page.locator("iframe.signature-preview");
          expect(await preview.getAttribute("title")).toBeTruthy();
          expect(await preview.getAttribute("sandbox")).toBe("");
          await expectAccessible(page, "settings", { exclude: ["iframe.signature-preview"] });
        }
      } finally {
        await session.close();
      }
    }, 240_000);
  }
});
