// Writing mail in the stand-in: address suggestions, new letters, forwards,
// replies with the model's drafts and proofreading, and the lessons learned
// from edited drafts. Every letter that goes out is kept among the sent
// letters (through the store) and, in test mode, recorded as it arrived.
import { randomUUID } from "node:crypto";
import type { IncomingMessage } from "node:http";
import type { ContactSuggestion, DraftAnswer, ProofreadAnswer, ProofreadIssue, ReplySentAnswer, SentAnswer } from "../../../web/core/api/types.ts";
import { HttpError, isPlainObject } from "../http.ts";
import { NO_CONTENT, type Area } from "./area.ts";
import { readFormParts, textFields, type FormPart } from "./form.ts";

/** How long the model "writes" a draft by default, so the busy state shows. */
const DEMO_DRAFT_DELAY_MS = 1200;
const PROOFREAD_DELAY_MS = 400;
const MAX_FILES = 10;
const MAX_FILES_BYTES = 20 * 1024 * 1024;
/** Room for the 20 MB of files plus the text fields and the part headers. */
const MAX_COMPOSE_FORM_BYTES = 24 * 1024 * 1024;

function readComposeForm(request: IncomingMessage): Promise<FormPart[]> {
  return readFormParts(request, MAX_COMPOSE_FORM_BYTES, "Слишком большой запрос: вложения больше 20 МБ");
}
const ADDRESS = /^[^\s@,;]+@[^\s@,;]+\.[^\s@,;]+$/;

export interface SentPart {
  name: string;
  value: string;
}

export interface SentFile {
  name: string;
  filename: string;
  content_type: string | null;
  size: number;
  /** The file's bytes as UTF-8 text, for tests that send small text files. */
  text: string;
}

/** One letter as the service received it: every field in the order sent. */
export interface SentRecord {
  kind: "compose" | "reply" | "forward";
  letter_id: string | null;
  fields: SentPart[];
  files: SentFile[];
}

/** What tests can change through POST /api/__test/compose. */
interface Behaviour {
  draftDelayMs: number;
  failSends: number;
  failDrafts: number;
  failStatus: number;
  failDetail: string;
  sentWarning: string | null;
}

const DEFAULT_BEHAVIOUR: Behaviour = {
  draftDelayMs: DEMO_DRAFT_DELAY_MS,
  failSends: 0,
  failDrafts: 0,
  failStatus: 503,
  failDetail: "Почтовый сервер не ответил — письмо не отправлено",
  sentWarning: null,
};

interface ProofreadRule {
  wrong: RegExp;
  fix: string;
  kind: string;
  comment?: string;
}

const PROOFREAD_RULES: ProofreadRule[] = [
  { wrong: /пожалуста/i, fix: "пожалуйста", kind: "орфография" },
  { wrong: /здраствуйте/i, fix: "здравствуйте", kind: "орфография" },
  { wrong: /извените/i, fix: "извините", kind: "орфография" },
  { wrong: /в течении/i, fix: "в течение", kind: "орфография", comment: "о времени пишется «в течение»" },
  { wrong: /не смотря на/i, fix: "несмотря на", kind: "орфография" },
  { wrong: /как правило,? /i, fix: "как правило, ", kind: "пунктуация", comment: "вводное слово выделяется запятыми" },
];

function capitalisedLike(sample: string, text: string): string {
  return sample[0] === sample[0].toUpperCase() ? text[0].toUpperCase() + text.slice(1) : text;
}

export function proofread(body: string): ProofreadAnswer {
  const issues: ProofreadIssue[] = [];
  let corrected = body;
  for (const rule of PROOFREAD_RULES) {
    const found = rule.wrong.exec(corrected);
    if (!found || found[0] === rule.fix || found[0] === capitalisedLike(found[0], rule.fix)) continue;
    const fix = capitalisedLike(found[0], rule.fix);
    issues.push({ kind: rule.kind, quote: found[0], fix, ...(rule.comment ? { comment: rule.comment } : {}) });
    corrected = corrected.replace(new RegExp(rule.wrong.source, "gi"), (match) => capitalisedLike(match, rule.fix));
  }
  return { parsed: true, issues, corrected };
}

/** The name to greet: the first name and patronymic of a three-part Russian name. */
function greetingName(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 3) return `${words[0]} ${words[1]}`;
  return words.length > 0 ? words.join(" ") : "коллеги";
}

function splitAddresses(text: string | undefined): string[] {
  return (text ?? "")
    .split(",")
    .map((part) => part.trim())
    .filter(Boolean);
}

function checkAddresses(addresses: string[], field: string): void {
  const wrong = addresses.find((address) => !ADDRESS.test(address));
  if (wrong !== undefined) throw new HttpError(422, `${field}: «${wrong}» не похоже на адрес почты`);
}

function checkFiles(parts: FormPart[]): FormPart[] {
  const files = parts.filter((part) => part.name === "uploads" && part.filename !== null);
  if (files.length > MAX_FILES) throw new HttpError(413, "Не больше 10 файлов в одном письме");
  if (files.reduce((sum, part) => sum + part.data.length, 0) > MAX_FILES_BYTES) {
    throw new HttpError(413, "Вложения больше 20 МБ не уйдут");
  }
  return files;
}

function recordOf(kind: SentRecord["kind"], letterId: string | null, parts: FormPart[]): SentRecord {
  return {
    kind,
    letter_id: letterId,
    fields: parts.filter((part) => part.filename === null).map((part) => ({ name: part.name, value: part.data.toString("utf8") })),
    files: parts
      .filter((part) => part.filename !== null)
      .map((part) => ({
        name: part.name,
        filename: part.filename ?? "",
        content_type: part.contentType,
        size: part.data.length,
        text: part.data.toString("utf8"),
      })),
  };
}

function preview(text: string): string {
  const flat = text.replace(/\s+/g, " ").trim();
  return flat.length > 160 ? `${flat.slice(0, 159)}…` : flat;
}

function wait(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export const composeArea: Area = ({ on, onTest, onReset, store, clock }) => {
  let behaviour: Behaviour = { ...DEFAULT_BEHAVIOUR };
  let sent: SentRecord[] = [];

  onReset(() => {
    behaviour = { ...DEFAULT_BEHAVIOUR };
    sent = [];
  });

  const owner = () => {
    const account = store.settings().account as { email?: string; username?: string } | null;
    return account?.email ?? account?.username ?? "belova@school-sorvalia.ru";
  };
  const ownerName = "Анна Белова";

  /** Sends fail while tests ask for it, as a mail server that does not answer. */
  const refuseIfAsked = () => {
    if (behaviour.failSends <= 0) return;
    behaviour.failSends -= 1;
    throw new HttpError(behaviour.failStatus, behaviour.failDetail);
  };

  /** Keeps a letter that went out among the sent letters; a reply joins its letter's thread. */
  const keepSent = (fields: { subject: string; to: string[]; body: string; replyTo?: string }) => {
    const kept = store.receiveLetter({
      subject: fields.subject,
      preview: preview(fields.body),
      body_text: fields.body,
      from_name: ownerName,
      from_addr: owner(),
      to_addrs: fields.to,
      direction: "sent",
      kind: "personal",
      flags: ["\\Seen"],
      folder: "Отправленные",
      thread_unread: false,
      answered: true,
    });
    if (!fields.replyTo) return;
    const original = store.storedLetter(fields.replyTo);
    store.storedLetter(kept.id).thread_id = original.thread_id;
    original.answered = true;
    if (!original.flags.includes("\\Answered")) original.flags.push("\\Answered");
  };

  on("GET", /^\/api\/contacts$/, ({ url }) => {
    const query = (url.searchParams.get("q") ?? "").trim().toLowerCase();
    const limit = Math.min(Math.max(Number(url.searchParams.get("limit")) || 8, 1), 50);
    const me = owner();
    const found = new Map<string, ContactSuggestion>();
    const count = (address: string, name: string, mine: boolean) => {
      const key = address.toLowerCase();
      if (key === me) return;
      const entry = found.get(key) ?? { address: key, name: "", mine: false, letters: 0 };
      entry.letters += 1;
      entry.mine ||= mine;
      if (!entry.name && name) entry.name = name;
      found.set(key, entry);
    };
    for (const letter of store.letters({}, 100_000, 0)) {
      if (letter.direction === "sent") for (const address of letter.to_addrs) count(address, "", true);
      else count(letter.from_addr, letter.from_name, false);
    }
    return [...found.values()]
      .filter((entry) => !query || entry.address.includes(query) || entry.name.toLowerCase().includes(query))
      .sort((a, b) => Number(b.mine) - Number(a.mine) || b.letters - a.letters || a.address.localeCompare(b.address))
      .slice(0, limit);
  });

  on("POST", /^\/api\/mail\/compose$/, async ({ request }): Promise<SentAnswer> => {
    const parts = await readComposeForm(request);
    const fields = textFields(parts);
    const to = splitAddresses(fields.get("to"));
    const cc = splitAddresses(fields.get("cc"));
    if (to.length === 0) throw new HttpError(422, "Нужен хотя бы один адресат");
    checkAddresses(to, "to");
    checkAddresses(cc, "cc");
    const subject = (fields.get("subject") ?? "").trim();
    const body = fields.get("body") ?? "";
    if (!subject || !body.trim()) throw new HttpError(422, "Нужны тема и текст письма");
    checkFiles(parts);
    refuseIfAsked();
    sent.push(recordOf("compose", null, parts));
    keepSent({ subject, to: [...to, ...cc], body });
    return { sent_warning: behaviour.sentWarning };
  });

  on("POST", /^\/api\/emails\/([0-9A-Za-z-]+)\/forward$/, async ({ request, params }): Promise<SentAnswer> => {
    const letter = store.letter(params[0]);
    const parts = await readComposeForm(request);
    const fields = textFields(parts);
    const to = splitAddresses(fields.get("to"));
    if (to.length === 0) throw new HttpError(422, "Нужен хотя бы один адресат");
    checkAddresses(to, "to");
    const withAttachments = fields.get("with_attachments");
    if (withAttachments !== "true" && withAttachments !== "false") {
      throw new HttpError(422, "with_attachments: ожидается true или false");
    }
    refuseIfAsked();
    sent.push(recordOf("forward", letter.id, parts));
    const note = fields.get("note") ?? "";
    keepSent({ subject: `Fwd: ${letter.subject}`, to, body: note.trim() ? note : letter.preview });
    return { sent_warning: behaviour.sentWarning };
  });

  on("POST", /^\/api\/emails\/([0-9A-Za-z-]+)\/draft$/, async ({ params, body }): Promise<DraftAnswer> => {
    const letter = store.letter(params[0]);
    const request = await body();
    const instruction = isPlainObject(request) && typeof request.instruction === "string" ? request.instruction.trim() : "";
    const useCases = isPlainObject(request) && request.use_cases === true;
    await wait(behaviour.draftDelayMs);
    if (behaviour.failDrafts > 0) {
      behaviour.failDrafts -= 1;
      throw new HttpError(503, "Модель не ответила — попробуйте ещё раз");
    }
    const settings = store.settings().settings;
    const greeting = `Здравствуйте, ${greetingName(letter.from_name)}!`;
    const core = instruction
      ? `По вашему письму «${letter.subject}»: ${instruction.replace(/[.!]+$/, "")}. Если что-то изменится, напишу.`
      : useCases
        ? "Для перевода нужны заявление родителей и справка из текущего класса. Документы можно принести в приёмную с 9:00 до 16:00; рассмотрим их в течение трёх рабочих дней."
        : `Спасибо за письмо «${letter.subject}». Посмотрю подробности и отвечу до конца недели.`;
    const draft = `${greeting}\n\n${core}`;
    const activeLessons = store.lessonBook.activeCount();
    return {
      draft,
      signed_as: ownerName,
      model: typeof settings["ollama.draft_model"] === "string" ? settings["ollama.draft_model"] : "",
      used_forwarded: useCases,
      attachment_count: 0,
      case_count: useCases ? 3 : 0,
      used_instructions: true,
      lesson_count: activeLessons,
      used_history: true,
      thread_size: letter.thread_size ?? 1,
      exemplar_count: useCases ? 2 : 0,
      precedent_count: useCases ? 0 : 2,
      example_count: 4,
      used_profile: true,
      used_about: Boolean(settings["profile.about"]),
      triage: useCases
        ? {
            action: "НА ПРОВЕРКУ: уточнить класс",
            category: "Перевод",
            warning: "В обращении не указан класс, в который просят перевести",
            summary: "Родитель просит перевести ребёнка в параллельный класс",
            deadline: "до конца четверти",
            checks: "Есть ли места в классе",
            recipients: letter.from_addr,
            decision: "",
          }
        : {
            action: "ОТВЕТИТЬ",
            category: "Переписка",
            warning: "",
            summary: preview(letter.preview),
            deadline: "",
            checks: "",
            recipients: "",
            decision: "",
          },
    };
  });

  on("POST", /^\/api\/drafts\/proofread$/, async ({ body }) => {
    const request = await body();
    const text = isPlainObject(request) && typeof request.body === "string" ? request.body : null;
    if (text === null) throw new HttpError(422, "body: ожидается текст");
    await wait(PROOFREAD_DELAY_MS);
    return proofread(text);
  });

  on("POST", /^\/api\/emails\/([0-9A-Za-z-]+)\/send$/, async ({ request, params }): Promise<ReplySentAnswer> => {
    const letter = store.letter(params[0]);
    const parts = await readComposeForm(request);
    const fields = textFields(parts);
    const body = fields.get("body") ?? "";
    if (!body.trim()) throw new HttpError(422, "Пустое письмо не отправить");
    const to = fields.has("to") ? splitAddresses(fields.get("to")) : [letter.from_addr];
    const cc = splitAddresses(fields.get("cc"));
    if (to.length === 0) throw new HttpError(422, "Нужен хотя бы один адресат");
    checkAddresses(to, "to");
    checkAddresses(cc, "cc");
    checkFiles(parts);
    refuseIfAsked();
    sent.push(recordOf("reply", letter.id, parts));
    const generated = fields.get("generated") ?? "";
    const learning = fields.get("remember") === "true" && generated.trim() !== "" && generated.trim() !== body.trim();
    if (learning) {
      store.lessonBook.learn({
        id: randomUUID(),
        rule: `Писать ближе к своей правке: «${preview(body).slice(0, 80)}»`,
        active: true,
        context: `Правка черновика: «${letter.subject}»`,
        created_at: new Date(clock()).toISOString(),
      });
    }
    const subject = /^re:/i.test(letter.subject) ? letter.subject : `Re: ${letter.subject}`;
    keepSent({ subject, to: [...to, ...cc], body, replyTo: letter.id });
    return { sent_warning: behaviour.sentWarning, learning };
  });

  onTest("GET", /^\/api\/__test\/sent$/, () => structuredClone(sent));
  onTest("POST", /^\/api\/__test\/compose$/, async ({ body }) => {
    const request = await body();
    if (!isPlainObject(request)) throw new HttpError(422, "Ожидается объект");
    const next = { ...behaviour };
    for (const key of ["draftDelayMs", "failSends", "failDrafts", "failStatus"] as const) {
      if (typeof request[key] === "number") next[key] = request[key];
    }
    if (typeof request.failDetail === "string") next.failDetail = request.failDetail;
    if (typeof request.sentWarning === "string" || request.sentWarning === null) next.sentWarning = request.sentWarning;
    behaviour = next;
    return NO_CONTENT;
  });
};
