// The offline copy and the mutation queue in Chromium against the stand-in
// backend, which is switched unreachable and back.
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import type { Dashboard, LetterSummary, Task } from "../core/api/types.ts";
import { backendCall, changesReceived, DEMO_KEY, resetBackend, setReachable } from "./backend.ts";
import { DESKTOP, openSession, screenshot, signIn, type Page, type Session } from "./browser.ts";

const baseUrl = inject("baseUrl");

/** The harness page puts the interface's API client here. */
type HarnessWindow = Window & { mirovelaTest: { apiRequest(path: string, init: RequestInit): Promise<unknown> } };
const INBOX = "/api/emails?limit=100&offset=0&kind=personal&direction=inbound";
const WAITING = "Без связи — показываю локальные данные · ждут отправки: ";

/** Calls the interface's own API client inside the page. */
function request<T>(page: Page, path: string, init?: RequestInit): Promise<T> {
  return page.evaluate(([path, init]) => (window as unknown as HarnessWindow).mirovelaTest.apiRequest(path, init ?? {}), [path, init] as const) as Promise<T>;
}

function storedKeys(page: Page): Promise<string[]> {
  return page.evaluate(
    () =>
      new Promise<string[]>((resolve, reject) => {
        const opening = indexedDB.open("mirovela-offline", 1);
        // Looking must not create the database before the page does (it would have no stores).
        opening.onupgradeneeded = () => opening.transaction?.abort();
        opening.onerror = () => (opening.error?.name === "AbortError" ? resolve([]) : reject(opening.error));
        opening.onsuccess = () => {
          const db = opening.result;
          if (!db.objectStoreNames.contains("responses")) return resolve([]);
          const keys = db.transaction("responses").objectStore("responses").getAllKeys();
          keys.onsuccess = () => {
            db.close();
            resolve(keys.result.map(String));
          };
        };
      }),
  );
}

/** The number of changes waiting in the page's offline store, of every scope. */
function queuedChanges(page: Page): Promise<number> {
  return page.evaluate(
    () =>
      new Promise<number>((resolve, reject) => {
        const opening = indexedDB.open("mirovela-offline", 1);
        // Looking must not create the database before the page does (it would have no stores).
        opening.onupgradeneeded = () => opening.transaction?.abort();
        opening.onerror = () => (opening.error?.name === "AbortError" ? resolve(0) : reject(opening.error));
        opening.onsuccess = () => {
          const db = opening.result;
          const count = db.transaction("mutations").objectStore("mutations").count();
          count.onsuccess = () => {
            db.close();
            resolve(count.result);
          };
        };
      }),
  );
}

describe("offline copy and queue", () => {
  let session: Session;
  beforeAll(async () => {
    await resetBackend(baseUrl);
    session = await openSession(DESKTOP);
  });
  afterAll(async () => {
    await setReachable(baseUrl, true);
    await session.close();
  });

  it("reads the overview, tasks and a letter from the copy, queues a deletion and a read mark, survives a reload and replays in order", async () => {
    const dashboard = await backendCall<Dashboard>(baseUrl, "/api/dashboard");
    const task = dashboard.urgent[0];
    expect(task).toBeDefined();
    const letter = (await backendCall<LetterSummary[]>(baseUrl, `${INBOX}&unread=true`))[0];
    expect(letter.flags).not.toContain("\\Seen");

    const page = await session.context.newPage();
    await signIn(page, baseUrl);
    // The frame warms the copy: both lists, the overview, tasks and the letters to read offline.
    await expect
      .poll(() => storedKeys(page), { timeout: 15_000 })
      .toEqual(
        expect.arrayContaining([
          expect.stringMatching(/\|\/api\/dashboard$/),
          expect.stringMatching(new RegExp(`\\|/api/emails/${letter.id}$`)),
          expect.stringMatching(/\|\/api\/tasks$/),
        ]),
      );
    // It began only once the overview had its summary and the network had then been quiet for half a second.
    const timing = await page.evaluate(() => {
      const first = (part: string) =>
        performance.getEntriesByType("resource").find((entry) => entry.name.includes(part)) as PerformanceResourceTiming | undefined;
      return { summaryAnswered: first("/api/dashboard")?.responseEnd, copyAskedFor: first("/api/emails/offline")?.startTime };
    });
    expect(timing.copyAskedFor).toBeGreaterThan((timing.summaryAnswered ?? Number.POSITIVE_INFINITY) + 500);

    const probe = await session.context.newPage();
    await probe.goto(`${baseUrl}/e2e/harness.html`);
    await setReachable(baseUrl, false);
    try {
      const cachedOverview = await request<Dashboard>(probe, "/api/dashboard");
      expect(cachedOverview.urgent.map((item) => item.id)).toContain(task.id);
      expect((await request<Task[]>(probe, "/api/tasks")).map((item) => item.id)).toContain(task.id);
      const opened = await request<LetterSummary>(probe, `/api/emails/${letter.id}`);
      expect(opened.subject).toBe(letter.subject);

      expect(await request(probe, `/api/tasks/${task.id}`, { method: "DELETE" })).toEqual({ queued: true });
      expect(await request(probe, `/api/emails/${letter.id}/seen`, { method: "POST", body: JSON.stringify({ seen: true }) })).toEqual({ queued: true });
      await probe.locator(".connection-banner").getByText(`${WAITING}2`).waitFor();

      // Shown at once, wherever the copy is read.
      const assertChangesShown = async () => {
        expect((await request<Task[]>(probe, "/api/tasks")).map((item) => item.id)).not.toContain(task.id);
        const overview = await request<Dashboard>(probe, "/api/dashboard");
        expect(overview.urgent.map((item) => item.id)).not.toContain(task.id);
        expect(overview.reminders_due.map((item) => item.task_id)).not.toContain(task.id);
        expect((await request<LetterSummary>(probe, `/api/emails/${letter.id}`)).flags).toContain("\\Seen");
        const inbox = await request<LetterSummary[]>(probe, INBOX);
        expect(inbox.find((item) => item.id === letter.id)?.thread_unread).toBe(false);
      };
      await assertChangesShown();

      // A reload while offline: the frame comes up, its status line counts the waiting changes.
      await page.reload();
      await page.locator(".frame").waitFor();
      await page.locator(".connection-banner").getByText(`${WAITING}2`).waitFor({ timeout: 15_000 });
      await screenshot(page, "offline-status-line");
      await probe.reload();
      await assertChangesShown();
      expect(await changesReceived(baseUrl)).toEqual([]);
    } finally {
      await setReachable(baseUrl, true);
    }

    // Back online: the frame's next successful request replays the queue, in order.
    await page.locator(".connection-banner").waitFor({ state: "detached", timeout: 15_000 });
    expect(await changesReceived(baseUrl)).toEqual([`DELETE /api/tasks/${task.id}`, `POST /api/emails/${letter.id}/seen`]);
    expect((await backendCall<Task[]>(baseUrl, "/api/tasks")).map((item) => item.id)).not.toContain(task.id);
    expect((await backendCall<LetterSummary>(baseUrl, `/api/emails/${letter.id}`)).flags).toContain("\\Seen");
    await page.close();
    await probe.close();
  });

  it("sends each change queued offline exactly once and in order, across a sign-out during the replay and a new sign-in", async () => {
    await resetBackend(baseUrl);
    const [first, second] = await backendCall<LetterSummary[]>(baseUrl, `${INBOX}&unread=true`);
    const task = (await backendCall<Task[]>(baseUrl, "/api/tasks"))[0];
    expect(second).toBeDefined();
    expect(task).toBeDefined();
    const expected = [`POST /api/emails/${first.id}/seen`, `POST /api/emails/${second.id}/seen`, `DELETE /api/tasks/${task.id}`];

    const page = await session.context.newPage();
    await signIn(page, baseUrl);
    const probe = await session.context.newPage();
    await probe.goto(`${baseUrl}/e2e/harness.html`);
    await setReachable(baseUrl, false);
    try {
      for (const change of expected) {
        const [method, path] = change.split(" ");
        expect(await request(probe, path, { method, body: method === "POST" ? JSON.stringify({ seen: true }) : undefined })).toEqual({ queued: true });
      }
    } finally {
      await probe.close();
    }

    // The first replayed change is held on its way until the user has signed out.
    let arrived: () => void = () => {};
    const held = new Promise<void>((resolve) => (arrived = resolve));
    let release: () => void = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    const firstPath = expected[0].split(" ")[1];
    await page.route(
      (url) => url.pathname === firstPath,
      async (route) => {
        arrived();
        await gate;
        await route.continue();
      },
    );
    await setReachable(baseUrl, true);
    // The frame's next request that the service answers starts the replay.
    await held;
    await page.locator(".sidebar").getByTitle("Выйти").click();
    await page.getByLabel("Ключ доступа").waitFor();
    release();
    await expect.poll(() => changesReceived(baseUrl), { timeout: 15_000 }).toEqual(expected.slice(0, 1));
    await page.unroute((url) => url.pathname === firstPath);

    // Signed in again with the same key, in the same page: the rest follows, each once.
    await page.getByLabel("Ключ доступа").fill(DEMO_KEY);
    await page.getByRole("button", { name: "Войти" }).click();
    await page.locator(".frame").waitFor();
    await expect.poll(() => changesReceived(baseUrl), { timeout: 15_000 }).toEqual(expected);
    await expect.poll(() => queuedChanges(page), { timeout: 15_000 }).toBe(0);
    expect(await changesReceived(baseUrl)).toEqual(expected);
    await page.close();
  });
  it.each([
    ["a new task held before the service took it", "create", "request"],
    ["a new task the service took, its answer lost", "create", "answer"],
    ["a task put in the calendar by the service, its answer lost", "calendar", "answer"],
  ] as const)("replays %s from a fresh page over the same database: it arrives once", async (_name, kind, lost) => {
    await resetBackend(baseUrl);
    const dated = (await backendCall<Task[]>(baseUrl, "/api/tasks")).find((task) => task.due_at !== null && task.calendar_uid === null);
    expect(dated).toBeDefined();
    const title = "Забрать справку из бухгалтерии";
    const path = kind === "create" ? "/api/tasks" : `/api/calendar/tasks/${dated!.id}`;
    const body = kind === "create" ? JSON.stringify({ title, due_text: null, category: "medium", personal: false }) : undefined;
    const arrivals = async () => (await changesReceived(baseUrl)).filter((change) => change === `POST ${path}`);

    const page = await session.context.newPage();
    await signIn(page, baseUrl);
    await page.close();
    const first = await session.context.newPage();
    await first.goto(`${baseUrl}/e2e/harness.html`);
    await setReachable(baseUrl, false);
    expect(await request(first, path, { method: "POST", body })).toEqual({ queued: true });
    await setReachable(baseUrl, true);

    // The replay's request never completes: held on its way until the page closes, or taken by the
    // service and its connection broken before the answer.
    let arrived: () => void = () => {};
    const onItsWay = new Promise<void>((resolve) => (arrived = resolve));
    await first.route(
      (url) => url.pathname === path,
      async (route) => {
        if (route.request().method() !== "POST") return route.continue();
        if (lost === "answer") {
          await route.fetch();
          await route.abort("connectionreset");
        }
        arrived();
      },
    );
    // An answered read starts the replay.
    await request(first, "/api/tasks");
    await onItsWay;
    expect(await arrivals()).toHaveLength(lost === "answer" ? 1 : 0);
    await first.close();

    const fresh = await session.context.newPage();
    await fresh.goto(`${baseUrl}/e2e/harness.html`);
    await request(fresh, "/api/tasks");
    await expect.poll(() => queuedChanges(fresh), { timeout: 15_000 }).toBe(0);
    expect(await arrivals()).toHaveLength(1);
    const tasks = await backendCall<Task[]>(baseUrl, "/api/tasks");
    if (kind === "create") expect(tasks.filter((task) => task.title === title)).toHaveLength(1);
    else expect(tasks.find((task) => task.id === dated!.id)?.calendar_uid).toBeTruthy();
    await fresh.close();
  });
});
