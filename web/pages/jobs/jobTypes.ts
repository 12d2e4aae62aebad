// The job types the operations page knows: title, description and the
// question asked before starting, if any.
import type { IndexStats, Job, JobStatus } from "../../core/api/types.ts";
import type { IconName } from "../../core/ui/Icon.tsx";
import { JOB_STATUS_TEXTS } from "../../core/ui/JobProgress.tsx";

export interface JobTypeInfo {
  title: string;
  description: string;
  /** Asked before starting; "imap_resync" builds its text from the index statistics. */
  confirmation?: string;
  danger?: boolean;
}

export const JOB_TYPES: Readonly<Record<string, JobTypeInfo>> = {
  imap_sync: { title: "Синхронизация почты", description: "Забирает новые письма по IMAP и складывает их в локальную базу" },
  imap_resync: {
    title: "Пересинхронизация почты",
    description:
      "Удаляет скачанные письма и загружает ящик с нуля. Нужна, когда база разошлась с ящиком: обычная синхронизация берёт только письма новее последнего известного и пропущенное не вернёт",
    danger: true,
  },
  email_classify: { title: "Разбор писем", description: "Отделяет живую переписку от рассылок, роботов и календарных уведомлений" },
  email_reclassify: {
    title: "Повторный разбор",
    description: "Сбрасывает метки и раскладывает все письма заново",
    confirmation: "Сбросить метки у всех писем и разобрать заново? Письма не пострадают, но заголовки будут дозагружены с сервера.",
  },
  style_profile: { title: "Профиль стиля", description: "Разбирает отправленные письма и твои правки черновиков — по нему пишутся ответы" },
  cases_backfill: {
    title: "Догрузка обращений",
    description: "Скачивает письма с общих ящиков за прошлые годы — обычная синхронизация берёт только последние месяцы",
  },
  cases_reclassify: {
    title: "Пересчёт меток обращений",
    description: "Возвращает письма с общих ящиков в живую переписку: по адресу вида info@ они попадают в машинный шум",
  },
  reply_cases: {
    title: "База обращений",
    description: "Достаёт из пересылок пары «с чем обратились — что ответил». На них опирается ответ по обращению",
  },
  email_index: { title: "Индексация писем", description: "Считает эмбеддинги новых писем — без этого поиск по почте их не найдёт" },
  email_reindex: {
    title: "Переиндексация с нуля",
    description: "Удаляет весь индекс и считает его заново. Нужна после смены модели эмбеддингов",
    confirmation: "Удалить текущий индекс и пересчитать его с нуля? Письма не пострадают, но поиск не будет работать до конца пересчёта.",
  },
};

export function jobTypeInfo(type: string): JobTypeInfo | null {
  return Object.hasOwn(JOB_TYPES, type) ? JOB_TYPES[type] : null;
}

/** The four paragraphs asked before a full resync; the count only once the statistics are in. */
function resyncQuestion(stats: IndexStats | null): string {
  const count = stats ? ` (${stats.emails_total})` : "";
  return [
    `Удалить из базы все письма${count} и скачать ящик заново?`,
    "Письма вернутся с почтового сервера — на это уйдут часы. Глубина загрузки берётся из настроек ящика: пусто — вся история.",
    "Задачи, напоминания и профиль стиля останутся, ссылки на письма-источники восстановятся сами.",
    "После загрузки понадобится запустить «Индексацию писем» — до неё поиск по почте работать не будет — и «Базу обращений».",
  ].join("\n\n");
}

/** The question to ask before starting a type (translated by the caller), or none. */
export function confirmationFor(type: string, stats: IndexStats | null): string | null {
  if (type === "imap_resync") return resyncQuestion(stats);
  return jobTypeInfo(type)?.confirmation ?? null;
}

export function runningTypes(jobs: readonly Job[]): Set<string> {
  return new Set(jobs.filter((job) => job.status === "queued" || job.status === "running").map((job) => job.type));
}

/** Letters that are neither personal nor unclassified. */
export function machineNoise(kinds: Record<string, number> | null | undefined): number {
  let sum = 0;
  for (const [kind, count] of Object.entries(kinds ?? {})) {
    if (kind !== "personal" && kind !== "unclassified" && typeof count === "number") sum += count;
  }
  return sum;
}

export const STATUS_BADGES: Readonly<Record<JobStatus, { text: string; className: string; icon: IconName }>> = {
  queued: { text: JOB_STATUS_TEXTS.queued, className: "badge badge-plain", icon: "clock" },
  running: { text: JOB_STATUS_TEXTS.running, className: "badge", icon: "loader" },
  done: { text: JOB_STATUS_TEXTS.done, className: "badge badge-success", icon: "check" },
  failed: { text: JOB_STATUS_TEXTS.failed, className: "badge badge-danger", icon: "alert" },
};
