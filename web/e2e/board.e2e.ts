// The tasks board in Chromium against the stand-in backend.
import { afterAll, beforeAll, beforeEach, describe, expect, inject, it } from "vitest";
import { DESKTOP, LAUNCH_ARGS, openSession, signIn, type Page, type Session } from "./browser.ts";
import type { Task } from "../core/api/types.ts";
import { backendCall, changesReceived, resetBackend, setReachable } from "./backend.ts";
import { localInput } from "./work.ts";

const baseUrl = inject("baseUrl");
const tasks = () => backendCall<Task[]>(baseUrl, "/api/tasks");
const taskNamed = async (title: string) => (await tasks()).find((task) => task.title === title);

const column = (page: Page, key: string) => page.locator(`[data-task-category="${key}"]`);
const card = (page: Page, title: string) => page.locator(".task-card", { hasText: title });

describe("tasks board", () => {
  let session: Session;
  let page: Page;
  beforeAll(async () => {
    session = await openSession(DESKTOP);
  });
  afterAll(async () => {
    await setReachable(baseUrl, true);
    await session.close();
  });
  beforeEach(async () => {
    await resetBackend(baseUrl);
    await page?.close();
    page = await session.context.newPage();
    await signIn(page, baseUrl);
    await page.goto(`${baseUrl}/board`);
    await page.locator(".task-board").waitFor();
  });

  it("adds a task by hand and edits it: title, details, an exact due time", async () => {
    await page.getByLabel("Добавить задачу вручную").fill("Позвонить в управление образования");
    await page.getByLabel("срок, если есть").fill("до пятницы");
    await page.getByLabel("В какую колонку доски").selectOption("later");
    await page.getByRole("button", { name: "Добавить" }).click();
    const added = card(page, "Позвонить в управление образования");
    await column(page, "later").locator(".task-card", { hasText: "Позвонить в управление образования" }).getByText("до пятницы").waitFor();
    expect(await page.getByLabel("Добавить задачу вручную").inputValue()).toBe("");
    expect(await taskNamed("Позвонить в управление образования")).toMatchObject({ category: "later", due_text: "до пятницы", personal: false });

    await added.getByRole("button", { name: "Изменить" }).click();
    const editor = page.locator(".task-card:has(.task-editor)");
    await editor.getByLabel("Что сделать").fill("Позвонить в управление о практикантах");
    await editor.getByLabel("Пояснение, если нужно").fill("Спросить про сроки");
    const due = new Date(Date.now() + 5 * 86_400_000);
    due.setHours(10, 0, 0, 0);
    await editor.getByLabel("Срок").fill(localInput(due));
    expect(await editor.getByLabel("или словами: «к педсовету»").count()).toBe(0);
    await editor.getByRole("button", { name: "Сохранить" }).click();
    const edited = card(page, "Позвонить в управление о практикантах");
    await edited.getByText("Спросить про сроки").waitFor();
    // Focus comes back to the card's edit button once the editor closes.
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("data-control"))).toBe("edit");
    expect(await taskNamed("Позвонить в управление о практикантах")).toMatchObject({
      details: "Спросить про сроки",
      due_at: due.toISOString(),
      due_text: null,
    });
    expect(await edited.getByRole("button", { name: "Поставить в календарь" }).count()).toBe(1);
    await edited.getByRole("button", { name: "Поставить в календарь" }).click();
    await edited.getByText("в календаре").waitFor();
    expect((await taskNamed("Позвонить в управление о практикантах"))?.calendar_uid).toBeTruthy();
  });

  it("moves a card by its arrows with the keyboard, keeping focus on it, and by dragging with the mouse", async () => {
    const title = "План олимпиадной подготовки на весну";
    await column(page, "later").getByText(title).waitFor();
    const right = card(page, title).getByRole("button", { name: "В «Контроль»" });
    await right.focus();
    await page.keyboard.press("Enter");
    await column(page, "control").getByText(title).waitFor();
    await expect.poll(async () => (await taskNamed(title))?.category).toBe("control");
    // The card moved to the last column: its right arrow is disabled, so the card itself holds the focus.
    await expect.poll(() => page.evaluate(() => document.activeElement?.closest(".task-card")?.textContent ?? "")).toContain(title);
    expect(await card(page, title).getByRole("button", { name: "В «Перспективное»" }).isEnabled()).toBe(true);

    await card(page, title).locator(".task-title").dragTo(column(page, "urgent"));
    await column(page, "urgent").getByText(title).waitFor();
    await expect.poll(async () => (await taskNamed(title))?.category).toBe("urgent");
    expect(await card(page, title).locator('[data-control="left"]').isDisabled()).toBe(true);

    // A drop on the card's own column sends nothing.
    const before = (await changesReceived(baseUrl)).length;
    await card(page, title).locator(".task-title").dragTo(column(page, "urgent").locator(".task-column-head"));
    expect((await changesReceived(baseUrl)).length).toBe(before);
  });

  it("sets a reminder that falls due in the frame's strip; completes, reopens and deletes a card", async () => {
    await page.clock.install();
    await page.reload();
    const title = "Ответить Орлову о переводе в 7 «Б»";
    const target = card(page, title);
    await target.getByRole("button", { name: "Напомнить" }).click();
    await target.getByRole("button", { name: "через час" }).click();
    await target.getByTitle("Напоминание поставлено").waitFor();
    expect((await taskNamed(title))?.remind_at).toBeTruthy();
    const strip = page.locator(".sidebar .reminders-strip .reminder-card", { hasText: title });
    await page.clock.fastForward("01:01:00");
    await strip.getByRole("button", { name: "Отложить на 30 минут" }).waitFor();

    await target.getByRole("button", { name: "Сделано" }).click();
    await expect.poll(async () => (await taskNamed(title))?.status).toBe("done");
    await page.getByRole("button", { name: /^Сделано · 2 задачи$/ }).click();
    const done = page.locator(".task-card.done", { hasText: title });
    await done.getByRole("button", { name: "Вернуть на доску" }).click();
    await column(page, "medium").getByText(title).waitFor();
    await expect.poll(async () => (await taskNamed(title))?.status).toBe("inbox");

    await card(page, title).getByRole("button", { name: "Удалить" }).click();
    const dialog = page.getByRole("alertdialog", { name: "Удалить задачу?" });
    await dialog.getByRole("button", { name: "Удалить" }).click();
    await card(page, title).waitFor({ state: "detached" });
    expect(await taskNamed(title)).toBeUndefined();
  });

  it("offline, shows a move and a deletion at once and replays them when the backend returns", async () => {
    const moved = "Проверить протокол кафедры математики";
    const removed = "Найти замену на четверг (3-й и 4-й уроки)";
    const ids = { moved: (await taskNamed(moved))!.id, removed: (await taskNamed(removed))!.id };
    await setReachable(baseUrl, false);
    try {
      await card(page, moved).getByRole("button", { name: "В «Перспективное»" }).click();
      await column(page, "later").getByText(moved).waitFor();
      await card(page, removed).getByRole("button", { name: "Удалить" }).click();
      await page.getByRole("alertdialog").getByRole("button", { name: "Удалить" }).click();
      await card(page, removed).waitFor({ state: "detached" });
      await page.locator(".connection-banner").getByText("ждут отправки: 2", { exact: false }).waitFor();
      // Still there after a reload: the list comes from the copy with the queue laid over it.
      await page.reload();
      await column(page, "later").getByText(moved).waitFor();
      expect(await card(page, removed).count()).toBe(0);
    } finally {
      await setReachable(baseUrl, true);
    }
    await expect
      .poll(() => changesReceived(baseUrl), { timeout: 20_000 })
      .toEqual(expect.arrayContaining([`POST /api/tasks/${ids.moved}/category`, `DELETE /api/tasks/${ids.removed}`]));
    expect((await taskNamed(moved))?.category).toBe("later");
    expect(await taskNamed(removed)).toBeUndefined();
  });
});

describe("tasks board served over plain HTTP from a network name", () => {
  // A phone on the home network opens the computer by its name: not a secure context.
  const host = "mirovela-home.test";
  const homeUrl = baseUrl.replace("127.0.0.1", host);
  let session: Session;
  beforeAll(async () => {
    session = await openSession({ ...DESKTOP, args: [...LAUNCH_ARGS, `--host-resolver-rules=MAP ${host} 127.0.0.1`] });
  });
  afterAll(async () => {
    await session.close();
  });

  it("adds a task by hand", async () => {
    await resetBackend(baseUrl);
    const page = await session.context.newPage();
    await signIn(page, homeUrl);
    // Here crypto.randomUUID does not exist; the page must make identifiers without it.
    expect(await page.evaluate(() => [window.isSecureContext, typeof crypto.randomUUID])).toEqual([false, "undefined"]);
    await page.goto(`${homeUrl}/board`);
    await page.locator(".task-board").waitFor();
    await page.getByLabel("Добавить задачу вручную").fill("Сверить расписание кружков");
    await page.getByRole("button", { name: "Добавить" }).click();
    await card(page, "Сверить расписание кружков").waitFor();
    const added = (await tasks()).filter((task) => task.title === "Сверить расписание кружков");
    expect(added).toHaveLength(1);
    expect(added[0].id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});
