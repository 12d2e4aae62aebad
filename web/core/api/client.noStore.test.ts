// apiRequest when the offline store's module cannot be loaded (the page lost
// its connection before the store was ever needed): requests go on as if the
// store had failed.
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../offline/load.ts", () => ({ loadOffline: () => Promise.reject(new TypeError("Failed to fetch dynamically imported module")) }));

import { apiRequest } from "./client.ts";

const fetchMock = vi.fn<(input: string, init: RequestInit) => Promise<Response>>();

beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
});

describe("apiRequest without the offline store", () => {
  it.each([
    ["a read", "GET", '[{"id":"t1"}]', [{ id: "t1" }]],
    ["a change", "POST", '{"ok":true}', { ok: true }],
  ])("answers %s as the service sent it", async (_name, method, body, expected) => {
    fetchMock.mockResolvedValue(new Response(body, { status: 200 }));
    expect(await apiRequest("/api/tasks", { method, body: method === "GET" ? undefined : "{}" })).toEqual(expected);
  });

  it("raises the connection failure of a change instead of queueing it", async () => {
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    await expect(apiRequest("/api/tasks/0a1b", { method: "DELETE" })).rejects.toThrow("Нет связи с сервером");
  });
});
