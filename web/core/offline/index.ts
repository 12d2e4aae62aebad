// Seam for the offline copy and the mutation queue. Until the offline store is
// built, no path is cacheable or queueable and every hook does nothing, so the
// API client behaves as a plain network client.

export interface QueuedMarker {
  queued: true;
}

export function isCacheablePath(_path: string): boolean {
  return false;
}

export function isQueueable(_method: string, _path: string): boolean {
  return false;
}

export function cacheKeyFor(path: string): string {
  return path;
}

/** The stored copy under a cache key, or undefined when there is none. */
export async function readOfflineCopy(_key: string): Promise<unknown> {
  return undefined;
}

export async function writeOfflineCopy(_key: string, _body: unknown): Promise<void> {}

/** Lays the still-queued changes over a list or record read for `path`. */
export async function overlayQueued(_path: string, body: unknown): Promise<unknown> {
  return body;
}

export async function enqueueMutation(_method: string, _path: string, _body: string | null): Promise<void> {}

export async function correctCachedOverview(_method: string, _path: string, _body: string | null): Promise<void> {}

export async function queueLength(): Promise<number> {
  return 0;
}

export function announceConnection(_offline: boolean, _queued: number): void {}

export async function replayQueue(): Promise<void> {}

export async function warmOfflineCache(): Promise<void> {}
