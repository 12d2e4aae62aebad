import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { beforeEach, describe, expect, it } from "vitest";
import type { CasesStats, ChatSession, ChatSessionWithMessages, ChatStreamEvent, IncomingRequest, IndexStats, ReplyPair } from "../../../web/core/api/types.ts";
import { DEMO_TRANSCRIPT } from "./chat.ts";
import { DEMO_INCOMING_COUNT } from "./cases.ts";
import { serveForTests } from "../testing.ts";

const KEY = "test-key";
const { call, json } = serveForTests({ accessKey: KEY, staticDir: mkdtempSync(join(tmpdir(), "mirovela-static-")), testMode: true });
beforeEach(async () => {
  await call("/api/__test/reset", { method: "POST" });
  await call("/api/__test/chat", { method: "POST", body: JSON.stringify({ piece_ms: 0 }) });
});

/** Splits a whole event-stream body into the JSON objects of its "data: " lines. */
function eventsOf(text: string): ChatStreamEvent[] {
  expect(text.endsWith("\n\n")).toBe(true);
  return text
    .split("\n\n")
    .filter(Boolean)
    .map((block) => {
      expect(block.startsWith("data: ")).toBe(true);
      return JSON.parse(block.slice("data: ".length)) as ChatStreamEvent;
    });
}

async function newSession(mode: string): Promise<ChatSession> {
  return json<ChatSession>("/api/chat/sessions", { method: "POST", body: JSON.stringify({ mode }) });
}

describe("chat", () => {
  it("keeps the sessions of each mode apart", async () => {
    const chat = await newSession("chat");
    const search = await newSession("email_rag");
    const chats = await json<ChatSession[]>("/api/chat/sessions?mode=chat");
    const searches = await json<ChatSession[]>("/api/chat/sessions?mode=email_rag");
    expect(chats.map((session) => session.id)).toContain(chat.id);
    expect(chats.map((session) => session.id)).not.toContain(search.id);
    expect(searches.map((session) => session.id)).toContain(search.id);
    expect((await call("/api/chat/sessions", { method: "POST", body: JSON.stringify({ mode: "x" }) })).status).toBe(422);
  });

  it("streams statuses, Markdown pieces and a draft, then keeps the answer and names the session", async () => {
    const session = await newSession("chat");
    const answer = await call(`/api/chat/sessions/${session.id}/messages`, {
      method: "POST",
      body: JSON.stringify({ content: "Напиши черновик ответа Орлову" }),
    });
    expect(answer.headers.get("content-type")).toMatch(/^text\/event-stream/);
    const events = eventsOf(await answer.text());
    expect(events[0]).toEqual({ status: "Смотрю календарь…" });
    const text = events.map((event) => event.delta ?? "").join("");
    expect(text).toContain("|---|");
    expect(text).toContain("```python");
    expect(text).toContain("[^1]:");
    const draft = events.find((event) => event.artifact)?.artifact;
    expect(draft).toMatchObject({ kind: "draft", subject: expect.stringContaining("Перевод") });

    const stored = await json<ChatSessionWithMessages>(`/api/chat/sessions/${session.id}`);
    expect(stored.title).toBe("Напиши черновик ответа Орлову");
    expect(stored.messages.map((message) => message.role)).toEqual(["user", "assistant"]);
    expect(stored.messages[1].content).toBe(text);
  });

  it("answers a mail search with sources naming real letters", async () => {
    const session = await newSession("email_rag");
    const events = eventsOf(
      await (await call(`/api/chat/sessions/${session.id}/messages`, { method: "POST", body: JSON.stringify({ content: "Что с расписанием?" }) })).text(),
    );
    const sources = events.find((event) => event.sources)?.sources ?? [];
    expect(sources.map((source) => source.number)).toEqual([1, 2]);
    for (const source of sources) expect((await call(`/api/emails/${source.email_id}`)).ok).toBe(true);
  });

  it("takes a multipart message with files and describes them", async () => {
    const session = await newSession("chat");
    const form = new FormData();
    form.append("content", "Посмотри приложенные файлы.");
    form.append("files", new Blob(["a,b\n1,2\n"], { type: "text/csv" }), "table.csv");
    form.append("files", new Blob([new Uint8Array(10)], { type: "image/png" }), "photo.png");
    const answer = await call(`/api/chat/sessions/${session.id}/messages`, { method: "POST", body: form });
    expect(answer.ok).toBe(true);
    await answer.text();
    const stored = await json<ChatSessionWithMessages>(`/api/chat/sessions/${session.id}`);
    expect(stored.messages[0].attachments).toEqual([
      { name: "table.csv", content_type: "text/csv", size: 8, kind: "text" },
      { name: "photo.png", content_type: "image/png", size: 10, kind: "image" },
    ]);
  });

  it("sends a stream error when told to fail", async () => {
    const session = await newSession("chat");
    await call("/api/__test/chat", { method: "POST", body: JSON.stringify({ fail_with: "Модель не загружена" }) });
    const events = eventsOf(await (await call(`/api/chat/sessions/${session.id}/messages`, { method: "POST", body: JSON.stringify({ content: "?" }) })).text());
    expect(events.at(-1)).toEqual({ error: "Модель не загружена" });
  });

  it.each([
    ["any recording", new Blob([new Uint8Array(64)], { type: "audio/webm" }), 200, { text: DEMO_TRANSCRIPT }],
    ["an empty recording", new Blob([], { type: "audio/webm" }), 200, { text: "" }],
  ])("transcribes %s", async (_, audio, status, body) => {
    const form = new FormData();
    form.append("audio", audio, "dictation.webm");
    const answer = await call("/api/voice/transcribe", { method: "POST", body: form });
    expect(answer.status).toBe(status);
    expect(await answer.json()).toEqual(body);
    // Test mode keeps what each request carried.
    expect(await json("/api/__test/transcriptions")).toEqual([
      [{ name: "audio", filename: "dictation.webm", content_type: "audio/webm", size: audio.size, head: "00".repeat(Math.min(audio.size, 16)) }],
    ]);
  });

  it("changes the model and deletes a session", async () => {
    const session = await newSession("chat");
    const changed = await json<ChatSession>(`/api/chat/sessions/${session.id}`, { method: "PATCH", body: JSON.stringify({ model: "llama3.1:8b" }) });
    expect(changed.model).toBe("llama3.1:8b");
    expect((await call(`/api/chat/sessions/${session.id}`, { method: "DELETE" })).status).toBe(204);
    expect((await call(`/api/chat/sessions/${session.id}`)).status).toBe(404);
  });
});

describe("requests", () => {
  it("pages the incoming requests and counts hidden pairs", async () => {
    const first = await json<IncomingRequest[]>("/api/cases/incoming?limit=100");
    const rest = await json<IncomingRequest[]>("/api/cases/incoming?limit=100&offset=100");
    expect(first).toHaveLength(100);
    expect(first.length + rest.length).toBe(DEMO_INCOMING_COUNT);
    const pairs = await json<ReplyPair[]>("/api/cases?limit=200");
    const before = await json<CasesStats>("/api/cases/stats");
    const shown = pairs.find((pair) => !pair.hidden)!;
    expect((await call(`/api/cases/${shown.source_email_id}/hidden`, { method: "POST", body: JSON.stringify({ hidden: true }) })).status).toBe(204);
    const after = await json<CasesStats>("/api/cases/stats");
    expect(after.hidden).toBe(before.hidden + 1);
    expect((await call(`/api/cases/${shown.source_email_id}/hidden`, { method: "POST", body: JSON.stringify({ hidden: "yes" }) })).status).toBe(422);
  });
});

describe("operations", () => {
  it("offers the job types, the index state and the models in memory", async () => {
    const types = await json<string[]>("/api/jobs/types");
    expect(types).toContain("imap_resync");
    const stats = await json<IndexStats>("/api/jobs/index/stats");
    expect(stats.emails_total).toBeGreaterThan(0);
    expect(Object.values(stats.kinds).reduce((a, b) => a + b, 0)).toBe(stats.emails_total);
    expect((await json<{ available: boolean }>("/api/models/loaded")).available).toBe(true);
    for (const type of types) expect((await call(`/api/jobs/${type}/start`, { method: "POST" })).ok, type).toBe(true);
  });

  it("records the reads it received since the reset", async () => {
    await call("/api/jobs?limit=50");
    expect(await json<string[]>("/api/__test/reads")).toEqual(["GET /api/jobs?limit=50"]);
  });
});
