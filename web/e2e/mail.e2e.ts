// The mail page in Chromium against the stand-in backend: the list and its
// requests, paging, keys, the reader with its marks, a hostile letter, remote
// content held back, a thread with its summaries and tasks, attachments, the
// phone layout, screenshots and accessibility in both themes.
import { afterAll, beforeAll, beforeEach, describe, expect, inject, it } from "vitest";
import { expectAccessible as expectAccessibleAs } from "./accessibility.ts";
import type { LetterSummary } from "../core/api/types.ts";
import { backendCall, changesReceived, deliverLetter, remoteRequests, resetBackend } from "./backend.ts";
import { DESKTOP, openSession, reloadInTheme, screenshot, signIn, storeItem, type Page, type Session } from "./browser.ts";
import { THEME_STORAGE_KEY } from "../core/names.ts";

const baseUrl = inject("baseUrl");
const DEFAULT_QUERY = "limit=100&offset=0&kind=personal&direction=inbound";

async function letterAbout(words: string): Promise<LetterSummary> {
  const [row] = await backendCall<LetterSummary[]>(baseUrl, `/api/emails?limit=100&offset=0&q=${encodeURIComponent(words)}`);
  if (!row) throw new Error(`no letter about ${words}`);
  return row;
}

/** The letter's body painted in its frame (or as text). */
async function bodyShown(page: Page, id: string): Promise<void> {
  await page.locator(`.reader[data-letter-id="${id}"] .letter-body-content`).waitFor();
}

/** The letter's own frame holds the sender's markup, not ours. */
async function expectAccessible(page: Page): Promise<void> {
  await expectAccessibleAs(page, "mail", { exclude: [".letter-frame"] });
}

describe("mail page", () => {
  let session: Session;
  let page: Page;
  beforeAll(async () => {
    session = await openSession(DESKTOP);
    page = await session.context.newPage();
    await resetBackend(baseUrl);
    await signIn(page, baseUrl);
  });
  afterAll(() => session.close());
  beforeEach(async () => {
    await resetBackend(baseUrl);
    await page.setViewportSize(DESKTOP.viewport);
    await storeItem(page, THEME_STORAGE_KEY, "dark");
  });

  it("asks for the default view, opens the first inbound letter and moves with j/k and о/л", async () => {
    const requests: string[] = [];
    page.on("request", (request) => {
      const url = new URL(request.url());
      if (url.pathname.startsWith("/api/emails")) requests.push(`${request.method()} ${url.pathname}${url.search}`);
    });
    await page.goto(`${baseUrl}/mail`);
    const first = (await backendCall<LetterSummary[]>(baseUrl, `/api/emails?${DEFAULT_QUERY}`)).find((row) => row.direction === "inbound")!;
    await page.waitForURL(`${baseUrl}/mail/${first.id}`);
    await bodyShown(page, first.id);
    expect(requests.filter((line) => line.startsWith("GET /api/emails?") || line.startsWith("GET /api/emails/unread-count"))).toEqual(
      expect.arrayContaining([`GET /api/emails?${DEFAULT_QUERY}`, `GET /api/emails/unread-count?${DEFAULT_QUERY}`]),
    );
    expect(requests.find((line) => line.startsWith("GET /api/emails?limit="))).toBe(`GET /api/emails?${DEFAULT_QUERY}`);

    const rows = await page.locator("[data-mail-row]").evaluateAll((links) => links.map((link) => link.getAttribute("data-mail-row")));
    // Playwright types only the Latin layout; the Russian letters arrive as the browser would send them.
    const press = (key: string) =>
      /[a-z]/.test(key)
        ? page.keyboard.press(key)
        : page.evaluate((value) => document.body.dispatchEvent(new KeyboardEvent("keydown", { key: value, bubbles: true })), key);
    for (const [key, index] of [
      ["j", 1],
      ["о", 2],
      ["k", 1],
      ["л", 0],
      ["k", 0],
    ] as const) {
      await press(key);
      await page.waitForURL(`${baseUrl}/mail/${rows[index]}`);
      await bodyShown(page, rows[index]!);
    }
    await expect.poll(() => page.locator("[data-mail-row][aria-current]").getAttribute("data-mail-row")).toBe(rows[0]);
    // Typing in the search field moves nothing.
    await page.getByRole("searchbox").focus();
    await page.keyboard.press("j");
    expect(new URL(page.url()).pathname).toBe(`/mail/${rows[0]}`);
    page.removeAllListeners("request");
  });

  it("loads the second page when the list is scrolled near its end", async () => {
    await page.goto(`${baseUrl}/mail`);
    await page.getByRole("button", { name: "Всё", exact: true }).click();
    await page.getByRole("button", { name: "Все", exact: true }).click();
    await expect.poll(() => page.locator("[data-mail-row]").count()).toBe(100);
    const second = page.waitForRequest((request) => request.url().includes("/api/emails?limit=100&offset=100"));
    await page.locator(".mail-list-scroll").evaluate((list) => list.scrollTo(0, list.scrollHeight));
    await second;
    await expect.poll(() => page.locator("[data-mail-row]").count()).toBeGreaterThan(100);
    const ids = await page.locator("[data-mail-row]").evaluateAll((links) => links.map((link) => link.getAttribute("data-mail-row")));
    expect(new Set(ids).size).toBe(ids.length);
  });

  it("marks a letter read on opening, keeps it unread when asked, and deletes it after the question", async () => {
    const letter = await letterAbout("Перевод сына");
    expect(letter.flags).not.toContain("\\Seen");
    await page.goto(`${baseUrl}/mail/${letter.id}`);
    await bodyShown(page, letter.id);
    await expect.poll(async () => (await backendCall<LetterSummary>(baseUrl, `/api/emails/${letter.id}`)).flags).toContain("\\Seen");
    await page.getByRole("button", { name: "Непрочитанное" }).click();
    await page.getByRole("button", { name: "Прочитано" }).waitFor();
    await expect.poll(async () => (await backendCall<LetterSummary>(baseUrl, `/api/emails/${letter.id}`)).flags).not.toContain("\\Seen");
    await page.locator(`[data-mail-row="${letter.id}"] .mail-tag-unread`).waitFor();

    await page.locator(".reader-delete").click();
    const question = page.getByRole("alertdialog", { name: "Убрать письмо в корзину?" });
    await question.getByText(letter.subject).waitFor();
    await question.getByRole("button", { name: "Удалить" }).click();
    await page.waitForURL((url) => url.pathname !== `/mail/${letter.id}`);
    // A wide window opens the first inbound letter again after the return to /mail.
    await page.waitForURL((url) => /^\/mail\/[0-9a-f-]{36}$/.test(url.pathname));
    await expect.poll(() => page.locator(`[data-mail-row="${letter.id}"]`).count()).toBe(0);
    expect(await changesReceived(baseUrl)).toEqual(expect.arrayContaining([`POST /api/emails/${letter.id}/seen`, `POST /api/emails/${letter.id}/delete`]));
  });

  it("shows a hostile letter without running any of it, in a frame whose only way out is a clicked link's new tab", async () => {
    const hostile = await letterAbout("Счёт заблокирован");
    // Any script of the letter would set window.top.__letterScriptRan.
    await page.goto(`${baseUrl}/mail/${hostile.id}`);
    await bodyShown(page, hostile.id);
    const frame = page.locator("iframe.letter-frame");
    await frame.waitFor();
    await page.waitForTimeout(1000);
    expect(await frame.getAttribute("sandbox")).toBe("allow-same-origin allow-popups allow-popups-to-escape-sandbox");
    expect(await frame.getAttribute("title")).toBe("Содержимое письма");
    const probe = await page.evaluate(() => {
      const element = document.querySelector("iframe.letter-frame") as HTMLIFrameElement;
      const inner = element.contentWindow as (Window & { __MIROVELA__?: unknown }) | null;
      return {
        ran: (window as unknown as { __letterScriptRan?: string }).__letterScriptRan ?? null,
        stolen: localStorage.getItem("stolen"),
        frameAddress: inner?.location.href,
        bridge: typeof inner?.__MIROVELA__,
        forms: element.contentDocument?.querySelectorAll('form, input, script, iframe, object, embed, meta[http-equiv="refresh"], base[href]').length,
        overlay: element.contentDocument ? getComputedStyle(element.contentDocument.querySelector("div")!).position : "",
        page: location.pathname,
      };
    });
    expect(probe).toEqual({
      ran: null,
      stolen: null,
      frameAddress: "about:srcdoc",
      bridge: "undefined",
      forms: 0,
      overlay: "static",
      page: `/mail/${hostile.id}`,
    });
    expect(await remoteRequests(baseUrl)).toEqual([]);

    // A link opens in a new tab, never in the frame.
    await session.context.route("https://example.org/**", (route) => route.fulfill({ contentType: "text/plain", body: "outside" }));
    const opened = session.context.waitForEvent("page");
    await page.frameLocator("iframe.letter-frame").getByRole("link", { name: "Оплатить на сайте" }).click();
    const tab = await opened;
    await tab.waitForURL("https://example.org/pay");
    await tab.close();
    expect(await page.evaluate(() => (document.querySelector("iframe.letter-frame") as HTMLIFrameElement).contentWindow?.location.href)).toBe("about:srcdoc");
  });

  it("fetches no remote picture until asked on that letter", async () => {
    const tracking = await letterAbout("Вебинар: цифровая");
    await page.goto(`${baseUrl}/mail/${tracking.id}`);
    await bodyShown(page, tracking.id);
    await page.locator("iframe.letter-frame").waitFor();
    await page.waitForTimeout(800);
    expect(await remoteRequests(baseUrl)).toEqual([]);
    await page.getByRole("button", { name: "Показать внешние картинки" }).click();
    await expect.poll(() => remoteRequests(baseUrl)).toEqual(expect.arrayContaining(["/remote/banner.png", "/remote/open.gif?id=42"]));
  });

  it("draws a large letter whole, a part at a time, running nothing of it and fetching nothing remote until asked", async () => {
    const remote = "%%REMOTE_ORIGIN%%/remote";
    const rows = Array.from({ length: 40 }, (_, row) => `<tr><td>${row}</td><td>Ученик ${row}</td><td>${"5 4 ".repeat(20)}</td></tr>`).join("");
    const section = (index: number) =>
      `<h3>Раздел ${index}</h3><p>Сводка раздела ${index}.</p><img src="x" onerror="window.top.__letterScriptRan = 'handler ${index}'"><script>window.top.__letterScriptRan = "script ${index}"</script><table>${rows}</table>`;
    const html = `<div><img src="${remote}/large.png">${Array.from({ length: 120 }, (_, index) => section(index)).join("\n")}<p>Конец выгрузки</p></div>`;
    expect(html.length).toBeGreaterThan(512 * 1024);
    const large = await deliverLetter(baseUrl, {
      subject: "Большая выгрузка",
      body_html: html,
      body_text: "Большая выгрузка",
      received_at: new Date(Date.now() + 5 * 60_000).toISOString(),
    });
    await page.goto(`${baseUrl}/mail/${large.id}`);
    await bodyShown(page, large.id);
    const frameText = () =>
      page.evaluate(() => (document.querySelector("iframe.letter-frame") as HTMLIFrameElement | null)?.contentDocument?.body.textContent ?? "");
    await expect.poll(frameText).toContain("Раздел 0");
    await expect.poll(frameText, { timeout: 20_000 }).toContain("Конец выгрузки");
    const drawn = await page.evaluate(() => {
      const doc = (document.querySelector("iframe.letter-frame") as HTMLIFrameElement).contentDocument!;
      return {
        sections: doc.querySelectorAll("h3").length,
        rows: doc.querySelectorAll("tr").length,
        scripts: doc.querySelectorAll("script, [onerror]").length,
      };
    });
    expect(drawn).toEqual({ sections: 120, rows: 120 * 40, scripts: 0 });
    expect(await page.evaluate(() => (window as Window & { __letterScriptRan?: string }).__letterScriptRan ?? null)).toBeNull();
    expect(await remoteRequests(baseUrl)).toEqual([]);
    await page.getByRole("button", { name: "Показать внешние картинки" }).click();
    await expect.poll(() => remoteRequests(baseUrl)).toEqual(["/remote/large.png"]);
    await expect.poll(frameText, { timeout: 20_000 }).toContain("Конец выгрузки");
  });

  it("writes the next letter into the same frame, still sandboxed and running nothing, but never into one that was allowed remote content", async () => {
    const remote = "%%REMOTE_ORIGIN%%/remote";
    // Newer than every other letter, the first one on top.
    const letter = (subject: string, body_html: string, minutesAhead: number) =>
      deliverLetter(baseUrl, { subject, body_html, body_text: subject, received_at: new Date(Date.now() + minutesAhead * 60_000).toISOString() });
    const hostile = await letter(
      "Второе письмо",
      `<p>Второе письмо</p><script>window.top.__letterScriptRan = "script"</script><img src="x" onerror="window.top.__letterScriptRan = 'handler'"><img src="${remote}/second.png">`,
      1,
    );
    const plain = await letter("Первое письмо", `<p>Первое письмо</p><img src="${remote}/first.png">`, 2);
    const frameText = () =>
      page.evaluate(() => (document.querySelector("iframe.letter-frame") as HTMLIFrameElement | null)?.contentDocument?.body.textContent ?? "");
    const tagFrame = () => page.evaluate(() => Object.assign(document.querySelector("iframe.letter-frame")!, { __tagged: true }));
    const probe = () =>
      page.evaluate(() => {
        const frame = document.querySelector("iframe.letter-frame") as HTMLIFrameElement & { __tagged?: boolean };
        return {
          same: frame.__tagged === true,
          frames: document.querySelectorAll("iframe.letter-frame").length,
          sandbox: frame.getAttribute("sandbox"),
          address: frame.contentWindow?.location.href,
          policy: frame.contentDocument?.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute("content"),
          ran: (window as unknown as { __letterScriptRan?: string }).__letterScriptRan ?? null,
          scripts: frame.contentDocument?.querySelectorAll("script, [onerror]").length,
        };
      });
    const policy = "default-src 'none'; img-src blob: data:; style-src 'unsafe-inline'; font-src data:; media-src blob: data:";

    await page.goto(`${baseUrl}/mail/${plain.id}`);
    await bodyShown(page, plain.id);
    await page.locator(`[data-mail-row="${hostile.id}"]`).waitFor();
    await expect.poll(frameText).toContain("Первое письмо");
    await tagFrame();
    await page.keyboard.press("j");
    await page.waitForURL(`${baseUrl}/mail/${hostile.id}`);
    await expect.poll(frameText).toContain("Второе письмо");
    await page.waitForTimeout(500);
    expect(await probe()).toEqual({
      same: true,
      frames: 1,
      sandbox: "allow-same-origin allow-popups allow-popups-to-escape-sandbox",
      address: "about:srcdoc",
      policy,
      ran: null,
      scripts: 0,
    });
    expect(await remoteRequests(baseUrl)).toEqual([]);

    // Allowed on this letter, remote content loads; the letter before it gets a frame of its own that holds it back.
    await page.getByRole("button", { name: "Показать внешние картинки" }).click();
    await expect.poll(() => remoteRequests(baseUrl)).toEqual(["/remote/second.png"]);
    await tagFrame();
    await page.keyboard.press("k");
    await page.waitForURL(`${baseUrl}/mail/${plain.id}`);
    await expect.poll(frameText).toContain("Первое письмо");
    await page.waitForTimeout(500);
    expect(await probe()).toMatchObject({ same: false, frames: 1, policy, ran: null });
    expect(await remoteRequests(baseUrl)).toEqual(["/remote/second.png"]);
  });

  it("shows a thread with its summary, the letter's summary and tasks written out from it", async () => {
    const last = await letterAbout("итоговый список");
    await page.goto(`${baseUrl}/mail/${last.id}`);
    await bodyShown(page, last.id);
    const thread = page.getByRole("region", { name: "Вся переписка" });
    await thread.getByText("· 7").waitFor();
    expect(await thread.locator(".thread-item.open:not(.current)").count()).toBe(6);
    await thread.getByRole("button", { name: "Сводка ветки" }).click();
    await thread
      .locator(".thread-summary")
      .getByText(/В переписке 7 писем/)
      .waitFor();
    await page.locator(".summary-strip").getByRole("button", { name: "Кратко" }).click();
    await page
      .locator(".summary-strip.filled")
      .getByText(/Соколова пишет/)
      .waitFor();
    await page.getByRole("button", { name: "Выписать задачи" }).click();
    await page.getByText("Добавлено 3 задачи").waitFor();
    const tasks = await backendCall<{ source_email_id: string | null }[]>(baseUrl, "/api/tasks");
    expect(tasks.filter((task) => task.source_email_id === last.id)).toHaveLength(3);
    await page.getByRole("button", { name: "Показать цитату и пересылку" }).click();
    await page.locator("iframe.letter-frame").waitFor();
    await screenshot(page, "mail-thread-desktop-dark");
  });

  it("previews a PDF attachment in an overlay and downloads an archive", async () => {
    const last = await letterAbout("итоговый список");
    await page.goto(`${baseUrl}/mail/${last.id}`);
    await bodyShown(page, last.id);
    await page.getByRole("button", { name: /^Расписание 9 классов\.pdf/ }).click();
    const overlay = page.getByRole("dialog", { name: "Расписание 9 классов.pdf" });
    await overlay.locator(".attachment-preview-body.pdf iframe").waitFor();
    await screenshot(page, "mail-attachment-preview");
    await page.keyboard.press("Escape");
    await overlay.waitFor({ state: "detached" });
    const download = page.waitForEvent("download");
    await page.getByRole("button", { name: "Скачать файл: Работы олимпиады.zip" }).click();
    expect((await download).suggestedFilename()).toBe("Работы олимпиады.zip");
    await page.getByRole("button", { name: "Прочитать вложения" }).click();
    await page.getByRole("button", { name: "Перечитать (1 из 3 читаются)" }).waitFor();
    await page.getByText("· формат не читается").first().waitFor();
  });

  it.each(["dark", "light"] as const)(
    "draws the %s theme on a desktop and a phone, with no serious accessibility finding",
    async (theme) => {
      const pictures = await letterAbout("новогодний концерт");
      {
        await page.setViewportSize(DESKTOP.viewport);
        await page.goto(`${baseUrl}/mail/${pictures.id}`);
        await reloadInTheme(page, theme, ".mail-page");
        await bodyShown(page, pictures.id);
        await page.waitForTimeout(700);
        await screenshot(page, `mail-desktop-${theme}`);
        await expectAccessible(page);

        await page.setViewportSize({ width: 390, height: 844 });
        await page.goto(`${baseUrl}/mail`);
        await page.locator("[data-mail-row]").first().waitFor();
        expect(await page.locator(".reader-pane").isVisible()).toBe(false);
        await screenshot(page, `mail-phone-list-${theme}`);
        await expectAccessible(page);
        await page.locator(`[data-mail-row]`).nth(1).click();
        await page.locator(".reader .letter-body-content").waitFor();
        expect(await page.locator(".mail-list-pane").isVisible()).toBe(false);
        await page.waitForTimeout(500);
        await screenshot(page, `mail-phone-reader-${theme}`);
        await expectAccessible(page);
        await page.getByRole("link", { name: "К списку" }).click();
        await page.waitForURL(`${baseUrl}/mail`);
        await page.locator(".mail-list-pane").waitFor();
      }
    },
    300_000,
  );
});
