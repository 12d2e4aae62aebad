// Whether anything waits in the offline queue, known without the offline store: an answer of the
// service need not wait for the store to load and read its queue while nothing is queued. Every
// addition raises the queue's version (for every tab, through local storage) before and after it
// is written; the queue counts as empty for a scope only at the version at which a successful read
// found nothing for it. A read that missed an addition still being written is outdated by the raise
// after it. So the mark may send an answer to the store needlessly, but never lets one pass without
// a change that waits for it. This module is part of the first script; the store is not.
import { OFFLINE_EVENT, QUEUE_SEEN_EMPTY_KEY, QUEUE_VERSION_KEY } from "../names.ts";
import { OFFLINE_DB_NAME } from "./database.ts";
import { cacheScope } from "./rules.ts";

export interface OfflineEventDetail {
  offline: boolean;
  queued: number;
}

export function announceConnection(offline: boolean, queued: number): void {
  window.dispatchEvent(new CustomEvent<OfflineEventDetail>(OFFLINE_EVENT, { detail: { offline, queued } }));
}

function storedText(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function queueVersion(): string {
  return storedText(QUEUE_VERSION_KEY) ?? "0";
}

export function raiseQueueVersion(): void {
  try {
    localStorage.setItem(QUEUE_VERSION_KEY, String((Number(queueVersion()) || 0) + 1));
  } catch {
    // Without local storage the queue is never taken as empty, so nothing needs raising.
  }
}

function seenEmptyMark(version: string, scope: string): string {
  return `${version} ${scope}`;
}

/** The queue holds nothing for the scope: a read found it empty and nothing was added since. */
export function queueSeenEmpty(scope: string = cacheScope()): boolean {
  return storedText(QUEUE_SEEN_EMPTY_KEY) === seenEmptyMark(queueVersion(), scope);
}

/** A read that began at `version` found nothing for the scope; kept only if nothing was added since. */
export function markQueueSeenEmpty(version: string, scope: string): void {
  try {
    if (queueVersion() === version) localStorage.setItem(QUEUE_SEEN_EMPTY_KEY, seenEmptyMark(version, scope));
  } catch {
    // The queue is read again next time.
  }
}

/**
 * Looks into the offline database while the interface starts, with the engine's own calls (the
 * store's library loads later): no database yet, or none of the scope's changes in it, marks the
 * queue empty. The database is never created or changed here; a new one's creation is called off.
 * Finishes when the look is over, whatever it found.
 */
export function checkQueueAhead(): Promise<void> {
  const scope = cacheScope();
  if (queueSeenEmpty(scope) || typeof indexedDB === "undefined") return Promise.resolve();
  const version = queueVersion();
  return new Promise<void>((finish) => {
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(OFFLINE_DB_NAME);
    } catch {
      return finish();
    }
    request.onupgradeneeded = () => {
      // No database: nothing was ever queued here. The store creates it when it is first used.
      request.transaction?.abort();
      markQueueSeenEmpty(version, scope);
    };
    request.onerror = (event) => {
      event.preventDefault();
      finish();
    };
    request.onsuccess = () => {
      const db = request.result;
      const close = () => {
        db.close();
        finish();
      };
      db.onversionchange = () => db.close();
      try {
        if (!db.objectStoreNames.contains("mutations")) return close();
        const transaction = db.transaction("mutations", "readonly");
        const count = transaction.objectStore("mutations").index("scope").count(scope);
        count.onsuccess = () => {
          if (count.result === 0) markQueueSeenEmpty(version, scope);
        };
        transaction.oncomplete = close;
        transaction.onabort = close;
      } catch {
        close();
      }
    };
  });
}
