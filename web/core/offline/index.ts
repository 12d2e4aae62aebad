// The offline copy and the mutation queue as the API client uses them: copies
// of cacheable answers, changes queued while the service cannot be reached,
// the queued changes laid over what is read, and the replay in queue order.
// Failures of the store never fail a request by themselves.
import { readAccessKey } from "../api/accessKey.ts";
import { apiBase } from "../api/address.ts";
import { currentLanguage } from "../i18n/language.ts";
import { applyQueuedChanges, tasksGoneFromOverview, withoutTasks } from "./overlay.ts";
import { cacheKey, cacheScope, pathWithoutQuery } from "./rules.ts";
import { addChange, countChanges, getCopy, listChanges, putCopy, releaseChange, removeChange, takeNextChange, type QueuedChange } from "./store.ts";

export { cacheKey, cacheScope, isCacheablePath, isQueueable } from "./rules.ts";
export { applyQueuedChanges } from "./overlay.ts";

export const OFFLINE_EVENT = "mirovela:offline";
export const OVERVIEW_PATH = "/api/dashboard";

export interface OfflineEventDetail {
  offline: boolean;
  queued: number;
}

export interface QueuedMarker {
  queued: true;
}

/** The stored copy under a cache key, or undefined when there is none or the store fails. */
export async function readOfflineCopy(key: string): Promise<unknown> {
  try {
    return await getCopy(key);
  } catch {
    return undefined;
  }
}

export function writeOfflineCopy(key: string, body: unknown): Promise<void> {
  return putCopy(key, body);
}

async function pendingChanges() {
  try {
    return await listChanges(cacheScope());
  } catch {
    return [];
  }
}

/** The body read for `path` with the current scope's queued changes laid over it. */
export async function overlayPending(path: string, body: unknown): Promise<unknown> {
  return applyQueuedChanges(path, body, await pendingChanges());
}

/** Queues a change under the current scope; fails when the store cannot take it. */
export async function enqueueMutation(method: string, path: string, body: string | null): Promise<void> {
  await addChange({ scope: cacheScope(), path, method: method.toUpperCase(), body, createdAt: Date.now() });
}

/** Rewrites the cached overview without a task that was just deleted or finished. */
export async function correctCachedOverview(method: string, path: string, body: string | null): Promise<void> {
  const gone = tasksGoneFromOverview([{ method: method.toUpperCase(), path: pathWithoutQuery(path), body }]);
  if (gone.size === 0) return;
  const key = cacheKey(OVERVIEW_PATH);
  const copy = await getCopy(key);
  if (typeof copy !== "object" || copy === null || Array.isArray(copy)) return;
  await putCopy(key, withoutTasks(copy as Record<string, unknown>, gone));
}

/** The number of changes waiting in the current scope; 0 when the store fails. */
export async function queueLength(): Promise<number> {
  try {
    return await countChanges(cacheScope());
  } catch {
    return 0;
  }
}

export function announceConnection(offline: boolean, queued: number): void {
  window.dispatchEvent(new CustomEvent<OfflineEventDetail>(OFFLINE_EVENT, { detail: { offline, queued } }));
}

let replayRunning = false;

/** What one replayed change tells the pass: go on, or stop keeping it; `reached` when the service answered. */
type ReplayStep = { next: "done" | "stop"; reached: boolean };

async function sendQueued(change: QueuedChange, key: string | null): Promise<ReplayStep> {
  const { method, path, body } = change;
  const headers = new Headers({ "Accept-Language": currentLanguage() });
  if (key) headers.set("Authorization", `Bearer ${key}`);
  if (body !== null) headers.set("Content-Type", "application/json");
  let answer: Response;
  try {
    answer = await fetch(apiBase() + path, { method, headers, body });
  } catch {
    return { next: "stop", reached: false };
  }
  if (answer.ok) return { next: "done", reached: true };
  if (answer.status === 404 && method === "DELETE") return { next: "done", reached: true };
  // The key no longer opens this scope: the change waits for it to be used again.
  if (answer.status === 401) return { next: "stop", reached: true };
  // The service refused the change for good; it is dropped without a message.
  if (answer.status >= 400 && answer.status < 500) return { next: "done", reached: true };
  return { next: "stop", reached: true };
}

/**
 * Sends the current scope's queued changes in order with that scope's key;
 * one pass at a time. The pass stops, keeping what is left, when nothing
 * answers, the service fails, a 401 arrives, or the signed-in key or server
 * is no longer the one the pass started with. Each change is marked as sent
 * in the transaction that takes it, so it is never sent twice.
 */
export async function replayQueue(): Promise<void> {
  if (replayRunning) return;
  replayRunning = true;
  const scope = cacheScope();
  const key = readAccessKey();
  const stillSignedIn = () => cacheScope() === scope && readAccessKey() === key;
  let reached = false;
  let stoppedUnanswered = false;
  try {
    while (stillSignedIn()) {
      const taken = await takeNextChange(scope).catch(() => undefined);
      if (!taken) break;
      const { change, sentBefore } = taken;
      if (!sentBefore) {
        const step = await sendQueued(change, key);
        reached ||= step.reached;
        if (step.next === "stop") {
          stoppedUnanswered = !step.reached;
          await releaseChange(change.id).catch(() => {});
          break;
        }
      }
      // A failed removal leaves the change marked: the next pass removes it without sending it again.
      if (!(await removeChange(change.id).then(() => true, () => false))) break;
    }
    if (reached) announceConnection(false, await queueLength());
    else if (stoppedUnanswered) announceConnection(true, await queueLength());
  } finally {
    replayRunning = false;
  }
}
