// How apiRequest uses the offline store: the store is replaced by a recording
// fake that counts /api/tasks as cacheable and queueable.
import { beforeEach, describe, expect, it, vi } from "vitest";

const store = vi.hoisted(() => {
  const copies = new Map<string, unknown>();
  return {
    copies,
    isCacheablePath: vi.fn((path: string) => path.startsWith("/api/tasks")),
    isQueueable: vi.fn((method: string, path: string) => method !== "GET" && path.startsWith("/api/tasks")),
    cacheKey: vi.fn((path: string) => `key:${path}`),
    readOfflineCopy: vi.fn(async (key: string) => copies.get(key)),
    writeOfflineCopy: vi.fn(async (key: string, body: unknown) => void copies.set(key, body)),
    overlayPending: vi.fn(async (_path: string, body: unknown) => ({ overlaid: body })),
    settleAnswer: vi.fn(async (_path: string, body: unknown) => ({ settled: body })),
    enqueueMutation: vi.fn(async () => {}),
    correctCachedOverview: vi.fn(async () => {}),
    queueLength: vi.fn(async () => 2),
    announceConnection: vi.fn(),
    replayQueue: vi.fn(async () => {}),
    warmOfflineCache: vi.fn(async () => {}),
  };
});
vi.mock("../offline/index.ts", () => store);

import { apiRequest, ApiError } from "./client.ts";

const fetchMock = vi.fn<(input: string, init: RequestInit) => Promise<Response>>();
const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

beforeEach(() => {
  store.copies.clear();
  for (const fn of Object.values(store)) if (typeof fn === "function" && "mockClear" in fn) fn.mockClear();
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
});

describe("apiRequest with the offline store", () => {
  it("stores a cacheable answer and hands it to the store to settle (queue announced, replay, changes laid over)", async () => {
    fetchMock.mockResolvedValue(json([{ id: "t1" }]));
    expect(await apiRequest("/api/tasks")).toEqual({ settled: [{ id: "t1" }] });
    expect(store.writeOfflineCopy).toHaveBeenCalledWith("key:/api/tasks", [{ id: "t1" }]);
    expect(store.settleAnswer).toHaveBeenCalledWith("/api/tasks", [{ id: "t1" }]);
  });

  it("writes nothing for a 204 answer to a GET", async () => {
    fetchMock.mockResolvedValue(new Response(null, { status: 204 }));
    expect(await apiRequest("/api/tasks")).toBeUndefined();
    expect(store.writeOfflineCopy).not.toHaveBeenCalled();
    expect(store.correctCachedOverview).not.toHaveBeenCalled();
  });

  it.each([
    ["no answer", () => Promise.reject(new TypeError("Failed to fetch"))],
    ["a 503", () => Promise.resolve(json({ detail: "занят" }, 503))],
    ["a 200 cut off while reading", () => Promise.resolve(new Response('{"id":', { status: 200 }))],
  ])("answers a cacheable GET from the copy after %s and announces offline", async (_name, failure) => {
    store.copies.set("key:/api/tasks", [{ id: "old" }]);
    fetchMock.mockImplementation(failure);
    expect(await apiRequest("/api/tasks")).toEqual({ overlaid: [{ id: "old" }] });
    expect(store.announceConnection).toHaveBeenCalledWith(true, 2);
  });

  it.each([
    ["404", 404],
    ["422", 422],
  ])("shows a %s to a cacheable GET as the error it is: no copy, not offline", async (_name, status) => {
    store.copies.set("key:/api/tasks", [{ id: "old" }]);
    fetchMock.mockResolvedValue(json({ detail: "Нет доступа к списку" }, status));
    await expect(apiRequest("/api/tasks")).rejects.toMatchObject({ status, message: "Нет доступа к списку" });
    expect(store.readOfflineCopy).not.toHaveBeenCalled();
    expect(store.announceConnection).not.toHaveBeenCalled();
  });

  it("raises the failure of a cacheable GET without a copy", async () => {
    fetchMock.mockResolvedValue(json({ detail: "занят" }, 503));
    await expect(apiRequest("/api/tasks")).rejects.toMatchObject({ status: 503, message: "занят" });
  });

  it.each([
    ["no answer", () => Promise.reject(new TypeError("Failed to fetch"))],
    ["a 502", () => Promise.resolve(new Response("<html>", { status: 502, statusText: "Bad Gateway" }))],
  ])("queues a change after %s and leaves the copies as the service sent them", async (_name, failure) => {
    fetchMock.mockImplementation(failure);
    const body = JSON.stringify({ status: "done" });
    expect(await apiRequest("/api/tasks/t1/status", { method: "POST", body })).toEqual({ queued: true });
    expect(store.enqueueMutation).toHaveBeenCalledWith("POST", "/api/tasks/t1/status", body);
    expect(store.correctCachedOverview).not.toHaveBeenCalled();
    expect(store.announceConnection).toHaveBeenCalledWith(true, 2);
  });

  it.each<[string, (init: RequestInit) => Promise<Response>, boolean, unknown]>([
    ["an empty 200", async () => new Response("", { status: 200 }), false, { value: undefined }],
    ["a 200 that is not JSON", async () => new Response("OK", { status: 200 }), false, { value: undefined }],
    [
      "a 200 whose connection drops while its body is read",
      async () =>
        new Response(
          new ReadableStream({
            start(controller) {
              controller.enqueue(new TextEncoder().encode('{"id":'));
              controller.error(new TypeError("network error"));
            },
          }),
          { status: 200 },
        ),
      false,
      { value: undefined },
    ],
    [
      "the caller's own cancel",
      (init) =>
        new Promise((_resolve, reject) => init.signal?.addEventListener("abort", () => reject(new DOMException("The operation was aborted.", "AbortError")))),
      true,
      { error: "AbortError" },
    ],
  ])("never queues a change after %s", async (_name, answer, cancel, outcome) => {
    fetchMock.mockImplementation((_url, init) => answer(init));
    const controller = new AbortController();
    const pending = apiRequest("/api/tasks/t1/status", { method: "POST", body: '{"status":"done"}', signal: controller.signal }).then(
      (value) => ({ value }),
      (failure: Error) => ({ error: failure.name }),
    );
    if (cancel) controller.abort();
    expect(await pending).toEqual(outcome);
    expect(store.enqueueMutation).not.toHaveBeenCalled();
    expect(store.announceConnection).not.toHaveBeenCalledWith(true, expect.anything());
  });

  it("does not queue a change the server refused, nor one whose body is not text", async () => {
    fetchMock.mockResolvedValue(json({ detail: "Нет такой задачи" }, 404));
    await expect(apiRequest("/api/tasks/t1", { method: "DELETE" })).rejects.toBeInstanceOf(ApiError);
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    await expect(apiRequest("/api/tasks/upload", { method: "POST", body: new FormData() })).rejects.toThrow("Нет связи с сервером");
    expect(store.enqueueMutation).not.toHaveBeenCalled();
  });

  it("corrects the cached overview after a successful change", async () => {
    fetchMock.mockResolvedValue(json({ ok: true }));
    await apiRequest("/api/tasks/t1/category", { method: "POST", body: '{"category":"later"}' });
    expect(store.correctCachedOverview).toHaveBeenCalledWith("POST", "/api/tasks/t1/category", '{"category":"later"}');
    expect(store.writeOfflineCopy).not.toHaveBeenCalled();
  });
});
