// The reads a page makes as it opens, started with its code at start-up, so
// that their answers are on the way while the first script, the page's code and
// the texts still load instead of after the page is first drawn. The page takes
// each answer once, the first time it asks for the same path; an answer not
// taken soon after start-up is let go, and the page asks the service afresh.
import { apiRequest } from "./client.ts";

/** How long after it was asked for an early answer may still stand in for the page's own read. */
export const EARLY_READ_KEEP_MS = 10_000;

interface EarlyRead {
  answer: Promise<unknown>;
  askedAt: number;
  /** The answer, once it has arrived (a failure is never kept here). */
  arrived?: { value: unknown };
}

const early = new Map<string, EarlyRead>();

/** Asks for each path now, unless it is already on its way. */
export function readEarly(paths: readonly string[]): void {
  for (const path of paths) {
    if (early.has(path)) continue;
    const answer = apiRequest(path);
    const read: EarlyRead = { answer, askedAt: Date.now() };
    // A read the page never takes has nobody to hear its failure; a taken one is heard by the page.
    answer.then(
      (value) => {
        read.arrived = { value };
      },
      () => {},
    );
    early.set(path, read);
  }
}

/** A page's read of `path` as it opens: the early answer the first time, when there is a recent one, else a new request. */
export function readOnOpen<T>(path: string): Promise<T> {
  const read = early.get(path);
  early.delete(path);
  if (read && Date.now() - read.askedAt <= EARLY_READ_KEEP_MS) return read.answer as Promise<T>;
  return apiRequest<T>(path);
}

/**
 * The early answers for all the paths when every one has already arrived and is recent, taken as
 * `readOnOpen` takes them; else null, and the early reads stay for `readOnOpen`. A page draws such
 * answers in its first pass instead of after a paint without them.
 */
export function takeArrived(...paths: string[]): unknown[] | null {
  const reads = paths.map((path) => early.get(path));
  const now = Date.now();
  if (!reads.every((read) => read?.arrived && now - read.askedAt <= EARLY_READ_KEEP_MS)) return null;
  for (const path of paths) early.delete(path);
  return reads.map((read) => read!.arrived!.value);
}
