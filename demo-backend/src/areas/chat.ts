// Chat with the assistant: sessions per mode, answers streamed as server-sent
// events in pieces, the model list and voice transcription.
import { randomUUID } from "node:crypto";
import type { ServerResponse } from "node:http";
import { setTimeout as sleep } from "node:timers/promises";
import type {
  ChatAttachment,
  ChatDraft,
  ChatMessage,
  ChatMode,
  ChatSession,
  ChatSessionWithMessages,
  ChatSource,
  ChatStreamEvent,
} from "../../../web/core/api/types.ts";
import { HttpError, isPlainObject } from "../http.ts";
import type { DemoStore } from "../store.ts";
import { ANSWERED, NO_CONTENT, type Area } from "./area.ts";
import { formParts, isMultipart, readForm } from "./form.ts";

const DEFAULT_MODEL = "qwen2.5:7b";
/** What the demo recognises in any recording. */
export const DEMO_TRANSCRIPT = "Что у меня сегодня?";
const MAX_FILES = 5;
const MAX_FILE_BYTES = 10 * 1024 * 1024;
const MODES: readonly ChatMode[] = ["chat", "email_rag"];

interface StoredSession extends ChatSessionWithMessages {
  mode: ChatMode;
}

function sessionView({ id, title, updated_at, model }: StoredSession): ChatSession {
  return { id, title, updated_at, model };
}

function titleFrom(content: string): string {
  const line = content.trim().split("\n")[0] ?? "";
  return line.length > 48 ? `${line.slice(0, 47)}…` : line || "Файлы";
}

function pieces(text: string, size: number): string[] {
  const words = text.split(/(?<=\s)/);
  const out: string[] = [];
  let current = "";
  for (const word of words) {
    current += word;
    if (current.length >= size) {
      out.push(current);
      current = "";
    }
  }
  if (current) out.push(current);
  return out;
}

function timeOf(iso: string): string {
  const date = new Date(iso);
  return `${String(date.getHours()).padStart(2, "0")}:${String(date.getMinutes()).padStart(2, "0")}`;
}

/** The day's answer: a table of meetings, a footnote, a code block and a task list. */
function dayAnswer(store: DemoStore): string {
  const events = store.calendarEvents(null, 1).events;
  const rows = events.length
    ? events.map((event) => `| ${event.all_day ? "весь день" : timeOf(event.start)} | ${event.summary} | ${event.location ?? "—"} |`)
    : ["| — | Встреч нет | — |"];
  const urgent = store.tasks().filter((task) => task.category === "urgent" && task.status !== "done");
  return [
    "Вот что у вас сегодня.",
    "",
    "| Время | Встреча | Где |",
    "|---|---|---|",
    ...rows,
    "",
    `Срочных задач: **${urgent.length}**. Первая — ${urgent[0] ? `«${urgent[0].title}»` : "нет"}[^1].`,
    "",
    "- [x] Календарь просмотрен",
    "- [ ] Ответить на письма без ответа",
    "- ~~Планёрка перенесена~~ планёрка в силе",
    "",
    "Сводку можно выгрузить так:",
    "",
    "```python",
    "for meeting in today:",
    "    print(meeting.start, meeting.title)",
    "```",
    "",
    "Подробнее: https://example.org/raspisanie",
    "",
    "[^1]: По сроку в карточке задачи.",
  ].join("\n");
}

function draftFor(store: DemoStore): ChatDraft {
  const letter = store.letters({ kind: "personal", direction: "inbound" }, 50, 0).find((item) => item.subject.includes("Перевод"));
  return {
    kind: "draft",
    to: letter?.from_addr ?? "d.orlov@mail.ru",
    subject: `Re: ${letter?.subject ?? "Перевод сына в 7 «Б»"}`,
    body: "Дмитрий, добрый день!\n\nДля перевода нужны заявление и согласие классного руководителя. Приходите в среду к 15:00.\n\nС уважением,\nАнна Сергеевна",
  };
}

function searchSources(store: DemoStore): ChatSource[] {
  return store.letters({ kind: "personal", direction: "inbound" }, 2, 0).map((letter, index) => ({
    email_id: letter.id,
    number: index + 1,
    subject: letter.subject || null,
    sender: letter.from_name || letter.from_addr || null,
    date: letter.received_at,
  }));
}

interface Pace {
  pieceMs: number;
  failWith: string | null;
  /** A chat answer given by a test instead of the day's summary. */
  answer: string | null;
}

/** A part of a form as received: its name, file name, type, size and first 16 bytes in hex. */
interface ReceivedPart {
  name: string;
  filename: string | null;
  content_type: string | null;
  size: number;
  head: string;
}

export const chatArea: Area = ({ on, onTest, onReset, store, clock }) => {
  let sessions: StoredSession[] = [];
  const pace: Pace = { pieceMs: 80, failWith: null, answer: null };
  /** Test mode: the parts of every transcription request since the last reset, in order. */
  const transcriptions: ReceivedPart[][] = [];
  const now = () => new Date(clock()).toISOString();

  function seed(): void {
    const at = (minutesAgo: number) => new Date(clock() - minutesAgo * 60_000).toISOString();
    sessions = [
      {
        id: randomUUID(),
        mode: "chat",
        title: "Что горит в задачах?",
        updated_at: at(90),
        model: DEFAULT_MODEL,
        messages: [
          { id: randomUUID(), role: "user", content: "Что горит в задачах?", created_at: at(92) },
          {
            id: randomUUID(),
            role: "assistant",
            content: "Горит **отчёт по движению учащихся** — срок 20 декабря. Остальное терпит до конца недели.",
            created_at: at(90),
          },
        ],
      },
      {
        id: randomUUID(),
        mode: "email_rag",
        title: "Когда прислали расписание 9-х классов?",
        updated_at: at(240),
        model: DEFAULT_MODEL,
        messages: [],
      },
    ];
    pace.pieceMs = 80;
    pace.failWith = null;
    transcriptions.length = 0;
    pace.answer = null;
  }
  seed();
  onReset(seed);

  function find(id: string): StoredSession {
    const session = sessions.find((candidate) => candidate.id === id);
    if (!session) throw new HttpError(404, "Беседа не найдена");
    return session;
  }

  // The model list (/api/models) belongs to the settings area: it adds the cloud models picked there.

  on("GET", /^\/api\/chat\/sessions$/, ({ url }) => {
    const mode = url.searchParams.get("mode") ?? "chat";
    return sessions
      .filter((session) => session.mode === mode)
      .sort((a, b) => b.updated_at.localeCompare(a.updated_at))
      .map(sessionView);
  });

  on("POST", /^\/api\/chat\/sessions$/, async ({ body }) => {
    const value = await body();
    const mode = isPlainObject(value) && typeof value.mode === "string" ? value.mode : "chat";
    if (!(MODES as readonly string[]).includes(mode)) throw new HttpError(422, `mode: неизвестный режим ${mode}`);
    const session: StoredSession = {
      id: randomUUID(),
      mode: mode as ChatMode,
      title: mode === "email_rag" ? "Новый запрос" : "Новый чат",
      updated_at: now(),
      model: DEFAULT_MODEL,
      messages: [],
    };
    sessions.push(session);
    return sessionView(session);
  });

  on("GET", /^\/api\/chat\/sessions\/([0-9a-f-]+)$/, ({ params }) => {
    const session = find(params[0]);
    return { ...sessionView(session), messages: structuredClone(session.messages) };
  });

  on("DELETE", /^\/api\/chat\/sessions\/([0-9a-f-]+)$/, ({ params }) => {
    find(params[0]);
    sessions = sessions.filter((session) => session.id !== params[0]);
    return NO_CONTENT;
  });

  on("PATCH", /^\/api\/chat\/sessions\/([0-9a-f-]+)$/, async ({ params, body }) => {
    const session = find(params[0]);
    const value = await body();
    const model = isPlainObject(value) ? value.model : undefined;
    if (typeof model !== "string" || model.trim() === "") throw new HttpError(422, "model: ожидается имя модели");
    session.model = model;
    session.updated_at = now();
    return sessionView(session);
  });

  on("POST", /^\/api\/chat\/sessions\/([0-9a-f-]+)\/messages$/, async ({ params, request, response, body }) => {
    const session = find(params[0]);
    let content: unknown;
    const attachments: ChatAttachment[] = [];
    if (isMultipart(request)) {
      const form = await readForm(request);
      content = form.get("content");
      const files = form.getAll("files").flatMap((part) => (typeof part === "string" ? [] : [part]));
      if (files.length > MAX_FILES) throw new HttpError(422, `Не больше ${MAX_FILES} файлов`);
      for (const file of files) {
        if (file.size > MAX_FILE_BYTES) throw new HttpError(413, `Файл «${file.name}» больше 10 МБ`);
        const type = file.type || "application/octet-stream";
        attachments.push({ name: file.name, content_type: type, size: file.size, kind: type.startsWith("image/") ? "image" : "text" });
      }
    } else {
      const value = await body();
      content = isPlainObject(value) ? value.content : undefined;
    }
    if (typeof content !== "string" || content.trim() === "") throw new HttpError(422, "content: пустое сообщение");
    const question: ChatMessage = { id: randomUUID(), role: "user", content, created_at: now() };
    if (attachments.length) question.attachments = attachments;
    if (session.messages.length === 0) session.title = titleFrom(content);
    session.messages.push(question);
    session.updated_at = now();
    await streamAnswer(session, content, response);
    return ANSWERED;
  });

  async function streamAnswer(session: StoredSession, question: string, response: ServerResponse): Promise<void> {
    response.writeHead(200, { "Content-Type": "text/event-stream; charset=utf-8", "Cache-Control": "no-store" });
    let closed = false;
    response.on("close", () => (closed = true));
    const answer: ChatMessage = { id: randomUUID(), role: "assistant", content: "", created_at: now() };
    const send = async (event: ChatStreamEvent) => {
      if (closed) return;
      if (event.delta) answer.content += event.delta;
      if (event.sources) answer.sources = event.sources;
      if (event.artifact) answer.artifact = event.artifact;
      response.write(`data: ${JSON.stringify(event)}\n\n`);
      await sleep(pace.pieceMs);
    };

    const events: ChatStreamEvent[] = [];
    if (session.mode === "email_rag") {
      const sources = searchSources(store);
      events.push({ status: "Ищу в переписке…" }, { status: "Ищу письма…" });
      const text = sources.length
        ? `Нашла ${sources.length === 1 ? "одно письмо" : "два письма"} по вашему вопросу.\n\n` +
          sources.map((source) => `- **${source.subject ?? "(без темы)"}** — ${source.sender ?? "неизвестно"} [${source.number}]`).join("\n") +
          "\n\nСамое свежее из них — первое в списке."
        : "Подходящих писем не нашлось.";
      for (const piece of pieces(text, 14)) events.push({ delta: piece });
      events.push({ sources });
    } else {
      events.push({ status: "Смотрю календарь…" }, { status: "Смотрю задачи…" });
      const wantsDraft = /черновик|напиши|ответь/i.test(question);
      const text = pace.answer ?? dayAnswer(store);
      const parts = pieces(text, pace.answer === null ? 18 : 4096);
      // Several fields in one object: the first piece clears the last status.
      events.push({ delta: parts[0] });
      for (const piece of parts.slice(1)) events.push({ delta: piece });
      if (wantsDraft) events.push({ status: "Пишу черновик…" }, { artifact: draftFor(store), delta: "\n\nЧерновик ответа готов — его можно открыть в почте." });
    }
    const failAt = pace.failWith ? Math.floor(events.length / 2) : -1;
    for (const [index, event] of events.entries()) {
      if (index === failAt) {
        await send({ error: pace.failWith ?? "" });
        break;
      }
      await send(event);
    }
    if (!closed) response.end();
    session.messages.push(answer);
    session.updated_at = now();
  }

  on("POST", /^\/api\/voice\/transcribe$/, async ({ request }) => {
    const form = await readForm(request, 25 * 1024 * 1024);
    transcriptions.push(
      (await formParts(form)).map((part) => ({
        name: part.name,
        filename: part.filename,
        content_type: part.contentType,
        size: part.data.length,
        head: part.data.subarray(0, 16).toString("hex"),
      })),
    );
    const audio = form.get("audio");
    if (!audio || typeof audio === "string") throw new HttpError(422, "audio: нет записи");
    if (audio.size === 0) return { text: "" };
    return { text: DEMO_TRANSCRIPT };
  });

  onTest("GET", /^\/api\/__test\/transcriptions$/, () => [...transcriptions]);
  onTest("POST", /^\/api\/__test\/chat$/, async ({ body }) => {
    const value = await body();
    if (isPlainObject(value) && typeof value.piece_ms === "number") pace.pieceMs = Math.max(0, Math.min(2_000, value.piece_ms));
    if (isPlainObject(value) && (typeof value.fail_with === "string" || value.fail_with === null)) pace.failWith = value.fail_with;
    if (isPlainObject(value) && (typeof value.answer === "string" || value.answer === null)) pace.answer = value.answer;
    return NO_CONTENT;
  });
};
