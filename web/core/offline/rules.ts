// Which requests the offline store keeps a copy of, which changes it queues,
// and the keys it files them under.
import { readAccessKey } from "../api/accessKey.ts";
import { storedServerAddress } from "../api/address.ts";
import { newUuid } from "../format/uuid.ts";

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

const CREATE_TASK = /^\/api\/tasks$/;
const PUT_IN_CALENDAR = new RegExp(`^/api/calendar/tasks/(${ID})$`);

/**
 * A queued change is sent at least once: one whose answer never came is sent
 * again. Setting a value, marking and deleting are safe to repeat (a repeated
 * deletion answered 404 counts as done, one answered with another 4xx is
 * dropped). Two kinds could double: creating a task and putting a task in the
 * calendar. These say how to see, before a repeat, that the service already
 * has the change: the created task carries its `client_id` as its id; the
 * task put in the calendar carries a `calendar_uid`.
 */
export type RepeatCheck = { kind: "task created"; taskId: string } | { kind: "task in calendar"; taskId: string };

export function repeatCheck(method: string, path: string, body: string | null): RepeatCheck | null {
  if (method.toUpperCase() !== "POST") return null;
  const bare = pathWithoutQuery(path);
  const placed = PUT_IN_CALENDAR.exec(bare);
  if (placed) return { kind: "task in calendar", taskId: placed[1] };
  if (!CREATE_TASK.test(bare) || body === null) return null;
  try {
    const fields: unknown = JSON.parse(body);
    const clientId = typeof fields === "object" && fields !== null ? (fields as { client_id?: unknown }).client_id : undefined;
    return typeof clientId === "string" && clientId !== "" ? { kind: "task created", taskId: clientId } : null;
  } catch {
    return null;
  }
}

/** The body to queue: a new task without its own `client_id` gets one, so sending it again cannot make a second task. */
export function queuedBody(method: string, path: string, body: string | null): string | null {
  if (method.toUpperCase() !== "POST" || !CREATE_TASK.test(pathWithoutQuery(path)) || body === null) return body;
  try {
    const fields: unknown = JSON.parse(body);
    if (typeof fields !== "object" || fields === null || Array.isArray(fields)) return body;
    if (typeof (fields as { client_id?: unknown }).client_id === "string") return body;
    return JSON.stringify({ client_id: newUuid(), ...fields });
  } catch {
    return body;
  }
}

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
