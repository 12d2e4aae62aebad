// The offline copy and the mutation queue as the API client uses them: copies
// of cacheable answers, changes queued while the service cannot be reached,
// the queued changes laid over what is read, and the replay in queue order.
// Failures of the store never fail a request by themselves.
import { readAccessKey } from "../api/accessKey.ts";
import { apiBase } from "../api/address.ts";
import { currentLanguage } from "../i18n/language.ts";
import { applyQueuedChanges, tasksGoneFromOverview, withoutTasks } from "./overlay.ts";
import { cacheKey, cacheScope, pathWithoutQuery, queuedBody, repeatCheck } from "./rules.ts";
import { addChange, countChanges, getCopy, listChanges, putCopy, removeChange, takeNextChange, type QueuedChange } from "./store.ts";
import { announceConnection, markQueueSeenEmpty, queueVersion, raiseQueueVersion } from "./queueMark.ts";

export { cacheKey, cacheScope, isCacheablePath, isQueueable } from "./rules.ts";
export { applyQueuedChanges } from "./overlay.ts";

export const OVERVIEW_PATH = "/api/dashboard";

export { announceConnection, type OfflineEventDetail } from "./queueMark.ts";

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
  raiseQueueVersion();
  try {
    await addChange({ scope: cacheScope(), path, method: method.toUpperCase(), body: queuedBody(method, path, body), createdAt: Date.now() });
  } finally {
    raiseQueueVersion();
  }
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

/**
 * An answer the service sent: the connection is announced with the queue's length, the replay
 * starts, and the queued changes are laid over the answer, all from one read of the queue. The
 * API client calls it only while the queue is not known to be empty (see `queueMark.ts`).
 */
export async function settleAnswer(path: string, body: unknown): Promise<unknown> {
  let pending: QueuedChange[] = [];
  try {
    pending = await readQueue(cacheScope());
  } catch {
    // A store that fails lays nothing over the answer, as before.
  }
  announceConnection(false, pending.length);
  void replayQueue().catch(() => {});
  return applyQueuedChanges(path, body, pending);
}

/** The scope's queued changes; an empty result marks the queue empty at the version the read began. */
async function readQueue(scope: string): Promise<QueuedChange[]> {
  const version = queueVersion();
  const changes = await listChanges(scope);
  if (changes.length === 0) markQueueSeenEmpty(version, scope);
  return changes;
}

/** The number of changes waiting in the current scope; 0 when the store fails. */
export async function queueLength(): Promise<number> {
  try {
    return await countChanges(cacheScope());
  } catch {
    return 0;
  }
}

let replayRunning = false;

/** What one replayed change tells the pass: go on, or stop keeping it; `reached` when the service answered. */
type ReplayStep = { next: "done" | "stop"; reached: boolean };

function replayHeaders(key: string | null, withBody: boolean): Headers {
  const headers = new Headers({ "Accept-Language": currentLanguage() });
  if (key) headers.set("Authorization", `Bearer ${key}`);
  if (withBody) headers.set("Content-Type", "application/json");
  return headers;
}

/**
 * Before a change that repeating could double is sent again: "done" when the
 * service already has it (the earlier send arrived, only its answer was
 * lost), "send" when it has not; "unanswered" or "failed" when the service
 * cannot tell now.
 */
async function repeatOutcome(change: QueuedChange, key: string | null): Promise<"done" | "send" | "unanswered" | "failed"> {
  const check = repeatCheck(change.method, change.path, change.body);
  if (!check) return "send";
  let tasks: unknown;
  try {
    const answer = await fetch(`${apiBase()}/api/tasks`, { headers: replayHeaders(key, false) });
    if (!answer.ok) return "failed";
    tasks = await answer.json().catch(() => null);
  } catch {
    return "unanswered";
  }
  if (!Array.isArray(tasks)) return "send";
  const task = tasks.find((item: unknown) => typeof item === "object" && item !== null && (item as { id?: unknown }).id === check.taskId) as
    { calendar_uid?: unknown } | undefined;
  if (check.kind === "task created") return task ? "done" : "send";
  return task && typeof task.calendar_uid === "string" && task.calendar_uid !== "" ? "done" : "send";
}

async function sendQueued(change: QueuedChange, key: string | null): Promise<ReplayStep> {
  const { method, path, body } = change;
  const headers = replayHeaders(key, body !== null);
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
 * is no longer the one the pass started with. A change leaves the queue only
 * once the service has answered for it, so each is sent at least once: one
 * whose answer never came (the page closed on the way, the connection broke)
 * is sent again by a later pass. A change that repeating could double is
 * first checked against the service (see `repeatCheck`).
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
      // The change may have reached the service before: see whether it already has it.
      const outcome = sentBefore ? await repeatOutcome(change, key) : "send";
      if (outcome === "unanswered" || outcome === "failed") {
        stoppedUnanswered = outcome === "unanswered";
        reached ||= outcome === "failed";
        break;
      }
      if (outcome === "send") {
        const step = await sendQueued(change, key);
        reached ||= step.reached;
        if (step.next === "stop") {
          stoppedUnanswered = !step.reached;
          break;
        }
      } else {
        reached = true;
      }
      // A failed removal leaves the change queued and marked: the next pass checks it and sends it again if it must.
      if (
        !(await removeChange(change.id).then(
          () => true,
          () => false,
        ))
      )
        break;
    }
    if (reached) announceConnection(false, await queueLength());
    else if (stoppedUnanswered) announceConnection(true, await queueLength());
  } finally {
    replayRunning = false;
  }
}
