import { timingSafeEqual } from "node:crypto";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { HttpError, isPlainObject, readJson, sendJson, sendNoContent } from "./http.ts";
import { serveStatic } from "./static.ts";
import { DemoStore } from "./store.ts";
import { ANSWERED, NO_CONTENT, type Handler } from "./areas/area.ts";
import { AREAS } from "./areas/index.ts";
import { REMOTE_PIXEL } from "./areas/mailData.ts";

export interface DemoServerOptions {
  accessKey: string;
  staticDir: string;
  /** Enables the reset and state endpoints under /api/__test. */
  testMode: boolean;
  /** False sends every answer uncompressed, as some backends do; gzip is offered by default. */
  compress?: boolean;
  clock?: () => number;
}

/** The shell's page origin and the Vite dev server's. */
const ALLOWED_ORIGINS = new Set(["app://localhost", "http://127.0.0.1:5173", "http://localhost:5173", "http://127.0.0.1:4173", "http://localhost:4173"]);

function applyCors(request: IncomingMessage, response: ServerResponse): void {
  const origin = request.headers.origin;
  response.setHeader("Vary", "Origin");
  if (!origin || !ALLOWED_ORIGINS.has(origin)) return;
  response.setHeader("Access-Control-Allow-Origin", origin);
  response.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
  response.setHeader("Access-Control-Allow-Headers", "Authorization, Content-Type, Accept-Language");
  response.setHeader("Access-Control-Max-Age", "600");
}

function sameSecret(given: string, expected: string): boolean {
  const a = Buffer.from(given, "utf8");
  const b = Buffer.from(expected, "utf8");
  return a.length === b.length && timingSafeEqual(a, b);
}

function bearerOf(request: IncomingMessage): string | null {
  const header = request.headers.authorization ?? "";
  const match = /^Bearer (.+)$/.exec(header);
  return match ? match[1] : null;
}

interface Route {
  method: string;
  pattern: RegExp;
  handler: Handler;
}

const TEST_PREFIX = "/api/__test/";

export function createDemoServer(options: DemoServerOptions): { server: Server; store: DemoStore } {
  const store = new DemoStore(options.clock);
  // Test mode only: while "unreachable", every other /api request gets no
  // answer at all (its connection is dropped), as when the service is down.
  let unreachable = false;
  /** Changes the service received since the last reset, in order ("METHOD path"). */
  const changesReceived: string[] = [];
  /** Requests for the "remote" pictures and styles that letters name (/remote/...). */
  const remoteRequests: string[] = [];
  /** Reads the service received since the last reset, in order ("GET path?query"). */
  const readsReceived: string[] = [];
  const routes: Route[] = [];
  const on = (method: string, pattern: RegExp, handler: Handler) => routes.push({ method, pattern, handler });

  const resets: (() => void)[] = [];
  const clock = options.clock ?? Date.now;
  for (const area of AREAS) {
    area({
      on,
      onTest: (method, pattern, handler) => {
        if (options.testMode) on(method, pattern, handler);
      },
      onReset: (reset) => resets.push(reset),
      store,
      clock,
      testMode: options.testMode,
    });
  }

  if (options.testMode) {
    on("POST", /^\/api\/__test\/reset$/, () => {
      store.reset();
      for (const reset of resets) reset();
      unreachable = false;
      changesReceived.length = 0;
      remoteRequests.length = 0;
      readsReceived.length = 0;
      return NO_CONTENT;
    });
    on("POST", /^\/api\/__test\/state$/, async ({ body }) => {
      const state = await body();
      if (isPlainObject(state) && typeof state.serverUnreadAvailable === "boolean") {
        store.setServerUnreadAvailable(state.serverUnreadAvailable);
      }
      if (isPlainObject(state) && typeof state.offline === "boolean") unreachable = state.offline;
      return NO_CONTENT;
    });
    on("GET", /^\/api\/__test\/changes$/, () => [...changesReceived]);
    on("GET", /^\/api\/__test\/remote-requests$/, () => [...remoteRequests]);
    on("GET", /^\/api\/__test\/reads$/, () => [...readsReceived]);
  }

  async function handleApi(request: IncomingMessage, response: ServerResponse, url: URL): Promise<void> {
    const method = request.method ?? "GET";
    const path = url.pathname;
    if (unreachable && !path.startsWith(TEST_PREFIX)) {
      request.socket.destroy();
      return;
    }
    if (method === "GET" && path === "/api/health") return sendJson(response, 200, { ok: true });
    if (method === "POST" && path === "/api/auth/login") {
      const body = await readJson(request);
      const token = isPlainObject(body) ? body.token : undefined;
      if (typeof token === "string" && sameSecret(token, options.accessKey)) return sendJson(response, 200, { ok: true });
      return sendJson(response, 401, { detail: "Неверный ключ доступа" });
    }
    const bearer = bearerOf(request);
    if (bearer === null || !sameSecret(bearer, options.accessKey)) {
      return sendJson(response, 401, { detail: "Нужен ключ доступа" });
    }
    if (options.testMode && method !== "GET" && !path.startsWith(TEST_PREFIX)) changesReceived.push(`${method} ${path}`);
    if (options.testMode && method === "GET" && !path.startsWith(TEST_PREFIX)) readsReceived.push(`GET ${path}${url.search}`);
    const candidates = routes.filter((route) => route.pattern.test(path));
    if (candidates.length === 0) throw new HttpError(404, "Не найдено");
    const route = candidates.find((candidate) => candidate.method === method);
    if (!route) throw new HttpError(405, "Метод не поддерживается");
    const params = route.pattern.exec(path)!.slice(1);
    const result = await route.handler({ request, response, url, params, body: (limit?: number) => readJson(request, limit) });
    if (result === ANSWERED) return;
    if (result === NO_CONTENT) return sendNoContent(response);
    sendJson(response, 200, result);
  }

  const server = createServer((request, response) => {
    // Without compression, every client is served as one that accepts none.
    if (options.compress === false) delete request.headers["accept-encoding"];
    applyCors(request, response);
    if (request.method === "OPTIONS") {
      response.writeHead(204);
      response.end();
      return;
    }
    let url: URL;
    try {
      url = new URL(request.url ?? "/", "http://localhost");
    } catch {
      sendJson(response, 400, { detail: "Неверный адрес запроса" });
      return;
    }
    if (url.pathname.startsWith("/remote/")) {
      // Plays a letter sender's server: anything fetched from here would tell
      // the sender that the letter was opened.
      remoteRequests.push(`${url.pathname}${url.search}`);
      response.writeHead(200, { "Content-Type": "image/png", "Cache-Control": "no-store" });
      response.end(REMOTE_PIXEL);
      return;
    }
    const work =
      url.pathname === "/api" || url.pathname.startsWith("/api/")
        ? handleApi(request, response, url)
        : request.method === "GET" || request.method === "HEAD"
          ? serveStatic(options.staticDir, url.pathname, response, request.method === "HEAD", request.headers["accept-encoding"])
          : Promise.reject(new HttpError(405, "Метод не поддерживается"));
    work.catch((failure: unknown) => {
      if (response.headersSent) {
        response.destroy();
        return;
      }
      if (failure instanceof HttpError) {
        sendJson(response, failure.status, { detail: failure.detail });
        return;
      }
      console.error("Ошибка обработки запроса:", failure);
      sendJson(response, 500, { detail: "Внутренняя ошибка сервера" });
    });
  });
  return { server, store };
}
