import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { trackRequest } from "./api/traffic.ts";
import { whenPageSettled } from "./pageSettled.ts";

/** A request under way until the returned function ends it. */
function openRequest(): () => Promise<void> {
  let end: () => void = () => {};
  const request = trackRequest(new Promise<void>((resolve) => (end = resolve)));
  return async () => {
    end();
    await request;
  };
}

/** Watches the promise; `settled()` tells whether and how it has resolved so far. */
function watch(promise: Promise<boolean>): () => boolean | "waiting" {
  let outcome: boolean | "waiting" = "waiting";
  void promise.then((value) => (outcome = value));
  return () => outcome;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance", "requestAnimationFrame"] });
});

afterEach(() => {
  vi.useRealTimers();
});

describe("the page settles", () => {
  it("waits while a request is under way, then for a quiet spell after the last one, then for a drawn frame", async () => {
    const endFirst = openRequest();
    const settled = watch(whenPageSettled({ quietMs: 500, longestWaitMs: 20_000 }));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(settled()).toBe("waiting");

    await endFirst();
    await vi.advanceTimersByTimeAsync(400);
    expect(settled()).toBe("waiting");
    // A request that comes and goes within the spell starts it over.
    await openRequest()();
    await vi.advanceTimersByTimeAsync(400);
    expect(settled()).toBe("waiting");

    await vi.advanceTimersByTimeAsync(100);
    expect(settled()).toBe("waiting");
    await vi.advanceTimersByTimeAsync(300);
    expect(settled()).toBe(true);
  });

  it("starts counting only once the page has loaded", async () => {
    const state = vi.spyOn(document, "readyState", "get").mockReturnValue("loading");
    const settled = watch(whenPageSettled({ quietMs: 500 }));
    await vi.advanceTimersByTimeAsync(5_000);
    expect(settled()).toBe("waiting");
    state.mockReturnValue("complete");
    window.dispatchEvent(new Event("load"));
    await vi.advanceTimersByTimeAsync(400);
    expect(settled()).toBe("waiting");
    await vi.advanceTimersByTimeAsync(500);
    expect(settled()).toBe(true);
  });

  it("does not wait for a network that never goes quiet longer than the longest wait", async () => {
    const end = openRequest();
    const settled = watch(whenPageSettled({ quietMs: 500, longestWaitMs: 20_000 }));
    await vi.advanceTimersByTimeAsync(19_000);
    expect(settled()).toBe("waiting");
    await vi.advanceTimersByTimeAsync(1_500);
    expect(settled()).toBe(true);
    await end();
  });

  it("gives false when aborted while waiting, or before the page has even loaded", async () => {
    const end = openRequest();
    const waiting = new AbortController();
    const settled = watch(whenPageSettled({ signal: waiting.signal }));
    await vi.advanceTimersByTimeAsync(1_000);
    waiting.abort();
    await vi.advanceTimersByTimeAsync(0);
    expect(settled()).toBe(false);
    await end();

    const gone = new AbortController();
    gone.abort();
    const never = watch(whenPageSettled({ signal: gone.signal }));
    await vi.advanceTimersByTimeAsync(30_000);
    expect(never()).toBe(false);
  });
});
