// The moment for work that can wait: the page has loaded, no API request or
// file has been under way for a while, and the screen has been drawn since.
import { requestsUnderWay, watchRequests } from "./api/traffic.ts";

/** How long nothing may be under way before the network counts as quiet. */
export const QUIET_MS = 500;
/** A page that never goes quiet (a stream, a slow server) gets the work all the same after this. */
export const LONGEST_WAIT_MS = 20_000;
/** A hidden page draws nothing; its frame is not waited for longer than this. */
const FRAME_WAIT_MS = 250;

export interface SettleOptions {
  quietMs?: number;
  longestWaitMs?: number;
  signal?: AbortSignal;
}

function untilLoaded(): Promise<void> {
  if (document.readyState === "complete") return Promise.resolve();
  return new Promise((resolve) => window.addEventListener("load", () => resolve(), { once: true }));
}

/** After the next frame has been drawn (or a moment, where no frame comes). */
function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => {
    const fallback = window.setTimeout(resolve, FRAME_WAIT_MS);
    if (typeof requestAnimationFrame !== "function") return;
    requestAnimationFrame(() =>
      window.setTimeout(() => {
        window.clearTimeout(fallback);
        resolve();
      }, 0),
    );
  });
}

/** Watches files the page loads (scripts, styles, pictures): each one finishing counts as traffic. */
function watchFiles(onFile: () => void): () => void {
  if (typeof PerformanceObserver === "undefined" || !PerformanceObserver.supportedEntryTypes?.includes("resource")) return () => {};
  const observer = new PerformanceObserver(onFile);
  observer.observe({ type: "resource" });
  return () => observer.disconnect();
}

function untilQuiet(quietMs: number, longestWaitMs: number, signal: AbortSignal | undefined): Promise<boolean> {
  return new Promise((resolve) => {
    let lastTraffic = performance.now();
    let check: number | undefined;
    const finish = (settled: boolean) => {
      window.clearTimeout(check);
      window.clearTimeout(giveUp);
      stopRequests();
      stopFiles();
      signal?.removeEventListener("abort", onAbort);
      resolve(settled);
    };
    const schedule = () => {
      window.clearTimeout(check);
      if (requestsUnderWay() > 0) return;
      const left = lastTraffic + quietMs - performance.now();
      check = window.setTimeout(() => (performance.now() - lastTraffic >= quietMs ? finish(true) : schedule()), Math.max(0, left));
    };
    const onTraffic = () => {
      lastTraffic = performance.now();
      schedule();
    };
    const onAbort = () => finish(false);
    const giveUp = window.setTimeout(() => finish(true), longestWaitMs);
    const stopRequests = watchRequests(onTraffic);
    const stopFiles = watchFiles(onTraffic);
    signal?.addEventListener("abort", onAbort, { once: true });
    schedule();
  });
}

/**
 * Resolves true once the page has loaded, the network has been quiet for
 * `quietMs` (or `longestWaitMs` has passed) and a frame has been drawn since;
 * false when `signal` aborts first.
 */
export async function whenPageSettled({ quietMs = QUIET_MS, longestWaitMs = LONGEST_WAIT_MS, signal }: SettleOptions = {}): Promise<boolean> {
  await untilLoaded();
  if (signal?.aborted) return false;
  if (!(await untilQuiet(quietMs, longestWaitMs, signal))) return false;
  await afterNextFrame();
  return !signal?.aborted;
}
