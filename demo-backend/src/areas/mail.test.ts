import { beforeEach, describe, expect, it } from "vitest";
import type { AttachmentReading, Letter, LetterSummary, Task, ThreadItem } from "../../../web/core/api/types.ts";
import { serveForTests } from "../testing.ts";

const KEY = "mail-key";
const { base, call, json } = serveForTests({ accessKey: KEY, staticDir: "/nonexistent", testMode: true, clock: () => Date.parse("2026-12-15T09:00:00Z") });
beforeEach(async () => {
  await call("/api/__test/reset", { method: "POST" });
});

async function find(q: string, extra = ""): Promise<LetterSummary> {
  const [first] = await json<LetterSummary[]>(`/api/emails?limit=100&offset=0&q=${encodeURIComponent(q)}${extra}`);
  expect(first, q).toBeDefined();
  return first;
}

describe("the demo mailbox", () => {
  it("holds hundreds of letters across folders, kinds and directions, pages without overlap and finds by words", async () => {
    const all: LetterSummary[] = [];
    for (let offset = 0; ; offset += 100) {
      const page = await json<LetterSummary[]>(`/api/emails?limit=100&offset=${offset}`);
      all.push(...page);
      if (page.length < 100) break;
    }
    expect(all.length).toBeGreaterThan(300);
    expect(new Set(all.map((letter) => letter.id)).size).toBe(all.length);
    expect(new Set(all.map((letter) => letter.kind))).toEqual(new Set(["personal", "bulk", "automated", "calendar", "spam"]));
    expect(new Set(all.map((letter) => letter.folder)).size).toBeGreaterThan(2);
    expect(all.some((letter) => letter.direction === "sent")).toBe(true);
    expect(all.every((letter) => !("body_html" in letter))).toBe(true);
    const found = await json<LetterSummary[]>(
      "/api/emails?limit=100&offset=0&q=%D0%BE%D0%BB%D0%B8%D0%BC%D0%BF%D0%B8%D0%B0%D0%B4%D0%B5+%D0%BC%D0%B0%D1%82%D0%B5%D0%BC%D0%B0%D1%82%D0%B8%D0%BA%D0%B5",
    );
    expect(found.length).toBe(7);
    expect(found.every((letter) => letter.thread_size === 7)).toBe(true);
  });

  it("marks everything of one filter read, and counts unread with the list's own query", async () => {
    const query = "limit=100&offset=0&kind=personal&direction=inbound";
    expect((await json<{ unread: number }>(`/api/emails/unread-count?${query}`)).unread).toBeGreaterThan(0);
    const noiseBefore = (await json<{ unread: number }>("/api/emails/unread-count?limit=100&offset=0&kind=noise")).unread;
    await json("/api/emails/seen-all", { method: "POST", body: JSON.stringify({ folder: null, kind: "personal", direction: "inbound" }) });
    expect((await json<{ unread: number }>(`/api/emails/unread-count?${query}`)).unread).toBe(0);
    expect(await json<LetterSummary[]>(`/api/emails?${query}&unread=true`)).toEqual([]);
    expect((await json<{ unread: number }>("/api/emails/unread-count?limit=100&offset=0&kind=noise")).unread).toBe(noiseBefore);
  });
});

describe("a letter, its thread and what is made from it", () => {
  it("answers the thread in order with the current letter marked and the quote cut off", async () => {
    const last = await find("итоговый список");
    const thread = await json<ThreadItem[]>(`/api/emails/${last.id}/thread`);
    expect(thread).toHaveLength(7);
    expect(thread.map((item) => item.sent_at)).toEqual([...thread.map((item) => item.sent_at)].sort());
    expect(thread.filter((item) => item.current).map((item) => item.id)).toEqual([last.id]);
    expect(thread[6].body_full.length).toBeGreaterThan(thread[6].body.length + 40);
    expect(thread[6].body).not.toContain("пишет:");
    const letter = await json<Letter>(`/api/emails/${last.id}`);
    expect(letter.body_text.slice(0, letter.quote_offset ?? 0)).toBe(thread[6].body);
    expect(letter.attachment_meta.map((file) => file.content_type)).toEqual(["application/pdf", "application/zip", "audio/wav"]);
  });

  it("summarises a letter and its thread, again when forced", async () => {
    const letter = await find("итоговый список");
    const first = await json<{ summary: string }>(`/api/emails/${letter.id}/summary?force=false`, { method: "POST" });
    expect(first.summary).toContain("Соколова");
    expect(await json(`/api/emails/${letter.id}/summary?force=false`, { method: "POST" })).toEqual(first);
    expect((await json<{ summary: string }>(`/api/emails/${letter.id}/summary?force=true`, { method: "POST" })).summary).not.toBe(first.summary);
    expect((await json<Letter>(`/api/emails/${letter.id}`)).summary).not.toBeNull();
    expect((await json<{ summary: string }>(`/api/emails/${letter.id}/thread-summary?force=false`, { method: "POST" })).summary).toContain("7 писем");
  });

  it("writes out the letter's tasks, linked to it, and creates one by hand", async () => {
    const letter = await find("итоговый список");
    const tasks = await json<Task[]>(`/api/emails/${letter.id}/tasks`, { method: "POST" });
    expect(tasks.map((task) => [task.title, task.due_text])).toEqual([
      ["Подписать приказ о проведении", "до среды"],
      ["Согласовать дежурных", "до пятницы"],
      ["Разослать родителям памятку", "до 18 декабря"],
    ]);
    expect(await json(`/api/emails/${(await find("Вебинар: цифровая")).id}/tasks`, { method: "POST" })).toEqual([]);
    const made = await json<Task>("/api/tasks", {
      method: "POST",
      body: JSON.stringify({ title: "  Позвонить  ", due_text: null, category: "urgent", source_email_id: letter.id }),
    });
    expect(made).toMatchObject({ title: "Позвонить", due_text: null, category: "urgent", source_email_id: letter.id, source_subject: letter.subject });
    expect((await json<Task[]>("/api/tasks")).filter((task) => task.source_email_id === letter.id)).toHaveLength(4);
    for (const body of [{ title: "  " }, { title: "x", category: "someday" }, [1]]) {
      expect((await call("/api/tasks", { method: "POST", body: JSON.stringify(body) })).status).toBe(422);
    }
  });

  it("reads attachments, serves their bytes with their type, and embedded pictures by content id", async () => {
    const letter = await find("новогодний концерт");
    expect(await json<AttachmentReading[]>(`/api/emails/${letter.id}/attachments`)).toEqual([]);
    const read = await json<AttachmentReading[]>(`/api/emails/${letter.id}/attachments/read`, { method: "POST" });
    expect(read.map((record) => record.status)).toEqual(["empty", "ok", "error"]);
    expect(await json(`/api/emails/${letter.id}/attachments`)).toEqual(read);
    const file = await call(`/api/emails/${letter.id}/attachments/1/file`);
    expect(file.headers.get("content-type")).toBe("text/csv");
    expect(await file.text()).toContain("9А;4,2;3");
    expect((await call(`/api/emails/${letter.id}/attachments/9/file`)).status).toBe(404);
    const picture = await call(`/api/emails/${letter.id}/inline/${encodeURIComponent("logo@school")}`);
    expect(picture.headers.get("content-type")).toBe("image/svg+xml");
    expect((await call(`/api/emails/${letter.id}/inline/missing%40school`)).status).toBe(404);
  });

  it("names the remote server by the address the letter was asked at, and records what is fetched from it", async () => {
    const letter = await json<Letter>(`/api/emails/${(await find("Вебинар: цифровая")).id}`);
    const host = new URL(base()).host;
    expect(letter.body_html).toContain(`http://${host}/remote/banner.png`);
    expect(await json("/api/__test/remote-requests")).toEqual([]);
    await fetch(`${base()}/remote/banner.png`);
    expect(await json("/api/__test/remote-requests")).toEqual(["/remote/banner.png"]);
  });
});
