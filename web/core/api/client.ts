// The one client of the backend service: every call of the interface goes
// through apiFetch (one request, raw answer) or apiRequest (parsed JSON with the
// offline fallbacks), or the event-stream helpers built on apiFetch (stream.ts).
import { currentLanguage, translate } from "../i18n/language.ts";
import type { QueuedMarker } from "../offline/index.ts";
import { loadOffline, type OfflineStore } from "../offline/load.ts";
import { announceConnection, queueSeenEmpty } from "../offline/queueMark.ts";
import { loadReachability } from "../reach/load.ts";
import { isInsideShell, isPhoneShell } from "../shell/bridge.ts";
import { forgetAccessKey, readAccessKey, storeAccessKey } from "./accessKey.ts";
import { apiBase, isLoopbackAddress, saveServerAddress, storedServerAddress } from "./address.ts";
import { errorText } from "./errors.ts";
import { pageLoader } from "./pageLoader.ts";
import { trackRequest } from "./traffic.ts";

export type { QueuedMarker };

const LOGIN_PATH = "/api/auth/login";
export const PHONE_GET_TIME_LIMIT_MS = 20_000;

export class ApiError extends Error {
  readonly status: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = "ApiError";
    this.status = status;
  }
}

function pathOnly(path: string): string {
  const cut = path.search(/[?#]/);
  return cut === -1 ? path : path.slice(0, cut);
}

/** File transfers are never cut off by the phone's time limit. */
function isAttachmentPath(path: string): boolean {
  return /\/attachments?(\/|$)/.test(pathOnly(path));
}

function isAbort(failure: unknown): boolean {
  return failure instanceof DOMException && (failure.name === "AbortError" || failure.name === "TimeoutError");
}

function applyUnauthorized(path: string, answer: Response): Response {
  if (answer.status === 401 && pathOnly(path) !== LOGIN_PATH) {
    forgetAccessKey();
    pageLoader.load("/login");
  }
  return answer;
}

function isRelayBase(base: string): boolean {
  return isLoopbackAddress(base) && base.endsWith(":8019");
}

export function connectionMessage(base: string): string {
  let address: string;
  let explanation: string;
  if (base === "") {
    address = location.origin;
    explanation = "Похоже, сервер не отвечает.";
  } else if (isRelayBase(base)) {
    address = storedServerAddress();
    explanation = "Частная сеть не восстановилась. Проверьте интернет и повторите через несколько секунд.";
  } else if (isLoopbackAddress(base)) {
    address = base;
    explanation = "Секретарь работает на этом же компьютере — похоже, он сейчас не запущен.";
  } else {
    address = base;
    explanation = "Проверьте адрес на экране входа и что компьютер с Mirovela включён и в той же сети.";
  }
  return `${translate("Нет связи с сервером")} ${address}. ${translate(explanation)}`;
}

/** Only a phone shell repairs its link; the module loads there on the first failure. */
function recoverReachability(): Promise<boolean> {
  return loadReachability().then((reach) => reach.recoverReachability());
}

/** Resolves with the promise's value, or rejects with the signal's reason once it fires. */
function untilAborted<T>(work: Promise<T>, signal: AbortSignal | undefined): Promise<T> {
  if (!signal) return work;
  if (signal.aborted) return Promise.reject(signal.reason);
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(signal.reason);
    signal.addEventListener("abort", onAbort, { once: true });
    work.then(resolve, reject).finally(() => signal.removeEventListener("abort", onAbort));
  });
}

export async function apiFetch(path: string, options: RequestInit = {}): Promise<Response> {
  const method = (options.method ?? "GET").toUpperCase();
  const phone = isPhoneShell();

  let signal = options.signal ?? undefined;
  let timeLimit: AbortSignal | undefined;
  if (!signal && method === "GET" && phone && !isAttachmentPath(path)) {
    timeLimit = AbortSignal.timeout(PHONE_GET_TIME_LIMIT_MS);
    signal = timeLimit;
  }

  const headers = new Headers(options.headers);
  const key = readAccessKey();
  if (key) headers.set("Authorization", `Bearer ${key}`);
  headers.set("Accept-Language", currentLanguage());
  const body = options.body;
  if (body !== undefined && body !== null && !(body instanceof FormData) && !headers.has("Content-Type")) {
    headers.set("Content-Type", "application/json");
  }

  const init: RequestInit = { ...options, method, headers, signal };
  const base = apiBase();
  try {
    return applyUnauthorized(path, await trackRequest(fetch(base + path, init)));
  } catch (failure) {
    if (isAbort(failure) || signal?.aborted) {
      if (phone && timeLimit?.aborted) void recoverReachability().catch(() => {});
      throw failure;
    }
    if (phone && method === "GET") {
      try {
        if (await untilAborted(recoverReachability(), signal)) {
          return applyUnauthorized(path, await fetch(apiBase() + path, init));
        }
      } catch {
        if (signal?.aborted) throw signal.reason;
      }
    } else if (phone) {
      void recoverReachability().catch(() => {});
    } else if (!isInsideShell() && location.protocol.startsWith("http") && base !== "") {
      try {
        const answer = await fetch(path, init);
        saveServerAddress("");
        return applyUnauthorized(path, answer);
      } catch {
        // The page's own origin does not answer either.
      }
    }
    throw new Error(connectionMessage(base), { cause: failure });
  }
}

function bodyAsText(body: RequestInit["body"]): string | null | false {
  if (body === undefined || body === null) return null;
  return typeof body === "string" ? body : false;
}

async function answerFromCopy(offline: OfflineStore, path: string): Promise<{ found: boolean; value?: unknown }> {
  const copy = await offline.readOfflineCopy(offline.cacheKey(path));
  if (copy === undefined) return { found: false };
  offline.announceConnection(true, await offline.queueLength());
  return { found: true, value: await offline.overlayPending(path, copy) };
}

async function announceOnline(offline: OfflineStore): Promise<void> {
  offline.announceConnection(false, await offline.queueLength());
  void offline.replayQueue().catch(() => {});
}

/** A 2xx answer whose body cannot be read (empty, not JSON, or cut off while reading): a success without a value. */
async function readBody(answer: Response): Promise<unknown> {
  try {
    return await answer.json();
  } catch {
    return undefined;
  }
}

/** No answer at all (the caller's own cancel aside), or a status of 500 or more: the service could not be reached. */
function isUnreachable(failure: unknown, signal: AbortSignal | null | undefined): boolean {
  if (signal?.aborted) return false;
  if (failure instanceof ApiError) return failure.status >= 500;
  return true;
}

/**
 * The call that pages use: the parsed JSON body (typed by the caller), nothing
 * for 204 or a body that cannot be read, or a marker with `queued` true when
 * the change was queued offline.
 */
export async function apiRequest<T = unknown>(path: string, options: RequestInit = {}): Promise<T> {
  const method = (options.method ?? "GET").toUpperCase();
  const textBody = bodyAsText(options.body);
  // The store loads beside the request; without it a request goes on as if the store had failed.
  const store = loadOffline().catch(() => undefined);
  let answer: Response;
  let body: unknown;
  try {
    answer = await apiFetch(path, options);
    if (!answer.ok) throw new ApiError(await errorText(answer), answer.status);
    // A read whose body is cut off fails like one without an answer; a change the service took has succeeded.
    if (method === "GET" && answer.status !== 204) body = await trackRequest(answer.json());
  } catch (failure) {
    // Only a service that could not be reached makes the copy or the queue stand in for it.
    if (!isUnreachable(failure, options.signal)) throw failure;
    const offline = await store;
    if (!offline) throw failure;
    if (method === "GET" && offline.isCacheablePath(path)) {
      const copy = await answerFromCopy(offline, path).catch(() => ({ found: false, value: undefined }));
      if (copy.found) return copy.value as T;
    }
    if (textBody !== false && offline.isQueueable(method, path)) {
      try {
        await offline.enqueueMutation(method, path, textBody);
      } catch {
        // Without a working store the change cannot wait; the request fails as it is.
        throw failure;
      }
      // The copies stay as the service sent them; the queued change is laid over them when read.
      offline.announceConnection(true, await offline.queueLength());
      const marker: QueuedMarker = { queued: true };
      return marker as T;
    }
    throw failure;
  }

  // The service took the request: from here on nothing is queued or read from the copy.
  if (method !== "GET" && answer.status !== 204) body = await readBody(answer);
  if (method === "GET" && queueSeenEmpty()) {
    // Nothing waits in the queue, so nothing is laid over the answer or replayed: the answer is
    // handed on at once, and its copy is written once the store has loaded.
    announceConnection(false, 0);
    if (answer.status === 204) return undefined as T;
    void store.then((offline) => {
      if (offline?.isCacheablePath(path)) void offline.writeOfflineCopy(offline.cacheKey(path), body).catch(() => {});
    });
    return body as T;
  }
  const offline = await store;
  if (!offline) return (answer.status === 204 ? undefined : body) as T;
  if (method !== "GET") {
    await offline.correctCachedOverview(method, path, textBody || null).catch(() => {});
  }
  if (answer.status === 204) return undefined as T;
  if (method === "GET" && offline.isCacheablePath(path)) {
    void offline.writeOfflineCopy(offline.cacheKey(path), body).catch(() => {});
    return (await offline.settleAnswer(path, body)) as T;
  }
  await announceOnline(offline);
  return body as T;
}

/** True when the key is accepted (and then stored); false when refused. */
export async function signInWithKey(key: string): Promise<boolean> {
  const answer = await apiFetch(LOGIN_PATH, { method: "POST", body: JSON.stringify({ token: key }) });
  if (!answer.ok) return false;
  storeAccessKey(key);
  return true;
}
