// The offline store against an in-memory IndexedDB: the overlay rules, the
// overview correction, the replay outcomes and the separation of scopes.
import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ACCESS_KEY_STORAGE_KEY, OFFLINE_EVENT, QUEUE_SEEN_EMPTY_KEY, QUEUE_VERSION_KEY, SERVER_ADDRESS_KEY } from "../names.ts";
import { apiRequest } from "../api/client.ts";
import type { QueuedChange } from "./store.ts";
import {
  applyQueuedChanges,
  cacheKey,
  cacheScope,
  correctCachedOverview,
  enqueueMutation,
  isCacheablePath,
  isQueueable,
  overlayPending,
  queueLength,
  readOfflineCopy,
  replayQueue,
  writeOfflineCopy,
} from "./index.ts";
import { checkQueueAhead, queueSeenEmpty } from "./queueMark.ts";
import * as store from "./store.ts";
import { countChanges, listChanges } from "./store.ts";
import { INBOX_LIST_PATH, warmOfflineCache, warmPaths } from "./warm.ts";

const SERVER = "http://192.168.1.10:8000";
const TASK_A = "aaaaaaaa-0000-4000-8000-000000000001";
const TASK_B = "bbbbbbbb-0000-4000-8000-000000000002";
const LETTER_A = "cccccccc-0000-4000-8000-000000000003";
const LETTER_B = "dddddddd-0000-4000-8000-000000000004";

const fetchMock = vi.fn<(input: string, init: RequestInit) => Promise<Response>>();
const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

function signInAs(key: string, server = SERVER) {
  localStorage.setItem(ACCESS_KEY_STORAGE_KEY, key);
  localStorage.setItem(SERVER_ADDRESS_KEY, server);
}

let nextId = 1;
function change(method: string, path: string, body?: unknown): QueuedChange {
  return { id: nextId++, scope: "s", method, path, body: body === undefined ? null : JSON.stringify(body), createdAt: Date.UTC(2026, 0, 5, 9) };
}

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.removeItem(QUEUE_VERSION_KEY);
  localStorage.removeItem(QUEUE_SEEN_EMPTY_KEY);
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
  signInAs("key-of-the-first-user-0123456789");
});

afterEach(() => vi.unstubAllGlobals());

describe("paths", () => {
  it.each([
    ["/api/emails?limit=100&offset=0", true],
    ["/api/emails", false],
    [`/api/emails/${LETTER_A}`, true],
    [`/api/emails/${LETTER_A.toUpperCase()}/thread`, true],
    [`/api/emails/${LETTER_A}/attachments`, false],
    ["/api/emails/unread-count?kind=personal", true],
    ["/api/emails/offline?per_direction=100", false],
    ["/api/tasks", true],
    ["/api/tasks?x=1", false],
    ["/api/calendar/events?start=2026-01-05&days=7", true],
    ["/api/dashboard", true],
    ["/api/settings", false],
  ])("%s cacheable: %s", (path, expected) => {
    expect(isCacheablePath(path)).toBe(expected);
  });

  it.each([
    ["POST", "/api/tasks", true],
    ["PUT", "/api/tasks", false],
    ["GET", `/api/tasks/${TASK_A}`, false],
    ["DELETE", `/api/tasks/${TASK_A}`, true],
    ["PATCH", `/api/tasks/${TASK_A}/category`, true],
    ["POST", `/api/tasks/${TASK_A}/comments`, false],
    ["POST", `/api/calendar/tasks/${TASK_A}`, true],
    ["DELETE", `/api/reminders/${TASK_A}`, true],
    ["POST", `/api/reminders/${TASK_A}/snooze`, false],
    ["POST", `/api/emails/${LETTER_A}/seen`, true],
    ["POST", `/api/emails/${LETTER_A}/delete`, true],
    ["POST", "/api/emails/seen-all", true],
    ["POST", "/api/calendar/prefs", true],
    ["POST", "/api/calendar/events/delete", true],
    ["POST", "/api/emails/send", false],
  ])("%s %s queueable: %s", (method, path, expected) => {
    expect(isQueueable(method, path)).toBe(expected);
  });

  it("keys copies by server, a fingerprint of the access key and the exact path", () => {
    const scope = cacheScope();
    expect(scope).toMatch(new RegExp(`^${SERVER.replace(/[.]/g, "\\.")}\\|[0-9a-f]{16}$`));
    expect(scope).not.toContain("0123456789");
    signInAs("another-key-with-the-same-end-0123456789");
    expect(cacheScope()).not.toBe(scope);
    localStorage.removeItem(ACCESS_KEY_STORAGE_KEY);
    expect(cacheKey("/api/tasks")).toBe(`${SERVER}|anonymous|/api/tasks`);
  });
});

describe("overlay of queued changes", () => {
  const task = (id: string, extra: object = {}) => ({ id, title: id.slice(0, 1), status: "inbox", category: "medium", personal: false, ...extra });
  const letter = (id: string, flags: string[] | undefined = []) => ({ id, subject: "Тема", flags, thread_unread: !flags?.includes("\\Seen") });

  it.each<[string, string, unknown, QueuedChange[], unknown]>([
    [
      "new task at the front",
      "/api/tasks",
      [task(TASK_A)],
      [change("POST", "/api/tasks", { client_id: TASK_B, title: "Позвонить" })],
      [
        expect.objectContaining({
          id: TASK_B,
          title: "Позвонить",
          status: "inbox",
          category: "medium",
          personal: false,
          details: null,
          source_subject: null,
          created_at: "2026-01-05T09:00:00.000Z",
          offline_pending: true,
        }),
        task(TASK_A),
      ],
    ],
    ["new task already listed", "/api/tasks", [task(TASK_B)], [change("POST", "/api/tasks", { client_id: TASK_B, title: "Позвонить" })], [task(TASK_B)]],
    ["deleted task", "/api/tasks", [task(TASK_A), task(TASK_B)], [change("DELETE", `/api/tasks/${TASK_A}`)], [task(TASK_B)]],
    ["delete through a field path", "/api/tasks", [task(TASK_A)], [change("DELETE", `/api/tasks/${TASK_A}/status`)], []],
    [
      "edited task",
      "/api/tasks",
      [task(TASK_A)],
      [change("PATCH", `/api/tasks/${TASK_A}`, { title: "Новое", due_text: "завтра" })],
      [task(TASK_A, { title: "Новое", due_text: "завтра" })],
    ],
    [
      "one field only",
      "/api/tasks",
      [task(TASK_A)],
      [change("POST", `/api/tasks/${TASK_A}/status`, { status: "done", title: "нет" })],
      [task(TASK_A, { status: "done" })],
    ],
    [
      "overview without deleted and finished tasks",
      "/api/dashboard",
      { urgent: [{ id: TASK_A }, { id: TASK_B }, { id: "ee" }], reminders_due: [{ task_id: TASK_A }, { task_id: TASK_B }, { task_id: "ee" }], mail: {} },
      [change("DELETE", `/api/tasks/${TASK_A}`), change("POST", `/api/tasks/${TASK_B}/status`, { status: "done" })],
      { urgent: [{ id: "ee" }], reminders_due: [{ task_id: "ee" }], mail: {} },
    ],
    [
      "overview with a task only moved",
      "/api/dashboard",
      { urgent: [{ id: TASK_A }] },
      [change("POST", `/api/tasks/${TASK_A}/status`, { status: "doing" })],
      { urgent: [{ id: TASK_A }] },
    ],
    [
      "calendar prefs and deletion",
      "/api/calendar/events?start=2026-01-05&days=7",
      {
        ok: true,
        events: [
          { uid: "u1", href: "/h1", start: "S1" },
          { uid: "u1", href: "/h1", start: "S2" },
          { uid: "u2", href: "/h2", start: "S1" },
        ],
      },
      [
        change("POST", "/api/calendar/prefs", { uid: "u1", start: "S1", optional: true }),
        change("POST", "/api/calendar/events/delete", { href: "/h2", start: "S1" }),
      ],
      {
        ok: true,
        events: [
          { uid: "u1", href: "/h1", start: "S1", optional: true },
          { uid: "u1", href: "/h1", start: "S2" },
        ],
      },
    ],
    [
      "calendar without events",
      "/api/calendar/events?start=x",
      { ok: false },
      [change("POST", "/api/calendar/prefs", { uid: "u1" })],
      { ok: false, events: [] },
    ],
    [
      "mail list: deleted, read, unread",
      "/api/emails?limit=100",
      [letter(LETTER_A), letter(LETTER_B, ["\\Seen", "\\Flagged"]), letter("ff", undefined)],
      [
        change("POST", `/api/emails/${LETTER_A}/seen`),
        change("POST", `/api/emails/${LETTER_B}/seen`, { seen: false }),
        change("POST", "/api/emails/ff/delete"),
      ],
      [
        { ...letter(LETTER_A), flags: ["\\Seen"], thread_unread: false },
        { ...letter(LETTER_B), flags: ["\\Flagged"], thread_unread: true },
      ],
    ],
    [
      "mail: read twice gives one flag",
      "/api/emails?q=1",
      [letter(LETTER_A, ["\\Seen"])],
      [change("POST", `/api/emails/${LETTER_A}/seen`, { seen: true })],
      [{ ...letter(LETTER_A, ["\\Seen"]), thread_unread: false }],
    ],
    [
      "mail: all read, then one unread",
      "/api/emails?x",
      [letter(LETTER_A), letter(LETTER_B)],
      [change("POST", "/api/emails/seen-all"), change("POST", `/api/emails/${LETTER_B}/seen`, { seen: false })],
      [
        { ...letter(LETTER_A), flags: ["\\Seen"], thread_unread: false },
        { ...letter(LETTER_B), flags: [], thread_unread: true },
      ],
    ],
    [
      "opened letter marked read",
      `/api/emails/${LETTER_A}`,
      { id: LETTER_A, body: "Текст" },
      [change("POST", `/api/emails/${LETTER_A}/seen`)],
      { id: LETTER_A, body: "Текст", flags: ["\\Seen"], thread_unread: false },
    ],
    [
      "opened letter deleted",
      `/api/emails/${LETTER_A}`,
      { id: LETTER_A, flags: [] },
      [change("POST", `/api/emails/${LETTER_A}/delete`)],
      { id: LETTER_A, flags: [], deleted: true },
    ],
    ["other paths unchanged", "/api/settings", { a: 1 }, [change("POST", "/api/emails/seen-all")], { a: 1 }],
  ])("%s", (_name, path, body, changes, expected) => {
    expect(applyQueuedChanges(path, body, changes)).toEqual(expected);
  });

  it("returns the very body when nothing is queued", () => {
    const body = [task(TASK_A)];
    expect(applyQueuedChanges("/api/tasks", body, [])).toBe(body);
  });
});

describe("the store through the API client", () => {
  const heard: { offline: boolean; queued: number }[] = [];
  const listen = (event: Event) => heard.push((event as CustomEvent).detail);
  beforeEach(() => {
    heard.length = 0;
    window.addEventListener(OFFLINE_EVENT, listen);
  });
  afterEach(() => window.removeEventListener(OFFLINE_EVENT, listen));

  it("answers from the copy offline, queues a deletion and shows it at once, then replays it", async () => {
    const dashboard = { urgent: [{ id: TASK_A }], reminders_due: [{ task_id: TASK_A, title: "t" }], mail: {} };
    fetchMock.mockImplementation(async (url) => (url.endsWith("/api/tasks") ? json([{ id: TASK_A }, { id: TASK_B }]) : json(dashboard)));
    await apiRequest("/api/tasks");
    await apiRequest("/api/dashboard");
    await vi.waitFor(async () => expect(await readOfflineCopy(cacheKey("/api/dashboard"))).toEqual(dashboard));

    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    expect(await apiRequest(`/api/tasks/${TASK_A}`, { method: "DELETE" })).toEqual({ queued: true });
    expect(heard.at(-1)).toEqual({ offline: true, queued: 1 });
    expect(await apiRequest("/api/tasks")).toEqual([{ id: TASK_B }]);
    expect(await apiRequest("/api/dashboard")).toEqual({ urgent: [], reminders_due: [], mail: {} });
    // The stored overview stays as the service sent it: the change is laid over it only when read.
    expect(await readOfflineCopy(cacheKey("/api/dashboard"))).toEqual(dashboard);

    fetchMock.mockReset();
    fetchMock.mockResolvedValue(new Response(null, { status: 204 }));
    await replayQueue();
    expect(fetchMock).toHaveBeenCalledWith(`${SERVER}/api/tasks/${TASK_A}`, expect.objectContaining({ method: "DELETE", body: null }));
    const headers = fetchMock.mock.calls[0][1].headers as Headers;
    expect(headers.get("Authorization")).toBe("Bearer key-of-the-first-user-0123456789");
    expect(headers.get("Content-Type")).toBeNull();
    expect(await queueLength()).toBe(0);
    expect(heard.at(-1)).toEqual({ offline: false, queued: 0 });
  });

  it("lays a queued change over the service's answer, announces the queue with it and replays it", async () => {
    await enqueueMutation("DELETE", `/api/tasks/${TASK_A}`, null);
    fetchMock.mockImplementation(async (_url, init) =>
      init.method === "DELETE" ? new Response(null, { status: 204 }) : json([{ id: TASK_A }, { id: TASK_B }]),
    );
    expect(await apiRequest("/api/tasks")).toEqual([{ id: TASK_B }]);
    expect(heard[0]).toEqual({ offline: false, queued: 1 });
    await vi.waitFor(async () => expect(await queueLength()).toBe(0));
    expect(fetchMock).toHaveBeenCalledWith(`${SERVER}/api/tasks/${TASK_A}`, expect.objectContaining({ method: "DELETE" }));
  });

  it("answers without reading the queue once it was found empty, and never misses a change queued since, in any tab", async () => {
    fetchMock.mockImplementation(async (_url, init) =>
      init.method === "DELETE" ? new Response(null, { status: 204 }) : json([{ id: TASK_A }, { id: TASK_B }]),
    );
    const reads = vi.spyOn(store, "listChanges");
    expect(await apiRequest("/api/tasks")).toEqual([{ id: TASK_A }, { id: TASK_B }]);
    expect(reads).toHaveBeenCalledTimes(1);
    // Found empty: the next answers do not wait for the store, even one that never answers.
    reads.mockImplementation(() => new Promise(() => {}));
    expect(await apiRequest("/api/tasks")).toEqual([{ id: TASK_A }, { id: TASK_B }]);
    expect(heard.at(-1)).toEqual({ offline: false, queued: 0 });
    reads.mockRestore();
    // Another tab queues a deletion through the same store and storage: the queue is read again.
    await enqueueMutation("DELETE", `/api/tasks/${TASK_A}`, null);
    expect(await apiRequest("/api/tasks")).toEqual([{ id: TASK_B }]);
    // Another access key has its own queue: an empty one here says nothing about it.
    await vi.waitFor(async () => expect(await queueLength()).toBe(0));
    await apiRequest("/api/tasks");
    signInAs("another-key-of-somebody-else-9876");
    const others = vi.spyOn(store, "listChanges");
    await apiRequest("/api/tasks");
    expect(others).toHaveBeenCalled();
    others.mockRestore();
  });

  it("marks nothing as empty when the queue cannot be read, or was added to while it was read", async () => {
    // The service is too busy for the replay, so the queued deletion stays queued.
    fetchMock.mockImplementation(async (_url, init) => (init.method === "DELETE" ? json({ detail: "занят" }, 503) : json([{ id: TASK_A }, { id: TASK_B }])));
    const reads = vi.spyOn(store, "listChanges").mockRejectedValueOnce(new Error("store closed"));
    await apiRequest("/api/tasks");
    expect(localStorage.getItem(QUEUE_SEEN_EMPTY_KEY)).toBeNull();
    // The read starts before a deletion is queued and misses it; the deletion outdates the read.
    reads.mockImplementationOnce(async (scope) => {
      const missed = await store.listChanges(scope);
      await enqueueMutation("DELETE", `/api/tasks/${TASK_A}`, null);
      return missed;
    });
    expect(await apiRequest("/api/tasks")).toEqual([{ id: TASK_A }, { id: TASK_B }]);
    reads.mockRestore();
    expect(await apiRequest("/api/tasks")).toEqual([{ id: TASK_B }]);
    expect(await queueLength()).toBe(1);
  });

  it.each([
    ["no database yet", async (): Promise<void> => {}, true],
    ["a database with nothing queued", async (): Promise<void> => void (await queueLength()), true],
    [
      "a change of another access key",
      async (): Promise<void> => {
        signInAs("another-key-of-somebody-else-9876");
        await enqueueMutation("DELETE", `/api/tasks/${TASK_A}`, null);
        signInAs("key-of-the-first-user-0123456789");
      },
      true,
    ],
    ["a change of this access key", async (): Promise<void> => void (await enqueueMutation("DELETE", `/api/tasks/${TASK_A}`, null)), false],
  ] as const)("at start-up, %s: the queue is taken as empty only when it is", async (_name, before, empty) => {
    await before();
    localStorage.removeItem(QUEUE_SEEN_EMPTY_KEY);
    const existed = (await indexedDB.databases()).length;
    await checkQueueAhead();
    expect(queueSeenEmpty()).toBe(empty);
    // The look never creates the database.
    expect((await indexedDB.databases()).length).toBe(existed);
    fetchMock.mockImplementation(async (_url, init) => (init.method === "DELETE" ? json({ detail: "занят" }, 503) : json([{ id: TASK_A }, { id: TASK_B }])));
    expect(await apiRequest("/api/tasks")).toEqual(empty ? [{ id: TASK_A }, { id: TASK_B }] : [{ id: TASK_B }]);
    // The copy is written all the same.
    await vi.waitFor(async () => expect(await readOfflineCopy(cacheKey("/api/tasks"))).toEqual([{ id: TASK_A }, { id: TASK_B }]));
  });

  it("finds a list again only with the same query order", async () => {
    fetchMock.mockResolvedValueOnce(json([{ id: LETTER_A, flags: [] }]));
    await apiRequest("/api/emails?kind=personal&limit=100");
    await vi.waitFor(async () => expect(await readOfflineCopy(cacheKey("/api/emails?kind=personal&limit=100"))).toBeDefined());
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    expect(await apiRequest("/api/emails?kind=personal&limit=100")).toEqual([{ id: LETTER_A, flags: [] }]);
    await expect(apiRequest("/api/emails?limit=100&kind=personal")).rejects.toThrow(/Нет связи с сервером/);
  });

  it("keeps two access keys apart: copies, queue and replay", async () => {
    await writeOfflineCopy(cacheKey("/api/tasks"), [{ id: TASK_A }]);
    await enqueueMutation("DELETE", `/api/tasks/${TASK_A}`, null);
    signInAs("another-key-of-somebody-else-9876");
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    await expect(apiRequest("/api/tasks")).rejects.toThrow();
    expect(await queueLength()).toBe(0);
    expect(await overlayPending("/api/tasks", [{ id: TASK_A }])).toEqual([{ id: TASK_A }]);
    fetchMock.mockClear();
    await replayQueue();
    expect(fetchMock).not.toHaveBeenCalled();
    expect(await countChanges()).toBe(1);
    signInAs("key-of-the-first-user-0123456789");
    expect(await queueLength()).toBe(1);
  });

  it.each([
    ["2xx", () => json({ ok: true }), [], 2, false],
    ["404 to a DELETE", () => json({ detail: "нет" }, 404), [], 2, false],
    ["409", () => json({ detail: "конфликт" }, 409), [], 2, false],
    ["503", () => json({ detail: "занят" }, 503), ["first", "second"], 1, false],
    // Nothing answered: the line must not claim the connection is back.
    ["no answer", () => Promise.reject(new TypeError("Failed to fetch")), ["first", "second"], 1, true],
  ] as const)("replay: the first change answered %s", async (_name, firstAnswer, left, sent, offline) => {
    const method = _name === "404 to a DELETE" ? "DELETE" : "POST";
    await enqueueMutation(method, `/api/tasks/${TASK_A}`, method === "POST" ? '{"title":"first"}' : null);
    await enqueueMutation("POST", `/api/tasks/${TASK_B}`, '{"title":"second"}');
    fetchMock.mockImplementationOnce(async () => firstAnswer()).mockResolvedValue(json({ ok: true }));
    await replayQueue();
    expect(fetchMock).toHaveBeenCalledTimes(sent);
    const remaining = await listChanges(cacheScope());
    expect(remaining.map((item) => (item.path.endsWith(TASK_A) ? "first" : "second"))).toEqual(left);
    expect(heard.at(-1)).toEqual({ offline, queued: left.length });
  });

  it.each<[string, () => void | Response, number]>([
    ["the user signs out", () => void localStorage.removeItem(ACCESS_KEY_STORAGE_KEY), 2],
    ["another user signs in", () => signInAs("another-key-of-somebody-else-9876"), 2],
    ["the key is refused with 401", () => json({ detail: "Нужен ключ доступа" }, 401), 3],
  ])("a pass sends one scope with its own key and stops, keeping the rest, when %s", async (_name, duringFirst, left) => {
    const firstKey = "key-of-the-first-user-0123456789";
    const scope = cacheScope();
    for (const letter of [LETTER_A, LETTER_B, TASK_A]) await enqueueMutation("POST", `/api/emails/${letter}/seen`, null);
    fetchMock.mockImplementationOnce(async () => duringFirst() ?? json({ ok: true })).mockResolvedValue(json({ ok: true }));
    await replayQueue();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect((fetchMock.mock.calls[0][1].headers as Headers).get("Authorization")).toBe(`Bearer ${firstKey}`);
    expect(await listChanges(scope)).toHaveLength(left);
    // The same key signed in again picks up where the pass stopped, in order.
    signInAs(firstKey);
    fetchMock.mockClear();
    await replayQueue();
    expect(fetchMock.mock.calls.map(([url]) => url.split("/")[5])).toEqual([LETTER_A, LETTER_B, TASK_A].slice(3 - left));
    expect(fetchMock.mock.calls.every(([, init]) => (init.headers as Headers).get("Authorization") === `Bearer ${firstKey}`)).toBe(true);
  });

  it("sends a change again when its removal failed after the service took it: at least once", async () => {
    await enqueueMutation("POST", `/api/emails/${LETTER_A}/seen`, null);
    await enqueueMutation("POST", `/api/emails/${LETTER_B}/seen`, null);
    fetchMock.mockResolvedValue(json({ ok: true }));
    vi.spyOn(IDBObjectStore.prototype, "delete").mockImplementationOnce(() => {
      throw new DOMException("the disk is full", "UnknownError");
    });
    await replayQueue();
    await replayQueue();
    // A read mark is safe to repeat.
    expect(fetchMock.mock.calls.map(([url]) => url)).toEqual([
      `${SERVER}/api/emails/${LETTER_A}/seen`,
      `${SERVER}/api/emails/${LETTER_A}/seen`,
      `${SERVER}/api/emails/${LETTER_B}/seen`,
    ]);
    expect(await queueLength()).toBe(0);
  });

  it("gives a task queued without its own client_id one, and keeps one it has", async () => {
    await enqueueMutation("POST", "/api/tasks", JSON.stringify({ title: "Из письма", source_email_id: LETTER_A }));
    await enqueueMutation("POST", "/api/tasks", JSON.stringify({ client_id: TASK_B, title: "С доски" }));
    const [fromLetter, fromBoard] = (await listChanges(cacheScope())).map((item) => JSON.parse(item.body ?? "{}"));
    expect(fromLetter).toEqual({ client_id: expect.stringMatching(/^[0-9a-f-]{36}$/), title: "Из письма", source_email_id: LETTER_A });
    expect(fromBoard).toEqual({ client_id: TASK_B, title: "С доски" });
  });

  it.each<[string, string, string | null, unknown, string[], number]>([
    ["a created task the service has", "/api/tasks", JSON.stringify({ client_id: TASK_A, title: "t" }), [{ id: TASK_A }], [], 0],
    ["a created task the service lacks", "/api/tasks", JSON.stringify({ client_id: TASK_A, title: "t" }), [{ id: TASK_B }], ["POST /api/tasks"], 0],
    ["a task the service has put in the calendar", `/api/calendar/tasks/${TASK_A}`, null, [{ id: TASK_A, calendar_uid: "ev-1" }], [], 0],
    ["a task not yet in the calendar", `/api/calendar/tasks/${TASK_A}`, null, [{ id: TASK_A, calendar_uid: null }], [`POST /api/calendar/tasks/${TASK_A}`], 0],
    ["a created task while the tasks cannot be read", "/api/tasks", JSON.stringify({ client_id: TASK_A, title: "t" }), null, [], 1],
  ])("sends %s again only when the service lacks it", async (_name, path, body, tasks, sentAgain, left) => {
    await enqueueMutation("POST", path, body);
    // The first pass sends it and no answer comes: it may or may not have arrived.
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    await replayQueue();
    expect(await queueLength()).toBe(1);
    fetchMock.mockReset();
    fetchMock.mockImplementation(async (url, init) => {
      if (url.endsWith("/api/tasks") && (init.method ?? "GET") === "GET") return tasks === null ? json({ detail: "занят" }, 503) : json(tasks);
      return json({ ok: true });
    });
    await replayQueue();
    const sent = fetchMock.mock.calls.filter(([, init]) => init.method === "POST").map(([url, init]) => `${init.method} ${url.slice(SERVER.length)}`);
    expect(sent).toEqual(sentAgain);
    expect(await queueLength()).toBe(left);
  });

  it("runs one replay pass at a time, in queue order", async () => {
    await enqueueMutation("POST", `/api/emails/${LETTER_A}/seen`, null);
    await enqueueMutation("POST", `/api/emails/${LETTER_B}/delete`, null);
    let release: () => void = () => {};
    fetchMock.mockImplementationOnce(() => new Promise<Response>((resolve) => (release = () => resolve(json({})))));
    fetchMock.mockResolvedValue(json({}));
    const first = replayQueue();
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(1));
    await replayQueue();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    release();
    await first;
    expect(fetchMock.mock.calls.map(([url]) => url)).toEqual([`${SERVER}/api/emails/${LETTER_A}/seen`, `${SERVER}/api/emails/${LETTER_B}/delete`]);
  });

  it("corrects the cached overview after a change that succeeded, and ignores a missing copy", async () => {
    await correctCachedOverview("DELETE", `/api/tasks/${TASK_A}`, null);
    await writeOfflineCopy(cacheKey("/api/dashboard"), { urgent: [{ id: TASK_A }], reminders_due: [] });
    await correctCachedOverview("POST", `/api/tasks/${TASK_A}/status`, '{"status":"done"}');
    expect(await readOfflineCopy(cacheKey("/api/dashboard"))).toEqual({ urgent: [], reminders_due: [] });
  });

  it("fails a change with its own failure when the store cannot take it", async () => {
    vi.stubGlobal("indexedDB", undefined);
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    await expect(apiRequest(`/api/tasks/${TASK_A}`, { method: "DELETE" })).rejects.toThrow(/Нет связи с сервером/);
  });
});

describe("warming", () => {
  it("keeps the lists and every letter for offline reading, and survives a failing request", async () => {
    const full = [
      { id: LETTER_A, body_text: "Текст А" },
      { id: LETTER_B, body_text: "Текст Б" },
    ];
    fetchMock.mockImplementation(async (url) => {
      if (url.includes("/api/emails/offline")) return json(full);
      if (url.includes("/api/emails?")) return json([{ id: LETTER_A, flags: [] }]);
      if (url.endsWith("/api/dashboard")) return json({ detail: "занят" }, 503);
      return json([]);
    });
    await warmOfflineCache(new Date(2026, 0, 5, 10));
    expect(await readOfflineCopy(cacheKey(`/api/emails/${LETTER_B}`))).toEqual(full[1]);
    await vi.waitFor(async () => expect(await readOfflineCopy(cacheKey(INBOX_LIST_PATH))).toEqual([{ id: LETTER_A, flags: [] }]));
    expect(await readOfflineCopy(cacheKey("/api/dashboard"))).toBeUndefined();
  });

  it("keeps every letter of an answer longer than one turn's share", async () => {
    const letters = Array.from({ length: 23 }, (_, index) => ({ id: `letter-${index}`, body_text: `Текст ${index}` }));
    fetchMock.mockImplementation(async (url) => json(url.includes("/api/emails/offline") ? letters : []));
    await warmOfflineCache(new Date(2026, 0, 5, 10));
    for (const letter of letters) expect(await readOfflineCopy(cacheKey(`/api/emails/${letter.id}`))).toEqual(letter);
  });

  it("stores the lists as the service sent them, so a change it later refuses does not stay in the copy", async () => {
    const inbox = [{ id: LETTER_A, flags: [], thread_unread: true }];
    await enqueueMutation("POST", `/api/emails/${LETTER_A}/seen`, '{"seen":true}');
    fetchMock.mockImplementation(async (url) => {
      if (url.includes("/api/emails?")) return json(inbox);
      if (url.includes("/seen")) return json({ detail: "Письмо не найдено" }, 409);
      return json([]);
    });
    await warmOfflineCache(new Date(2026, 0, 5, 10));
    await vi.waitFor(async () => expect(await readOfflineCopy(cacheKey(INBOX_LIST_PATH))).toEqual(inbox));
    await replayQueue();
    expect(await queueLength()).toBe(0);
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    expect(await apiRequest(INBOX_LIST_PATH)).toEqual(inbox);
  });

  it("asks for today and the Monday of the week in local time", () => {
    const paths = warmPaths(new Date(2026, 0, 4, 23, 30)); // a Sunday
    expect(paths).toContain("/api/calendar/events?start=2026-01-04&days=1");
    expect(paths).toContain("/api/calendar/events?start=2025-12-29&days=7");
    expect(paths).toContain("/api/emails/offline?per_direction=100");
  });
});

describe("the database connection", () => {
  it("is opened once and kept for the operations that follow", async () => {
    const open = vi.spyOn(globalThis.indexedDB, "open");
    await writeOfflineCopy("k1", { a: 1 });
    await Promise.all([readOfflineCopy("k1"), enqueueMutation("POST", `/api/tasks/${TASK_A}/status`, "{}"), queueLength()]);
    expect(await readOfflineCopy("k1")).toEqual({ a: 1 });
    expect(open).toHaveBeenCalledTimes(1);
  });

  it("steps aside when another page deletes the database, then opens it afresh", async () => {
    await writeOfflineCopy("k1", { a: 1 });
    const deletion = await new Promise<string>((resolve) => {
      const request = globalThis.indexedDB.deleteDatabase("mirovela-offline");
      request.onblocked = () => resolve("blocked");
      request.onsuccess = () => resolve("deleted");
    });
    expect(deletion).toBe("deleted");
    expect(await readOfflineCopy("k1")).toBeUndefined();
    await writeOfflineCopy("k2", { b: 2 });
    expect(await readOfflineCopy("k2")).toEqual({ b: 2 });
  });
});
