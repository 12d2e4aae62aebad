// Kept apart from the menu's table: only the job cards, which load after the
// frame is drawn, name job types.
const JOB_TYPE_LABELS: Readonly<Record<string, string>> = {
  imap_sync: "Синхронизация почты",
  reply_cases: "Сборка базы обращений",
  cases_backfill: "Догрузка обращений",
  cases_reclassify: "Пересчёт меток обращений",
  email_classify: "Разбор писем",
  email_reclassify: "Повторный разбор",
  email_index: "Индексация писем",
  email_reindex: "Переиндексация",
  style_profile: "Профиль стиля",
};

/** Untranslated label of a job type; an unknown type is its raw name. */
export function jobTypeLabel(type: string): string {
  return Object.hasOwn(JOB_TYPE_LABELS, type) ? JOB_TYPE_LABELS[type] : type;
}
