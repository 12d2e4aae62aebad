// The mail area: the list and its counts, a letter, read marks and deletion
// (kept in the shared store, which the overview and the offline copy read too),
// threads, summaries, tasks from a letter, attachments and embedded pictures,
// mark-all-read.
import { randomUUID } from "node:crypto";
import type { IncomingMessage } from "node:http";
import type { Letter, Task, ThreadItem } from "../../../web/core/api/types.ts";
import { HttpError, intParam, isPlainObject } from "../http.ts";
import type { LetterFilter } from "../store.ts";
import { ANSWERED, NO_CONTENT, type Area } from "./area.ts";
import { REMOTE_ORIGIN_MARK, type StoredFile, type StoredLetter } from "./mailData.ts";

const ID = "([0-9A-Za-z-]+)";

/** Letters name a "remote sender's server"; the stand-in plays it at its own address. */
export function withRemoteOrigin(letter: Letter, request: IncomingMessage): Letter {
  if (!letter.body_html.includes(REMOTE_ORIGIN_MARK)) return letter;
  const origin = `http://${request.headers.host ?? "127.0.0.1"}`;
  return { ...letter, body_html: letter.body_html.split(REMOTE_ORIGIN_MARK).join(origin) };
}

/** Attachments of a test letter, given as `{ filename, content_type, text }`. */
/** A letter given to the test door may be as large as the largest a real mailbox holds. */
const TEST_LETTER_LIMIT = 16 * 1024 * 1024;

function testFiles(given: unknown): StoredFile[] {
  if (!Array.isArray(given)) return [];
  return given.filter(isPlainObject).map((file) => {
    const data = Buffer.from(typeof file.text === "string" ? file.text : "");
    const filename = typeof file.filename === "string" ? file.filename : "";
    const content_type = typeof file.content_type === "string" ? file.content_type : "";
    return { meta: { filename, content_type, size: data.length }, data, readsAs: "ok" };
  });
}

/** The list's filter as the query gives it. */
function letterFilter(url: URL): LetterFilter {
  const given = (name: string) => url.searchParams.get(name);
  return { kind: given("kind"), direction: given("direction"), folder: given("folder"), unread: given("unread") === "true", q: given("q") };
}

function ownText(letter: StoredLetter): string {
  const text = letter.quote_offset === null ? letter.body_text : letter.body_text.slice(0, letter.quote_offset);
  return text.trim();
}

function threadItem(letter: StoredLetter, current: string): ThreadItem {
  return {
    id: letter.id,
    current: letter.id === current,
    direction: letter.direction,
    from_name: letter.from_name,
    from_addr: letter.from_addr,
    unread: letter.thread_unread ?? !letter.flags.includes("\\Seen"),
    preview: letter.preview,
    attachments: letter.files.length,
    sent_at: letter.received_at,
    body: ownText(letter),
    body_full: letter.body_text,
  };
}

function firstSentence(text: string): string {
  const flat = text.replace(/\s+/g, " ").trim();
  const sentence = /^(.{12,220}?[.!?])(\s|$)/.exec(flat.replace(/^[^,!]{0,40}[,!]\s+(добрый день|здравствуйте)[!.,]?\s*/i, ""));
  return (sentence ? sentence[1] : flat.slice(0, 180)) || "Письмо без текста.";
}

/** Sentences that ask for something to be done, as the assistant would read them. */
function tasksIn(letter: StoredLetter): { title: string; due: string | null }[] {
  const sentences = ownText(letter).split(/(?<=[.!?])\s+/);
  const found: { title: string; due: string | null }[] = [];
  for (const sentence of sentences) {
    const ask = /(нужно|прошу|просим|необходимо)\s+(.+?)[.!]?$/i.exec(sentence.trim());
    if (!ask) continue;
    const due = /(?:^|\s)(до\s+[^,.;]+)$/i.exec(ask[2]);
    const what = (due ? ask[2].slice(0, due.index) : ask[2]).replace(/^также\s+/i, "").trim();
    found.push({ title: what.charAt(0).toUpperCase() + what.slice(1), due: due ? due[1] : null });
  }
  return found;
}

export const mailArea: Area = ({ on, onTest, store, clock }) => {
  /** Summaries made so far per letter, to vary the text when asked again. */
  const summaryRounds = new Map<string, number>();

  on("GET", /^\/api\/emails$/, ({ url }) => store.letters(letterFilter(url), intParam(url, "limit", 50, 200), intParam(url, "offset", 0, 100_000)));
  on("GET", /^\/api\/emails\/unread-count$/, ({ url }) => ({ unread: store.unreadCount(letterFilter(url)) }));
  on("GET", /^\/api\/emails\/unread-server$/, () => store.serverUnread());
  on("GET", /^\/api\/emails\/offline$/, ({ url, request }) =>
    store.offlineLetters(intParam(url, "per_direction", 100, 200)).map((letter) => withRemoteOrigin(letter, request)),
  );
  on("GET", new RegExp(`^/api/emails/${ID}$`), ({ params, request }) => withRemoteOrigin(store.letter(params[0]), request));
  on("POST", new RegExp(`^/api/emails/${ID}/seen$`), async ({ params, body }) => {
    const value = await body();
    return store.markSeen(params[0], !(isPlainObject(value) && value.seen === false));
  });
  on("POST", new RegExp(`^/api/emails/${ID}/delete$`), ({ params }) => {
    store.deleteLetter(params[0]);
    return NO_CONTENT;
  });

  // Tests deliver a letter: its fields and files as `{ filename, content_type, text }`; as large as
  // the largest letters real mailboxes hold, for the benchmarks.
  onTest("POST", /^\/api\/__test\/letters$/, async ({ body }) => {
    const given = await body(TEST_LETTER_LIMIT);
    const { files, ...fields } = isPlainObject(given) ? given : {};
    return store.receiveLetter(fields, testFiles(files));
  });

  on("POST", /^\/api\/emails\/seen-all$/, async ({ body }) => {
    const value = await body();
    const given = isPlainObject(value) ? value : {};
    const text = (key: string) => (typeof given[key] === "string" ? (given[key] as string) : null);
    store.markAllSeen({ folder: text("folder"), kind: text("kind"), direction: text("direction") });
    return { ok: true };
  });

  on("GET", new RegExp(`^/api/emails/${ID}/thread$`), ({ params }) => {
    const letter = store.storedLetter(params[0]);
    return store
      .mailbox()
      .filter((other) => other.thread_id === letter.thread_id)
      .sort((a, b) => a.received_at.localeCompare(b.received_at))
      .map((other) => threadItem(other, letter.id));
  });

  on("GET", new RegExp(`^/api/emails/${ID}/inline/(.+)$`), ({ params, response }) => {
    const letter = store.storedLetter(params[0]);
    let contentId: string;
    try {
      contentId = decodeURIComponent(params[1]);
    } catch {
      throw new HttpError(400, "Неверный идентификатор картинки");
    }
    const picture = Object.entries(letter.inline).find(([key]) => key.toLowerCase() === contentId.toLowerCase())?.[1];
    if (!picture) throw new HttpError(404, "Картинка не найдена");
    response.writeHead(200, { "Content-Type": picture.type, "Content-Length": picture.data.length, "Cache-Control": "private, max-age=3600" });
    response.end(picture.data);
    return ANSWERED;
  });

  on("POST", new RegExp(`^/api/emails/${ID}/summary$`), ({ params, url }) => {
    const letter = store.storedLetter(params[0]);
    const force = url.searchParams.get("force") === "true";
    if (letter.summary !== null && !force) return { summary: letter.summary };
    const round = (summaryRounds.get(letter.id) ?? 0) + 1;
    summaryRounds.set(letter.id, round);
    const who = letter.direction === "sent" ? "Вы пишете" : `${letter.from_name || letter.from_addr} пишет`;
    const text = `${who}: ${firstSentence(ownText(letter) || letter.subject)}`;
    letter.summary = round > 1 ? `${text} (сводка № ${round})` : text;
    return { summary: letter.summary };
  });

  on("POST", new RegExp(`^/api/emails/${ID}/thread-summary$`), ({ params, url }) => {
    const letter = store.storedLetter(params[0]);
    const items = store.mailbox().filter((other) => other.thread_id === letter.thread_id);
    const people = [...new Set(items.map((item) => (item.direction === "sent" ? "вы" : item.from_name || item.from_addr)))];
    const last = items.sort((a, b) => b.received_at.localeCompare(a.received_at))[0];
    const again = url.searchParams.get("force") === "true" ? " Сводка составлена заново." : "";
    return {
      summary: `В переписке ${items.length} писем, участвуют: ${people.join(", ")}. Последнее: ${firstSentence(ownText(last) || last.subject)}${again}`,
      letters: items.length,
    };
  });

  on("POST", new RegExp(`^/api/emails/${ID}/tasks$`), ({ params }) => {
    const letter = store.storedLetter(params[0]);
    const now = new Date(clock()).toISOString();
    return tasksIn(letter).map(({ title, due }) =>
      store.addTask(newTask({ title, due_text: due, category: "medium", source_email_id: letter.id, source_subject: letter.subject, created_at: now })),
    );
  });

  // Tasks made from a letter (POST /api/tasks with source_email_id) are created by the work area.

  on("GET", new RegExp(`^/api/emails/${ID}/attachments$`), ({ params }) => {
    const letter = store.storedLetter(params[0]);
    return letter.readings.map((status, position) => ({ position, status }));
  });

  on("POST", new RegExp(`^/api/emails/${ID}/attachments/read$`), ({ params }) => {
    const letter = store.storedLetter(params[0]);
    letter.readings = letter.files.map((file) => file.readsAs);
    return letter.readings.map((status, position) => ({ position, status }));
  });

  on("GET", new RegExp(`^/api/emails/${ID}/attachments/(\\d+)/file$`), ({ params, response }) => {
    const letter = store.storedLetter(params[0]);
    const file = letter.files[Number(params[1])];
    if (!file) throw new HttpError(404, "Вложение не найдено");
    const name = file.meta.filename || `attachment-${params[1]}`;
    response.writeHead(200, {
      "Content-Type": file.meta.content_type || "application/octet-stream",
      "Content-Length": file.data.length,
      "Content-Disposition": `attachment; filename*=UTF-8''${encodeURIComponent(name)}`,
      "Cache-Control": "no-store",
    });
    response.end(file.data);
    return ANSWERED;
  });
};

function newTask(fields: Pick<Task, "title" | "due_text" | "category" | "source_email_id" | "source_subject" | "created_at">): Task {
  return {
    id: randomUUID(),
    details: null,
    due_at: null,
    status: "inbox",
    personal: false,
    done_at: null,
    calendar_uid: null,
    remind_at: null,
    remind_id: null,
    ...fields,
  };
}
