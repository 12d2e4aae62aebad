// A table-driven backend for the mail page's component tests: answers by
// method and path, records every call.
import { vi } from "vitest";
import type { Letter, LetterSummary, ThreadItem } from "../core/api/types.ts";
import { ACCESS_KEY_STORAGE_KEY } from "../core/names.ts";

export interface Call {
  method: string;
  path: string;
  body: unknown;
}

/** A function may answer later (a promise), as a slow link does. */
type Reply = ((call: Call) => unknown) | Response | object | string | number | boolean | null | undefined;

export interface FakeBackend {
  calls: Call[];
  on(method: string, path: string | RegExp, reply: Reply): void;
  paths(method?: string): string[];
}

export function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}

export function installBackend(): FakeBackend {
  const table: { method: string; path: string | RegExp; reply: Reply }[] = [];
  const backend: FakeBackend = {
    calls: [],
    on(method, path, reply) {
      table.unshift({ method, path, reply });
    },
    paths: (method) => backend.calls.filter((call) => !method || call.method === method).map((call) => call.path),
  };
  localStorage.setItem(ACCESS_KEY_STORAGE_KEY, "test-key");
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string, init: RequestInit = {}) => {
      const path = String(input).replace(/^https?:\/\/[^/]+/, "");
      const method = (init.method ?? "GET").toUpperCase();
      const call = { method, path, body: typeof init.body === "string" ? JSON.parse(init.body) : undefined };
      backend.calls.push(call);
      const route = table.find((entry) => entry.method === method && (typeof entry.path === "string" ? entry.path === path : entry.path.test(path)));
      if (!route) return json({ detail: `нет ответа для ${method} ${path}` }, 404);
      const reply = typeof route.reply === "function" ? await (route.reply as (call: Call) => unknown)(call) : route.reply;
      return reply instanceof Response ? reply : reply === undefined ? new Response(null, { status: 204 }) : json(reply);
    }),
  );
  return backend;
}

export function summary(id: string, fields: Partial<LetterSummary> = {}): LetterSummary {
  return {
    id,
    subject: `Письмо ${id}`,
    preview: "",
    from_name: "Ирина Соколова",
    from_addr: "sokolova@example.ru",
    to_addrs: ["me@example.ru"],
    received_at: "2026-12-15T09:00:00Z",
    direction: "inbound",
    kind: "personal",
    flags: ["\\Seen"],
    answered: false,
    ...fields,
  };
}

export function fullLetter(id: string, fields: Partial<Letter> = {}): Letter {
  return {
    ...summary(id),
    body_html: "",
    body_text: "Текст письма.",
    quote_offset: null,
    summary: null,
    reply_all: null,
    is_case_source: false,
    attachment_meta: [],
    ...fields,
  };
}

export function threadItem(id: string, fields: Partial<ThreadItem> = {}): ThreadItem {
  return {
    id,
    current: false,
    direction: "inbound",
    from_name: "Ирина Соколова",
    from_addr: "sokolova@example.ru",
    unread: false,
    preview: `Превью ${id}`,
    attachments: 0,
    sent_at: "2026-12-14T09:00:00Z",
    body: `Текст ${id}`,
    body_full: `Текст ${id}`,
    ...fields,
  };
}
