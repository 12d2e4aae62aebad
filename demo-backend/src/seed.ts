// Realistic sample data for the demo: the mailbox, tasks, calendar, jobs and
// reminders of a deputy head teacher. Times are laid out around "now" so that
// the demo always has something due today.
import { randomUUID } from "node:crypto";
import { SHIPPED_PLAYBOOK } from "./areas/playbook.ts";
import type { AppSettings, CalendarEvent, Job, LetterSummary, MailAccount, Reminder, Task } from "../../web/core/api/types.ts";
import { buildMailbox, type StoredLetter } from "./areas/mailData.ts";

export interface DemoData {
  settings: AppSettings;
  account: MailAccount | null;
  letters: StoredLetter[];
  tasks: Task[];
  events: CalendarEvent[];
  jobs: Job[];
  reminders: Reminder[];
  serverUnread: number | null;
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export const DEFAULT_SETTINGS: AppSettings = {
  "profile.about":
    "Заместитель директора школы. Отвечаю за приём и перевод учеников, работу кафедр и расписание. Не занимаюсь маркетингом и закупками — эти вопросы переадресую.",
  "mail.signature_html":
    '<p><img src="cid:logo" alt="Школа «Сорвалия»" width="120" height="32"></p><p>С уважением,<br>Анна Сергеевна Белова<br>заместитель директора по УВР</p>',
  "ui.nav_order": [],
  "cases.source_addresses": ["info@school-sorvalia.ru"],
  "ollama.chat_model": "qwen2.5:7b",
  "ollama.draft_model": "qwen2.5:14b",
  "ollama.categorize_model": "qwen2.5:3b",
  "ollama.embed_model": "bge-m3",
  "ollama.rerank_model": "qwen2.5:3b",
  "ollama.summary_model": "qwen2.5:7b",
  "sync.enabled": true,
  "sync.interval_seconds": 300,
  "index.only_personal": true,
  "style.rebuild_every_sent": 20,
  "rag.sent_boost": 1.5,
  "style.sample_size": 400,
  "draft.proofread": true,
  "rag.rerank": true,
  "rag.candidates": 40,
  "rag.top_k": 8,
  "draft.instructions": SHIPPED_PLAYBOOK,
};

function at(now: number, offsetMs: number): string {
  return new Date(now + offsetMs).toISOString();
}

/** A time today at the given local hour and minute. */
function today(now: number, hour: number, minute = 0): string {
  const date = new Date(now);
  date.setHours(hour, minute, 0, 0);
  return date.toISOString();
}

interface LetterSeed {
  from: [string, string];
  subject: string;
  preview: string;
  agoMs: number;
  kind?: LetterSummary["kind"];
  direction?: LetterSummary["direction"];
  seen?: boolean;
  answered?: boolean;
  folder?: string;
}

const LETTERS: LetterSeed[] = [
  {
    from: ["Ирина Петровна Соколова", "sokolova@school-sorvalia.ru"],
    subject: "Расписание 9-х классов на вторую четверть",
    preview: "Анна Сергеевна, прикладываю черновик расписания. Есть пересечение у физики и алгебры во вторник…",
    agoMs: 25 * MINUTE,
  },
  {
    from: ["Дмитрий Орлов", "d.orlov@mail.ru"],
    subject: "Перевод сына в 7 «Б»",
    preview: "Добрый день! Хотели бы перевести сына из 7 «А» в 7 «Б» с начала следующей четверти. Какие документы нужны?",
    agoMs: 2 * HOUR,
  },
  {
    from: ["Кафедра математики", "math@school-sorvalia.ru"],
    subject: "Протокол заседания кафедры",
    preview: "Направляем протокол заседания от 10 декабря. Просим согласовать план олимпиадной подготовки.",
    agoMs: 5 * HOUR,
    seen: true,
  },
  {
    from: ["Управление образования", "uo@edu-sorvalia.ru"],
    subject: "Отчёт по движению учащихся до 20 декабря",
    preview: "Напоминаем о сроке сдачи отчёта по движению учащихся. Форма во вложении.",
    agoMs: DAY + 3 * HOUR,
    seen: true,
  },
  {
    from: ["Елена Викторовна Гусева", "guseva@school-sorvalia.ru"],
    subject: "Замена уроков в четверг",
    preview: "Я буду на курсах повышения квалификации в четверг, нужна замена на 3-й и 4-й уроки.",
    agoMs: DAY + 6 * HOUR,
  },
  {
    from: ["Яндекс Календарь", "noreply@calendar.yandex.ru"],
    subject: "Приглашение: педсовет 18 декабря",
    preview: "Вас пригласили на встречу «Педсовет» 18 декабря в 15:00.",
    agoMs: 2 * DAY,
    kind: "calendar",
    seen: true,
  },
  {
    from: ["Учительская газета", "news@ug.ru"],
    subject: "Новости образования: что изменится в январе",
    preview: "Главные изменения в законодательстве об образовании с 1 января.",
    agoMs: 2 * DAY + 4 * HOUR,
    kind: "bulk",
  },
  {
    from: ["Система электронного журнала", "robot@journal.edu.ru"],
    subject: "Еженедельная сводка успеваемости",
    preview: "Сводка по классам за неделю: средний балл 4,1; пропусков без уважительной причины — 12.",
    agoMs: 3 * DAY,
    kind: "automated",
    seen: true,
  },
  {
    from: ["Анна Белова", "belova@school-sorvalia.ru"],
    subject: "Re: Олимпиада по информатике",
    preview: "Коллеги, подтверждаю: школьный этап пройдёт 19 декабря в кабинете 214.",
    agoMs: 3 * DAY + 2 * HOUR,
    direction: "sent",
    seen: true,
  },
  {
    from: ["Мария Кузнецова", "kuznetsova.m@gmail.com"],
    subject: "Справка для бассейна",
    preview: "Здравствуйте! Подскажите, пожалуйста, где можно получить справку об обучении для бассейна?",
    agoMs: 4 * DAY,
    seen: true,
    answered: true,
  },
];

function lettersFrom(now: number): LetterSummary[] {
  const owner = "belova@school-sorvalia.ru";
  return LETTERS.map((seed) => {
    const direction = seed.direction ?? "inbound";
    return {
      id: randomUUID(),
      subject: seed.subject,
      preview: seed.preview,
      from_name: seed.from[0],
      from_addr: seed.from[1],
      to_addrs: direction === "sent" ? ["kafedra@school-sorvalia.ru"] : [owner],
      received_at: at(now, -seed.agoMs),
      direction,
      kind: seed.kind ?? "personal",
      flags: seed.seen ? ["\\Seen"] : [],
      folder: direction === "sent" ? "Отправленные" : "INBOX",
      thread_size: 1,
      answered: seed.answered ?? direction === "sent",
    };
  });
}

function task(now: number, fields: Partial<Task> & Pick<Task, "title" | "category">): Task {
  return {
    id: randomUUID(),
    details: null,
    due_at: null,
    due_text: null,
    status: "inbox",
    personal: false,
    source_email_id: null,
    source_subject: null,
    created_at: at(now, -3 * DAY),
    done_at: null,
    calendar_uid: null,
    remind_at: null,
    remind_id: null,
    ...fields,
  };
}

function event(fields: Partial<CalendarEvent> & Pick<CalendarEvent, "start" | "summary">): CalendarEvent {
  return {
    uid: randomUUID(),
    href: null,
    end: null,
    all_day: false,
    location: null,
    organizer: null,
    attendees: [],
    note: null,
    optional: false,
    overlap: null,
    recurring: false,
    recurrence_id: null,
    ...fields,
  };
}

export function seedData(now: number = Date.now()): DemoData {
  const letters = buildMailbox(now, lettersFrom(now));
  const reportTask = task(now, {
    title: "Сдать отчёт по движению учащихся",
    category: "urgent",
    due_at: at(now, -2 * HOUR),
    source_email_id: letters[3].id,
    source_subject: letters[3].subject,
  });
  const scheduleTask = task(now, {
    title: "Согласовать расписание 9-х классов",
    category: "urgent",
    due_text: "до пятницы",
    source_email_id: letters[0].id,
    source_subject: letters[0].subject,
  });
  const substituteTask = task(now, {
    title: "Найти замену на четверг (3-й и 4-й уроки)",
    category: "medium",
    due_at: at(now, 2 * DAY),
  });
  const tasks: Task[] = [
    reportTask,
    scheduleTask,
    substituteTask,
    task(now, { title: "Ответить Орлову о переводе в 7 «Б»", category: "medium", source_email_id: letters[1].id, source_subject: letters[1].subject }),
    task(now, { title: "План олимпиадной подготовки на весну", category: "later", due_text: "к педсовету" }),
    task(now, { title: "Проверить протокол кафедры математики", category: "control", details: "Ответственная — И. П. Соколова" }),
    task(now, { title: "Записаться к стоматологу", category: "medium", personal: true }),
    task(now, { title: "Разослать приказ о каникулах", category: "medium", status: "done", done_at: at(now, -DAY) }),
  ];
  const reminders: Reminder[] = [
    { id: randomUUID(), title: reportTask.title, remind_at: at(now, -10 * MINUTE), said: "", task_id: reportTask.id },
    { id: randomUUID(), title: substituteTask.title, remind_at: at(now, 3 * HOUR), said: "", task_id: substituteTask.id },
  ];
  reportTask.remind_at = reminders[0].remind_at;
  reportTask.remind_id = reminders[0].id;
  substituteTask.remind_at = reminders[1].remind_at;
  substituteTask.remind_id = reminders[1].id;

  const events: CalendarEvent[] = [
    event({ summary: "Планёрка администрации", start: today(now, 9), end: today(now, 9, 30), location: "Кабинет директора", organizer: "Директор" }),
    event({
      summary: "Встреча с родителями 7 «А»",
      start: today(now, 16),
      end: today(now, 17),
      location: "Кабинет 112",
      attendees: [{ name: "Дмитрий Орлов", status: "ACCEPTED" }],
    }),
    event({ summary: "Заседание кафедры математики", start: today(now, 16, 30), end: today(now, 17, 30), location: "Кабинет 214", overlap: 1, optional: true }),
    event({ summary: "Педсовет", start: at(now, 3 * DAY), end: at(now, 3 * DAY + 2 * HOUR), location: "Актовый зал", recurring: true }),
  ];
  events[1].overlap = 1;

  const jobs: Job[] = [
    {
      id: randomUUID(),
      type: "imap_sync",
      status: "done",
      message: "Загружено 14 писем",
      error: null,
      progress_current: 14,
      progress_total: 14,
      created_at: at(now, -40 * MINUTE),
      started_at: at(now, -40 * MINUTE),
      finished_at: at(now, -39 * MINUTE),
    },
    {
      id: randomUUID(),
      type: "email_index",
      status: "done",
      message: "Проиндексировано 1 248 писем",
      error: null,
      progress_current: 1248,
      progress_total: 1248,
      created_at: at(now, -DAY),
      started_at: at(now, -DAY),
      finished_at: at(now, -DAY + 12 * MINUTE),
    },
  ];

  return {
    settings: structuredClone(DEFAULT_SETTINGS),
    account: {
      username: "belova@school-sorvalia.ru",
      imap_host: "imap.yandex.ru",
      imap_port: 993,
      imap_use_ssl: true,
      smtp_host: "smtp.yandex.ru",
      smtp_port: 465,
      smtp_mode: "ssl",
      smtp_username: null,
      sync_folders: ["INBOX", "Отправленные", "Рассылки", "Спам"],
      backfill_window_days: 365,
      has_password: true,
      has_smtp_password: false,
    },
    letters,
    tasks,
    events,
    jobs,
    reminders,
    serverUnread: null,
  };
}
