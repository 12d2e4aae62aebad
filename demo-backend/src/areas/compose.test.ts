import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { beforeEach, describe, expect, it } from "vitest";
import type { Lesson, LetterSummary } from "../../../web/core/api/types.ts";
import type { SentRecord } from "./compose.ts";
import { formParts } from "./form.ts";
import { serveForTests } from "../testing.ts";

const KEY = "test-key";
const { call, json } = serveForTests({ accessKey: KEY, staticDir: mkdtempSync(join(tmpdir(), "mirovela-static-")), testMode: true });
beforeEach(async () => {
  await call("/api/__test/reset", { method: "POST" });
  await call("/api/__test/compose", { method: "POST", body: JSON.stringify({ draftDelayMs: 0 }) });
});

function form(fields: [string, string | File][]): FormData {
  const data = new FormData();
  for (const [name, value] of fields) data.append(name, value);
  return data;
}

const firstInbound = async () => (await json<LetterSummary[]>("/api/emails?direction=inbound&limit=1"))[0];

describe("multipart reading", () => {
  const parse = (body: Buffer) => new Response(body, { headers: { "content-type": "multipart/form-data; boundary=XyZ" } }).formData();

  it("keeps the parts in order, with text fields, files and their names as a browser encodes them", async () => {
    const body = Buffer.from(
      [
        "--XyZ",
        'Content-Disposition: form-data; name="to"',
        "",
        "a@b.ru,c@d.ru",
        "--XyZ",
        'Content-Disposition: form-data; name="uploads"; filename="отчёт %221%22.txt"',
        "Content-Type: text/plain",
        "",
        "line one\r\nline two",
        "--XyZ--",
        "",
      ].join("\r\n"),
    );
    const parts = await formParts(await parse(body));
    expect(parts.map((part) => [part.name, part.filename, part.contentType, part.data.toString()])).toEqual([
      ["to", null, null, "a@b.ru,c@d.ru"],
      ["uploads", 'отчёт "1".txt', "text/plain", "line one\r\nline two"],
    ]);
  });

  it("refuses a body cut before its closing boundary", async () => {
    const answer = await call("/api/mail/compose", {
      method: "POST",
      headers: { "Content-Type": "multipart/form-data; boundary=XyZ" },
      body: new TextEncoder().encode('--XyZ\r\nContent-Disposition: form-data; name="to"\r\n\r\na@b.ru'),
    });
    expect(answer.status).toBe(400);
    expect(await answer.json()).toEqual({ detail: "Не удалось разобрать форму" });
  });
});

describe("sending", () => {
  it("records a new letter with its fields and files and lists it among the sent letters", async () => {
    const answer = await json<{ sent_warning: string | null }>("/api/mail/compose", {
      method: "POST",
      body: form([
        ["to", "a@b.ru,c@d.ru"],
        ["cc", "e@f.ru"],
        ["subject", "Расписание"],
        ["body", "Текст"],
        ["body_html", "<div><b>Текст</b></div>"],
        ["uploads", new File(["hello"], "a.txt", { type: "text/plain" })],
      ]),
    });
    expect(answer).toEqual({ sent_warning: null });
    const [record] = await json<SentRecord[]>("/api/__test/sent");
    expect(record.kind).toBe("compose");
    expect(record.fields.map((field) => field.name)).toEqual(["to", "cc", "subject", "body", "body_html"]);
    expect(record.files).toEqual([{ name: "uploads", filename: "a.txt", content_type: "text/plain", size: 5, text: "hello" }]);
    const sent = await json<LetterSummary[]>("/api/emails?direction=sent");
    expect(sent[0]).toMatchObject({ subject: "Расписание", direction: "sent", to_addrs: ["a@b.ru", "c@d.ru", "e@f.ru"] });
  });

  it.each([
    [
      [
        ["cc", "x@y.ru"],
        ["subject", "Тема"],
        ["body", "Текст"],
      ],
      422,
    ],
    [
      [
        ["to", "не адрес"],
        ["subject", "Тема"],
        ["body", "Текст"],
      ],
      422,
    ],
    [
      [
        ["to", "a@b.ru"],
        ["subject", " "],
        ["body", "Текст"],
      ],
      422,
    ],
  ] as [[string, string][], number][])("refuses an incomplete letter %#", async (fields, status) => {
    const answer = await call("/api/mail/compose", { method: "POST", body: form(fields) });
    expect(answer.status).toBe(status);
    expect(await json<SentRecord[]>("/api/__test/sent")).toEqual([]);
  });

  it("fails a send when asked to, once, and then sends", async () => {
    await call("/api/__test/compose", { method: "POST", body: JSON.stringify({ failSends: 1 }) });
    const letter = await firstInbound();
    const first = await call(`/api/emails/${letter.id}/send`, {
      method: "POST",
      body: form([
        ["body", "Ответ"],
        ["remember", "false"],
      ]),
    });
    expect(first.status).toBe(503);
    const second = await json<{ learning: boolean }>(`/api/emails/${letter.id}/send`, {
      method: "POST",
      body: form([
        ["body", "Ответ"],
        ["remember", "false"],
      ]),
    });
    expect(second.learning).toBe(false);
    const records = await json<SentRecord[]>("/api/__test/sent");
    expect(records).toHaveLength(1);
    expect(records[0]).toMatchObject({ kind: "reply", letter_id: letter.id });
  });

  it("puts a reply into its letter's thread and marks the letter answered", async () => {
    const letter = await firstInbound();
    await json(`/api/emails/${letter.id}/send`, {
      method: "POST",
      body: form([
        ["body", "Спасибо, получила."],
        ["remember", "false"],
      ]),
    });
    const thread = await json<{ id: string; direction: string; body_full: string }[]>(`/api/emails/${letter.id}/thread`);
    expect(thread.at(-1)).toMatchObject({ direction: "sent" });
    expect((await json<{ flags: string[] }>(`/api/emails/${letter.id}`)).flags).toContain("\\Answered");
  });

  it("learns a lesson only from an edited draft with remember on", async () => {
    const letter = await firstInbound();
    const send = (fields: [string, string][]) => json<{ learning: boolean }>(`/api/emails/${letter.id}/send`, { method: "POST", body: form(fields) });
    const before = (await json<Lesson[]>("/api/lessons")).length;
    expect(
      (
        await send([
          ["body", "Тот же"],
          ["generated", "Тот же"],
          ["remember", "true"],
        ])
      ).learning,
    ).toBe(false);
    expect(
      (
        await send([
          ["body", "Правка"],
          ["generated", "Черновик"],
          ["remember", "false"],
        ])
      ).learning,
    ).toBe(false);
    expect(
      (
        await send([
          ["body", "Правка"],
          ["generated", "Черновик"],
          ["remember", "true"],
        ])
      ).learning,
    ).toBe(true);
    const lessons = await json<Lesson[]>("/api/lessons");
    expect(lessons).toHaveLength(before + 1);
    expect(lessons[0].context).toContain(letter.subject);
  });

  it("forwards with the attachments flag and refuses a letter it does not know", async () => {
    const letter = await firstInbound();
    await json(`/api/emails/${letter.id}/forward`, {
      method: "POST",
      body: form([
        ["to", "x@y.ru"],
        ["note", "Посмотрите"],
        ["with_attachments", "false"],
      ]),
    });
    const [record] = await json<SentRecord[]>("/api/__test/sent");
    expect(record.fields).toEqual([
      { name: "to", value: "x@y.ru" },
      { name: "note", value: "Посмотрите" },
      { name: "with_attachments", value: "false" },
    ]);
    const unknown = await call("/api/emails/00000000-0000-0000-0000-000000000000/forward", {
      method: "POST",
      body: form([
        ["to", "x@y.ru"],
        ["note", ""],
        ["with_attachments", "true"],
      ]),
    });
    expect(unknown.status).toBe(404);
  });
});

describe("drafts, proofreading, suggestions", () => {
  it("drafts from the letter, from the request base and by an instruction", async () => {
    const letter = await firstInbound();
    const draft = (body: object) =>
      json<{ draft: string; case_count: number; triage: { action: string } }>(`/api/emails/${letter.id}/draft`, { method: "POST", body: JSON.stringify(body) });
    expect((await draft({ instruction: null, use_cases: false })).draft).toContain(letter.subject);
    const cases = await draft({ instruction: null, use_cases: true });
    expect(cases.case_count).toBeGreaterThan(0);
    expect(cases.triage.action).toMatch(/^НА ПРОВЕРКУ/);
    expect((await draft({ instruction: "согласиться на среду", use_cases: false })).draft).toContain("согласиться на среду");
  });

  it("proofreads known mistakes and returns the corrected text", async () => {
    const answer = await json<{ parsed: boolean; issues: { quote: string; fix: string }[]; corrected: string }>("/api/drafts/proofread", {
      method: "POST",
      body: JSON.stringify({ body: "Здраствуйте! Ответим в течении недели, пожалуста." }),
    });
    expect(answer.parsed).toBe(true);
    expect(answer.issues.map((issue) => [issue.quote, issue.fix])).toEqual([
      ["пожалуста", "пожалуйста"],
      ["Здраствуйте", "Здравствуйте"],
      ["в течении", "в течение"],
    ]);
    expect(answer.corrected).toBe("Здравствуйте! Ответим в течение недели, пожалуйста.");
    expect((await json<{ issues: unknown[] }>("/api/drafts/proofread", { method: "POST", body: JSON.stringify({ body: "Всё верно." }) })).issues).toEqual([]);
  });

  it("suggests addresses by the typed text, correspondence first", async () => {
    const all = await json<{ address: string; mine: boolean; letters: number }[]>("/api/contacts?q=&limit=8");
    expect(all.length).toBeGreaterThan(0);
    expect(all.length).toBeLessThanOrEqual(8);
    const some = await json<{ address: string; name: string }[]>(`/api/contacts?q=${encodeURIComponent("соколова")}&limit=8`);
    expect(some.map((contact) => contact.address)).toEqual(["sokolova@school-sorvalia.ru"]);
  });
});
