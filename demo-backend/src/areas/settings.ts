// The settings area of the stand-in: the mail account and its connection test,
// the models, the cloud catalogues and their keys, the calendar connection,
// the shipped playbook, the lessons and the sample corpus.
//
// Secrets (mail and calendar passwords, catalogue keys) are kept only as
// SHA-256 digests; nothing here logs, returns or echoes one.
import { createHash, randomUUID } from "node:crypto";
import type {
  AccountTestResult,
  AiProvider,
  CalendarConnection,
  CalendarTestResult,
  CorpusStats,
  ImportAnswer,
  Lesson,
  MailAccount,
  ModelInfo,
} from "../../../web/core/api/types.ts";
import { HttpError, isPlainObject } from "../http.ts";
import { ANSWERED, NO_CONTENT, type Area } from "./area.ts";
import { CATALOGUES, PROVIDER_IDS } from "./catalogues.ts";
import { SHIPPED_PLAYBOOK } from "./playbook.ts";

const digest = (secret: string) => createHash("sha256").update(secret, "utf8").digest("hex");

/** The models the local Ollama of the demo has pulled. */
const LOCAL_MODELS: readonly string[] = [
  "qwen2.5:3b",
  "qwen2.5:7b",
  "qwen2.5:14b",
  "llama3.1:8b",
  "gemma2:9b",
  "mistral-nemo:12b",
  "bge-m3",
  "nomic-embed-text",
  "qllama/bge-reranker-v2-m3",
];

/** Friendlier names of some local models, as the chat's selector shows them. */
const LOCAL_DISPLAY_NAMES: Record<string, string> = { "qwen2.5:7b": "Qwen 2.5 · 7B", "qwen2.5:14b": "Qwen 2.5 · 14B" };

const SERVER_FOLDERS = ["INBOX", "Отправленные", "Черновики", "Архив", "Спам", "Корзина"];

/** A small logo that the default signature shows for "cid:logo". */
const SIGNATURE_LOGO = `<svg xmlns="http://www.w3.org/2000/svg" width="240" height="64" viewBox="0 0 240 64">
<rect width="240" height="64" rx="10" fill="#3a5a82"/>
<circle cx="32" cy="32" r="18" fill="#f1f4f9"/>
<path d="M24 38l8-16 8 16z" fill="#3a5a82"/>
<text x="62" y="40" font-family="sans-serif" font-size="16" fill="#f1f4f9">Школа «Сорвалия»</text>
</svg>`;

interface CalendarState {
  url: string;
  username: string;
  path: string;
  timezone: string;
  password: string | null;
}

interface SampleRow {
  id: string;
  type: string;
  text: string;
}

interface AreaState {
  /** Digests of the stored mail passwords. */
  mailPassword: string | null;
  smtpPassword: string | null;
  keys: Record<string, string | null>;
  picks: Record<string, string[]>;
  calendar: CalendarState;
  lessons: Lesson[];
  samples: SampleRow[];
}

function seedLessons(now: number): Lesson[] {
  const made = (days: number) => new Date(now - days * 86_400_000).toISOString();
  return [
    {
      id: randomUUID(),
      rule: "Родителям писать без сокращений «УВР», «ОГЭ» — расшифровывать при первом упоминании",
      active: true,
      context: "Ответ Ковалёвой о переводе в 8 «Б»",
      created_at: made(2),
    },
    {
      id: randomUUID(),
      rule: "Не обещать конкретную дату зачисления до заседания комиссии",
      active: true,
      context: "Ответ о приёме в 1 класс",
      created_at: made(6),
    },
    {
      id: randomUUID(),
      rule: "Коллегам подписываться просто «Анна», без должности",
      active: false,
      context: null,
      created_at: made(15),
    },
  ];
}

function seedSamples(): SampleRow[] {
  const rows: [string, number][] = [
    ["full_letter", 6],
    ["greeting", 3],
    ["refusal_framing", 2],
    ["regulatory_citation", 2],
    ["action_request", 1],
  ];
  return rows.flatMap(([type, count]) => Array.from({ length: count }, (_, i) => ({ id: `${type}-${i + 1}`, type, text: `Образец: ${type} ${i + 1}` })));
}

function freshState(now: number): AreaState {
  return {
    // The seeded account and calendar stand for ones set up earlier; their passwords are unknown here.
    mailPassword: digest(randomUUID()),
    smtpPassword: null,
    keys: { openrouter: null, polza: null },
    picks: { openrouter: [], polza: [] },
    calendar: {
      url: "https://caldav.yandex.ru",
      username: "belova@school-sorvalia.ru",
      path: "/calendars/belova@school-sorvalia.ru/events-default/",
      timezone: "Europe/Moscow",
      password: digest(randomUUID()),
    },
    lessons: seedLessons(now),
    samples: seedSamples(),
  };
}

function text(body: Record<string, unknown>, key: string, required: boolean): string {
  const value = body[key];
  if (typeof value !== "string" || (required && value.trim() === "")) {
    throw new HttpError(422, `${key}: ${required ? "обязательное поле" : "ожидается строка"}`);
  }
  return value.trim();
}

function port(body: Record<string, unknown>, key: string): number {
  const value = body[key];
  if (typeof value !== "number" || !Number.isInteger(value) || value < 1 || value > 65535) {
    throw new HttpError(422, `${key}: ожидается номер порта от 1 до 65535`);
  }
  return value;
}

function optionalSecret(body: Record<string, unknown>, key: string): string | null {
  const value = body[key];
  if (value === null || value === undefined || value === "") return null;
  if (typeof value !== "string") throw new HttpError(422, `${key}: ожидается строка или null`);
  return value;
}

/** Hosts under the reserved ".invalid" domain (and malformed names) never resolve. */
function unreachableHost(host: string): boolean {
  return host.endsWith(".invalid") || !/^[A-Za-z0-9.-]+\.[A-Za-z]{2,}$/.test(host);
}

function hostOf(url: string): string {
  try {
    return new URL(url).hostname;
  } catch {
    return "";
  }
}

export const settingsArea: Area = ({ on, onTest, onReset, store, clock }) => {
  let state = freshState(clock());
  onReset(() => {
    state = freshState(clock());
  });

  // Mail account.
  on("PUT", /^\/api\/settings\/account$/, async ({ body }) => {
    const value = await body();
    if (!isPlainObject(value)) throw new HttpError(422, "Ожидается объект аккаунта");
    const mode = value.smtp_mode;
    if (mode !== "starttls" && mode !== "ssl") throw new HttpError(422, "smtp_mode: ожидается starttls или ssl");
    const folders = value.sync_folders;
    if (!Array.isArray(folders) || !folders.every((folder) => typeof folder === "string")) {
      throw new HttpError(422, "sync_folders: ожидается список папок");
    }
    const days = value.backfill_window_days;
    if (days !== null && !(typeof days === "number" && Number.isInteger(days) && days >= 0)) {
      throw new HttpError(422, "backfill_window_days: ожидается целое число дней или null");
    }
    if (typeof value.imap_use_ssl !== "boolean") throw new HttpError(422, "imap_use_ssl: ожидается да или нет");
    const smtpUsername = value.smtp_username;
    if (smtpUsername !== null && typeof smtpUsername !== "string") throw new HttpError(422, "smtp_username: ожидается строка или null");
    const password = optionalSecret(value, "password");
    const smtpPassword = optionalSecret(value, "smtp_password");
    if (password === null && state.mailPassword === null) throw new HttpError(422, "password: нужен пароль от почтового ящика");
    const account: MailAccount = {
      username: text(value, "username", true),
      imap_host: text(value, "imap_host", true),
      imap_port: port(value, "imap_port"),
      imap_use_ssl: value.imap_use_ssl,
      smtp_host: text(value, "smtp_host", true),
      smtp_port: port(value, "smtp_port"),
      smtp_mode: mode,
      smtp_username: smtpUsername === null || smtpUsername.trim() === "" ? null : smtpUsername.trim(),
      sync_folders: folders.map((folder: string) => folder.trim()).filter(Boolean),
      backfill_window_days: days,
      has_password: true,
      has_smtp_password: false,
    };
    if (password !== null) state.mailPassword = digest(password);
    if (smtpPassword !== null) state.smtpPassword = digest(smtpPassword);
    account.has_smtp_password = state.smtpPassword !== null;
    return store.setAccount(account);
  });

  on("POST", /^\/api\/settings\/account\/test$/, (): AccountTestResult => {
    const account = store.account();
    if (!account) throw new HttpError(400, "Почтовый аккаунт не настроен");
    const imap = (() => {
      if (state.mailPassword === null) return { ok: false, error: "пароль не сохранён" };
      if (unreachableHost(account.imap_host)) return { ok: false, error: `сервер ${account.imap_host} не найден (DNS)` };
      if (account.imap_use_ssl !== (account.imap_port !== 143)) {
        return { ok: false, error: `${account.imap_host}:${account.imap_port} отвечает не так, как ожидалось: проверьте порт и SSL` };
      }
      return { ok: true, error: "", folders: [...SERVER_FOLDERS] };
    })();
    const smtp = (() => {
      if (state.mailPassword === null && state.smtpPassword === null) return { ok: false, error: "пароль не сохранён" };
      if (unreachableHost(account.smtp_host)) return { ok: false, error: `сервер ${account.smtp_host} не найден (DNS)` };
      if ((account.smtp_mode === "ssl") !== (account.smtp_port === 465)) {
        return { ok: false, error: `порт ${account.smtp_port} не подходит для ${account.smtp_mode.toUpperCase()} (WRONG_VERSION_NUMBER)` };
      }
      return { ok: true, error: "" };
    })();
    return { imap, smtp };
  });

  // The application settings: one flat object of dotted keys, read and written whole.
  on("GET", /^\/api\/settings$/, () => store.settings());
  on("PUT", /^\/api\/settings$/, async ({ body }) => ({ settings: store.replaceSettings(await body()) }));

  on("GET", /^\/api\/settings\/signature-logo$/, ({ response }) => {
    response.writeHead(200, { "Content-Type": "image/svg+xml", "Cache-Control": "no-store" });
    response.end(SIGNATURE_LOGO);
    return ANSWERED;
  });

  on("GET", /^\/api\/settings\/instructions\/default$/, () => ({ text: SHIPPED_PLAYBOOK }));

  // Models: the local ones, then the cloud models picked in catalogues whose key is stored.
  on("GET", /^\/api\/models$/, (): ModelInfo[] => [
    ...LOCAL_MODELS.map((name) => ({ name, provider: "local" as const, ...(LOCAL_DISPLAY_NAMES[name] ? { display_name: LOCAL_DISPLAY_NAMES[name] } : {}) })),
    ...PROVIDER_IDS.filter((id) => state.keys[id] !== null).flatMap((id) =>
      state.picks[id].map((modelId) => ({
        name: `${id}::${modelId}`,
        display_name: CATALOGUES[id].models.find((model) => model.model_id === modelId)?.display_name ?? modelId,
        provider: id,
      })),
    ),
  ]);

  const providers = (): { providers: AiProvider[] } => ({
    providers: PROVIDER_IDS.map((id) => ({
      provider: id,
      title: CATALOGUES[id].title,
      has_key: state.keys[id] !== null,
      models: [...state.picks[id]],
    })),
  });

  on("GET", /^\/api\/settings\/ai-providers$/, providers);
  on("PUT", /^\/api\/settings\/ai-providers$/, async ({ body }) => {
    const value = await body();
    if (!isPlainObject(value)) throw new HttpError(422, "Ожидается объект");
    const id = value.provider;
    if (typeof id !== "string" || !Object.hasOwn(CATALOGUES, id)) throw new HttpError(404, `Неизвестный провайдер: ${String(id)}`);
    const { title, models: catalogue } = CATALOGUES[id];
    const picks = value.models ?? [];
    if (!Array.isArray(picks) || !picks.every((pick) => typeof pick === "string")) throw new HttpError(422, "models: ожидается список моделей");
    const unknown = picks.find((pick) => !catalogue.some((model) => model.model_id === pick));
    if (unknown !== undefined) throw new HttpError(422, `Модели ${unknown} нет в каталоге ${title}`);
    const unique = [...new Set(picks as string[])];
    const others = PROVIDER_IDS.filter((other) => other !== id).reduce((sum, other) => sum + state.picks[other].length, 0);
    if (others + unique.length > 3) throw new HttpError(422, "Можно выбрать не больше трёх моделей во всех каталогах");
    const key = value.api_key;
    if (key !== undefined && typeof key !== "string") throw new HttpError(422, "api_key: ожидается строка");
    if (typeof key === "string") state.keys[id] = key.trim() === "" ? null : digest(key.trim());
    state.picks[id] = unique;
    return providers();
  });
  on("GET", /^\/api\/settings\/ai-providers\/([a-z]+)\/models$/, ({ params }) => {
    const id = params[0];
    if (!Object.hasOwn(CATALOGUES, id)) throw new HttpError(404, `Неизвестный провайдер: ${id}`);
    if (state.keys[id] === null) throw new HttpError(400, `Сначала сохраните ключ ${CATALOGUES[id].title}`);
    return { models: structuredClone(CATALOGUES[id].models) };
  });

  // Calendar connection.
  const connection = (): CalendarConnection => ({
    url: state.calendar.url,
    username: state.calendar.username,
    path: state.calendar.path,
    timezone: state.calendar.timezone,
    has_password: state.calendar.password !== null,
  });
  on("GET", /^\/api\/calendar$/, connection);
  on("PUT", /^\/api\/calendar$/, async ({ body }) => {
    const value = await body();
    if (!isPlainObject(value)) throw new HttpError(422, "Ожидается объект подключения");
    const url = text(value, "url", false);
    if (url !== "" && !/^https?:\/\/[^\s/]+/.test(url)) throw new HttpError(422, "url: адрес сервера должен начинаться с https://");
    const password = optionalSecret(value, "password");
    state.calendar = {
      url,
      username: text(value, "username", false),
      path: text(value, "path", false),
      timezone: typeof value.timezone === "string" ? value.timezone : state.calendar.timezone,
      password: password === null ? state.calendar.password : digest(password),
    };
    return connection();
  });
  on("POST", /^\/api\/calendar\/test$/, (): CalendarTestResult => {
    const { url, username, password } = state.calendar;
    if (url === "") return { ok: false, error: "Не указан адрес сервера" };
    if (password === null) return { ok: false, error: "Не задан пароль приложения" };
    const host = hostOf(url);
    if (unreachableHost(host)) return { ok: false, error: `Сервер ${host || url} не найден` };
    const home = `/calendars/${username || "user"}`;
    return {
      ok: true,
      calendars: [
        { path: `${home}/events-default/`, name: "Мои события" },
        { path: `${home}/work/`, name: "Работа" },
        { path: `${home}/school-events/`, name: "Школьные мероприятия" },
      ],
    };
  });

  // Lessons.
  store.lessonBook = {
    activeCount: () => state.lessons.filter((candidate) => candidate.active).length,
    learn: (learned) => state.lessons.push(learned),
  };
  const lesson = (id: string): Lesson => {
    const found = state.lessons.find((candidate) => candidate.id === id);
    if (!found) throw new HttpError(404, "Правило не найдено");
    return found;
  };
  on("GET", /^\/api\/lessons$/, () => structuredClone(state.lessons).sort((a, b) => b.created_at.localeCompare(a.created_at)));
  on("POST", /^\/api\/lessons$/, async ({ body }) => {
    const value = await body();
    const rule = isPlainObject(value) && typeof value.rule === "string" ? value.rule.trim() : "";
    if (rule === "") throw new HttpError(422, "rule: правило не может быть пустым");
    if (rule.length > 500) throw new HttpError(422, "rule: не длиннее 500 символов");
    const created: Lesson = { id: randomUUID(), rule, active: true, context: null, created_at: new Date(clock()).toISOString() };
    state.lessons.push(created);
    return structuredClone(created);
  });
  on("POST", /^\/api\/lessons\/([0-9a-f-]+)\/active$/, async ({ params, body }) => {
    const value = await body();
    if (!isPlainObject(value) || typeof value.active !== "boolean") throw new HttpError(422, "active: ожидается да или нет");
    lesson(params[0]).active = value.active;
    return NO_CONTENT;
  });
  on("DELETE", /^\/api\/lessons\/([0-9a-f-]+)$/, ({ params }) => {
    const found = lesson(params[0]);
    state.lessons = state.lessons.filter((candidate) => candidate !== found);
    return NO_CONTENT;
  });

  // Sample corpus.
  const stats = (): CorpusStats => {
    const byType: Record<string, number> = {};
    for (const sample of state.samples) byType[sample.type] = (byType[sample.type] ?? 0) + 1;
    return { total: state.samples.length, by_type: byType };
  };
  on("GET", /^\/api\/exemplars\/stats$/, stats);
  on("POST", /^\/api\/exemplars\/import$/, async ({ url, body }): Promise<ImportAnswer> => {
    const replace = url.searchParams.get("replace");
    if (replace !== "true" && replace !== "false") throw new HttpError(422, "replace: ожидается true или false");
    const value = await body();
    const rows = isPlainObject(value) ? value.rows : undefined;
    if (!Array.isArray(rows)) throw new HttpError(422, "rows: ожидается список объектов");
    const taken: SampleRow[] = [];
    let skipped = 0;
    for (const row of rows) {
      const id = isPlainObject(row) ? row.id : undefined;
      const body = isPlainObject(row) ? row.text : undefined;
      if ((typeof id !== "string" && typeof id !== "number") || String(id) === "" || typeof body !== "string" || body.trim() === "") {
        skipped += 1;
        continue;
      }
      const type = isPlainObject(row) && typeof row.type === "string" && row.type !== "" ? row.type : "full_letter";
      taken.push({ id: String(id), type, text: body });
    }
    const kept = replace === "true" ? [] : state.samples.filter((sample) => !taken.some((row) => row.id === sample.id));
    state.samples = [...kept, ...taken];
    return { imported: taken.length, total: state.samples.length, skipped };
  });

  // Tests ask whether a secret reached the service without it ever coming back.
  onTest("POST", /^\/api\/__test\/secret-check$/, async ({ body }) => {
    const value = await body();
    if (!isPlainObject(value) || typeof value.secret !== "string" || typeof value.value !== "string") {
      throw new HttpError(422, "secret and value expected");
    }
    const stored: Record<string, string | null> = {
      account: state.mailPassword,
      smtp: state.smtpPassword,
      calendar: state.calendar.password,
      ...Object.fromEntries(PROVIDER_IDS.map((id) => [`provider:${id}`, state.keys[id]])),
    };
    return { matches: stored[value.secret] === digest(value.value) };
  });
};
