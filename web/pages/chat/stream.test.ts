import { afterEach, describe, expect, it, vi } from "vitest";
import { apiStream, apiStreamForm } from "../../core/api/stream.ts";
import type { ChatMessage } from "../../core/api/types.ts";
import { applyStreamEvent } from "./chatLogic.ts";

const encoder = new TextEncoder();

/** A body that hands out the pieces, then ends or breaks off. */
function body(pieces: string[], breakOff = false): ReadableStream<Uint8Array> {
  const left = [...pieces];
  return new ReadableStream<Uint8Array>({
    pull(controller) {
      const piece = left.shift();
      if (piece !== undefined) controller.enqueue(encoder.encode(piece));
      else if (breakOff) controller.error(new TypeError("network error"));
      else controller.close();
    },
  });
}

const EMPTY_ANSWER: ChatMessage = { id: "pending-1", role: "assistant", content: "", created_at: "2026-12-15T09:00:00Z", streaming: true };

/** Runs a stream through the reader and the answer, as the chat view does. */
async function play(answer: Response, form = false) {
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => answer),
  );
  let message = EMPTY_ANSWER;
  const errors: string[] = [];
  const statuses: (string | undefined)[] = [];
  const onEvent = (event: unknown) => {
    const applied = applyStreamEvent(message, event);
    message = applied.answer;
    statuses.push(message.status);
    if (applied.error) errors.push(applied.error);
  };
  let failure: string | null = null;
  try {
    if (form) await apiStreamForm("/api/chat/sessions/s/messages", new FormData(), onEvent);
    else await apiStream("/api/chat/sessions/s/messages", { content: "?" }, onEvent);
  } catch (error) {
    failure = error instanceof Error ? error.message : String(error);
  }
  return { message, errors, statuses, failure };
}

afterEach(() => vi.unstubAllGlobals());

describe("reading an answer's stream", () => {
  it.each([
    {
      name: "events split across chunks, even inside a character",
      pieces: ['data: {"status":"Смотрю', ' задачи…"}\n', '\ndata: {"delta":"При', 'вет"}\n\ndata: {"delta":"!"}\n\n'],
      content: "Привет!",
      statuses: ["Смотрю задачи…", undefined, undefined],
    },
    {
      name: "several fields in one object, applied artifact, status, delta, sources",
      pieces: ['data: {"delta":"Готово","status":"Пишу черновик…","artifact":{"kind":"draft","to":"a@b.ru","subject":"S","body":"B"},"sources":[]}\n\n'],
      content: "Готово",
      statuses: [undefined],
    },
    {
      name: 'lines without "data: " skipped',
      pieces: [': keep-alive\n\nevent: delta\ndata: {"delta":"a"}\nid: 7\n\ndata:{"delta":"b"}\n\n'],
      content: "a",
      statuses: [undefined],
    },
    {
      name: "an event left without its blank line dropped at the end",
      pieces: ['data: {"delta":"a"}\n\n', 'data: {"delta":"b"}'],
      content: "a",
      statuses: [undefined],
    },
  ])("$name", async ({ pieces, content, statuses }) => {
    const result = await play(new Response(body(pieces), { status: 200 }));
    expect(result.failure).toBeNull();
    expect(result.message.content).toBe(content);
    expect(result.statuses).toEqual(statuses);
  });

  it("keeps a draft and sources and reports an error event without failing the call", async () => {
    const result = await play(
      new Response(
        body([
          'data: {"artifact":{"kind":"draft","to":"a@b.ru","subject":"S","body":"B"}}\n\n',
          'data: {"sources":[{"email_id":"e1","number":1,"subject":null,"sender":null,"date":null}]}\n\n',
          'data: {"error":"Модель не ответила"}\n\n',
        ]),
      ),
      true,
    );
    expect(result.failure).toBeNull();
    expect(result.message.artifact).toMatchObject({ kind: "draft", to: "a@b.ru" });
    expect(result.message.sources?.[0].email_id).toBe("e1");
    expect(result.errors).toEqual(["Модель не ответила"]);
  });

  it.each([
    [
      "a non-success status with a detail",
      new Response(JSON.stringify({ detail: "Сессия не найдена" }), { status: 404, statusText: "Not Found" }),
      "Сессия не найдена",
    ],
    ["a non-success status without a detail", new Response("oops", { status: 502, statusText: "Bad Gateway" }), "502 Bad Gateway"],
    ["a success without a body", new Response(null, { status: 200, statusText: "OK" }), "200 OK"],
  ])("fails on %s", async (_, answer, message) => {
    const result = await play(answer);
    expect(result.failure).toBe(message);
    expect(result.message.content).toBe("");
  });

  it("fails on a stream cut short with the connection message, keeping what already arrived", async () => {
    const result = await play(new Response(body(['data: {"delta":"Нача"}\n\n', 'data: {"delta":"ло'], true)));
    expect(result.failure).toBe(`Нет связи с сервером ${location.origin}. Похоже, сервер не отвечает.`);
    expect(result.message.content).toBe("Нача");
  });

  it("ends with the abort, not the connection message, when the caller goes away", async () => {
    const leaving = new AbortController();
    // Like the platform's fetch: the answer's body fails with the signal's reason once it fires.
    vi.stubGlobal(
      "fetch",
      vi.fn(async (_url: string, init: RequestInit) => {
        const stream = new ReadableStream<Uint8Array>({
          start(controller) {
            controller.enqueue(encoder.encode('data: {"delta":"Нача"}\n\n'));
            init.signal?.addEventListener("abort", () => controller.error(init.signal?.reason));
          },
        });
        return new Response(stream);
      }),
    );
    const seen: unknown[] = [];
    const reading = apiStream(
      "/api/chat/sessions/s/messages",
      { content: "?" },
      (event) => {
        seen.push(event);
        leaving.abort();
      },
      { signal: leaving.signal },
    );
    await expect(reading).rejects.toMatchObject({ name: "AbortError" });
    expect(seen).toHaveLength(1);
  });
});
