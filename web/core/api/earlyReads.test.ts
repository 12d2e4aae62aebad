import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EARLY_READ_KEEP_MS, readEarly, readOnOpen, takeArrived } from "./earlyReads.ts";

let asked: string[] = [];

beforeEach(() => {
  asked = [];
  localStorage.setItem("kestrova_token", "demo-key");
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string) => {
      asked.push(url);
      if (url.includes("broken")) return new Response(JSON.stringify({ detail: "сломано" }), { status: 400 });
      return new Response(JSON.stringify({ url, nth: asked.length }), { status: 200, headers: { "Content-Type": "application/json" } });
    }),
  );
});

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

describe("early reads", () => {
  it.each<[string, { later: number; readAgain: boolean; requests: number }]>([
    ["the first read as the page opens takes the early answer", { later: 0, readAgain: false, requests: 1 }],
    ["a second read asks the service again", { later: 0, readAgain: true, requests: 2 }],
    ["an early answer asked for too long ago is let go", { later: EARLY_READ_KEEP_MS + 1, readAgain: false, requests: 2 }],
    ["one asked for just within the time is taken", { later: EARLY_READ_KEEP_MS, readAgain: false, requests: 1 }],
  ])("%s", async (name, { later, readAgain, requests }) => {
    vi.useFakeTimers({ toFake: ["Date"] });
    const path = `/api/dashboard?case=${encodeURIComponent(name)}`;
    readEarly([path]);
    vi.setSystemTime(Date.now() + later);
    const first = await readOnOpen<{ url: string; nth: number }>(path);
    expect(first.url).toBe(path);
    if (readAgain) expect((await readOnOpen<{ nth: number }>(path)).nth).toBe(2);
    expect(asked).toEqual(Array(requests).fill(path));
  });

  it("asks once for a path already on its way and answers another path afresh", async () => {
    readEarly(["/api/tasks?early=1", "/api/tasks?early=1"]);
    await readOnOpen("/api/tasks?early=2");
    await readOnOpen("/api/tasks?early=1");
    expect(asked).toEqual(["/api/tasks?early=1", "/api/tasks?early=2"]);
  });

  it("hands the page the failure of an early read it takes", async () => {
    readEarly(["/api/broken"]);
    await expect(readOnOpen("/api/broken")).rejects.toThrow("сломано");
    expect(asked).toEqual(["/api/broken"]);
  });

  it("gives answers for the first pass only when all have arrived, and then no read asks again", async () => {
    readEarly(["/api/emails?first=1", "/api/emails/unread-count?first=1"]);
    // Nothing has arrived yet: nothing is taken, and the reads stay for the page.
    expect(takeArrived("/api/emails?first=1", "/api/emails/unread-count?first=1")).toBeNull();
    await readOnOpen("/api/emails?first=1");
    expect(takeArrived("/api/emails?first=1", "/api/emails/unread-count?first=1")).toBeNull();
    await vi.waitFor(() => expect(takeArrived("/api/emails/unread-count?first=1")).not.toBeNull());
    expect(takeArrived("/api/emails/unread-count?first=1")).toBeNull();
    expect(asked).toEqual(["/api/emails?first=1", "/api/emails/unread-count?first=1"]);

    readEarly(["/api/dashboard?first=1", "/api/broken?first=1"]);
    await readOnOpen("/api/tasks?later=1");
    await vi.waitFor(() => expect(asked).toHaveLength(5));
    // A failed early read is never drawn as an answer; the page's own read hears the failure.
    expect(takeArrived("/api/dashboard?first=1", "/api/broken?first=1")).toBeNull();
    await expect(readOnOpen("/api/broken?first=1")).rejects.toThrow("сломано");
    expect(takeArrived("/api/dashboard?first=1")).toEqual([{ url: "/api/dashboard?first=1", nth: 3 }]);
  });
});
