// Which requests the offline store keeps a copy of, which changes it queues,
// and the keys it files them under.
import { readAccessKey } from "../api/accessKey.ts";
import { storedServerAddress } from "../api/address.ts";

const ID = "[0-9a-fA-F-]+";

const CACHEABLE: RegExp[] = [
  /^\/api\/emails\?/,
  new RegExp(`^/api/emails/${ID}(/thread)?$`),
  /^\/api\/emails\/unread-count/,
  /^\/api\/tasks$/,
  /^\/api\/calendar\/events/,
  /^\/api\/dashboard$/,
];

const QUEUEABLE_ANY_METHOD: RegExp[] = [
  new RegExp(`^/api/tasks/${ID}(/(status|category|personal))?$`),
  new RegExp(`^/api/reminders/${ID}$`),
  new RegExp(`^/api/emails/${ID}/(seen|delete)$`),
  /^\/api\/emails\/seen-all$/,
  /^\/api\/calendar\/prefs$/,
  /^\/api\/calendar\/events\/delete$/,
];

const QUEUEABLE_POST: RegExp[] = [/^\/api\/tasks$/, new RegExp(`^/api/calendar/tasks/${ID}$`)];

export function pathWithoutQuery(path: string): string {
  const cut = path.search(/[?#]/);
  return cut === -1 ? path : path.slice(0, cut);
}

export function isCacheablePath(path: string): boolean {
  return CACHEABLE.some((pattern) => pattern.test(path));
}

export function isQueueable(method: string, path: string): boolean {
  const verb = method.toUpperCase();
  if (verb === "GET") return false;
  const bare = pathWithoutQuery(path);
  if (verb === "POST" && QUEUEABLE_POST.some((pattern) => pattern.test(bare))) return true;
  return QUEUEABLE_ANY_METHOD.some((pattern) => pattern.test(bare));
}

const FNV_OFFSET = 0xcbf29ce484222325n;
const FNV_PRIME = 0x100000001b3n;
const SIXTY_FOUR_BITS = (1n << 64n) - 1n;

/**
 * 16 hexadecimal digits standing for the access key. The copies outlive a
 * sign-out, so they are filed under this rather than under part of the key.
 */
export function keyFingerprint(key: string): string {
  let hash = FNV_OFFSET;
  for (const byte of new TextEncoder().encode(key)) hash = ((hash ^ BigInt(byte)) * FNV_PRIME) & SIXTY_FOUR_BITS;
  return hash.toString(16).padStart(16, "0");
}

/** The server (never the relay) and the access key: one user's copies. */
export function cacheScope(): string {
  const key = readAccessKey();
  return `${storedServerAddress()}|${key ? keyFingerprint(key) : "anonymous"}`;
}

/** The path exactly as requested, so a list is found again only with the same query. */
export function cacheKey(path: string): string {
  return `${cacheScope()}|${path}`;
}
