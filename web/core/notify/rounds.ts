// What both watchers share: rounds that never overlap, run at start, on an
// interval and on the window and page events that mean "look again", and the
// time-limited reads of the backend.
import { apiFetch } from "../api/client.ts";
import { BACKGROUND_POLL_EVENT, NETWORK_RESTORED_EVENT } from "../names.ts";

const REQUEST_TIME_LIMIT_MS = 15_000;
const WINDOW_TRIGGERS = ["online", "focus", NETWORK_RESTORED_EVENT, BACKGROUND_POLL_EVENT];

/**
 * Runs `round` now, every `intervalMs` and on each trigger; returns the stop
 * function. A round receives the watcher's signal: stopping aborts the reads
 * it is waiting for, and a round must neither notify nor set a timer once the
 * signal has fired.
 */
export function startRounds(round: (signal: AbortSignal) => Promise<void>, intervalMs: number, onStop: () => void = () => {}): () => void {
  const life = new AbortController();
  let running = false;
  const run = () => {
    if (running || life.signal.aborted) return;
    running = true;
    void round(life.signal)
      .catch(() => {})
      .finally(() => {
        running = false;
      });
  };
  const timer = window.setInterval(run, intervalMs);
  for (const name of WINDOW_TRIGGERS) window.addEventListener(name, run);
  document.addEventListener("visibilitychange", run);
  run();
  return () => {
    life.abort();
    window.clearInterval(timer);
    for (const name of WINDOW_TRIGGERS) window.removeEventListener(name, run);
    document.removeEventListener("visibilitychange", run);
    onStop();
  };
}

/** GET through the API client, given up after 15 s or when `stop` fires. */
export async function fetchWithLimit(path: string, stop?: AbortSignal): Promise<Response> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), REQUEST_TIME_LIMIT_MS);
  const onStop = () => controller.abort(stop?.reason);
  if (stop?.aborted) onStop();
  stop?.addEventListener("abort", onStop);
  try {
    return await apiFetch(path, { signal: controller.signal });
  } finally {
    clearTimeout(timer);
    stop?.removeEventListener("abort", onStop);
  }
}

export function withCount(template: string, count: number): string {
  return template.replace("{n}", String(count));
}
