// The reply dock's rules that do not draw: who the reply goes to, the line
// about the draft, the triage card's rows and the dock's keys.
import type { WritingLetter } from "../letter.ts";
import type { DraftAnswer, DraftTriage } from "../../../core/api/types.ts";

export type DockMode = "closed" | "manual" | "ai" | "ai_case" | "ai_instruction";
export type DockBusy = "draft" | "proofread" | "send";

type RecipientLetter = Pick<WritingLetter, "from_addr" | "reply_all">;

const present = (address: string) => address.trim() !== "";

/** Reply to all is offered when the letter has a `to` and either another `to` or a copy. */
export function replyAllPossible(letter: RecipientLetter): boolean {
  const to = (letter.reply_all?.to ?? []).filter(present);
  const cc = (letter.reply_all?.cc ?? []).filter(present);
  return to.length >= 1 && (to.length > 1 || cc.length >= 1);
}

export function replyRecipients(letter: RecipientLetter, replyAll: boolean): { to: string[]; cc: string[] } {
  if (replyAll && letter.reply_all) {
    return { to: letter.reply_all.to.filter(present), cc: letter.reply_all.cc.filter(present) };
  }
  return { to: [letter.from_addr].filter(present), cc: [] };
}

/** The small line at the editor's head about who wrote the text and from what. */
export function draftInfoLine(mode: DockMode, info: DraftAnswer | null): string {
  if (mode === "manual") return "Свой ответ";
  if (!info) return "Модель пишет ответ…";
  const count = (value: number | undefined) => (typeof value === "number" && value > 0 ? value : 0);
  const parts: string[] = [];
  if (info.signed_as) parts.push(`От имени: ${info.signed_as}`);
  if (info.model) parts.push(info.model);
  if (info.used_forwarded) parts.push("по тексту обращения");
  if (count(info.attachment_count)) parts.push(`с учётом вложений (${info.attachment_count})`);
  if (count(info.case_count)) parts.push(`${info.case_count} разобранных обращений`);
  parts.push(info.used_instructions ? "по методичке" : "без методички");
  if (count(info.lesson_count)) parts.push(`${info.lesson_count} выводов из правок`);
  if (info.used_history) parts.push(`с учётом переписки (${info.thread_size ?? 0})`);
  if (count(info.exemplar_count)) parts.push(`${info.exemplar_count} образцов из корпуса`);
  if (count(info.precedent_count)) parts.push(`${info.precedent_count} похожих писем с твоими ответами`);
  else if (count(info.example_count)) parts.push(`${info.example_count} образцов стиля`);
  parts.push(info.used_profile ? "в твоём стиле" : "без профиля стиля");
  if (!info.used_about && !info.used_instructions) parts.push("роль не задана");
  return parts.join(" · ");
}

export type TriageTone = "danger" | "priority" | "plain" | "success";

export function triageTone(action: string): TriageTone {
  const head = action.trim().toUpperCase();
  if (head.startsWith("ЭСКАЛАЦИЯ")) return "danger";
  if (head.startsWith("НА ПРОВЕРКУ")) return "priority";
  if (head.startsWith("ОТВЕТ НЕ НУЖЕН")) return "plain";
  return "success";
}

const TRIAGE_ROWS = [
  ["summary", "Суть"],
  ["deadline", "Срок"],
  ["checks", "Проверить"],
  ["recipients", "Адресаты"],
  ["decision", "Нужно решить"],
] as const satisfies readonly (readonly [keyof DraftTriage, string])[];

export function triageRows(triage: DraftTriage): [string, string][] {
  return TRIAGE_ROWS.filter(([key]) => (triage[key] ?? "").trim() !== "").map(([key, label]) => [label, triage[key] ?? ""]);
}

export function triageShown(triage: DraftTriage | null | undefined): triage is DraftTriage {
  if (!triage) return false;
  return Boolean(triage.action?.trim() || triage.category?.trim() || triage.warning?.trim() || triageRows(triage).length > 0);
}

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  target: EventTarget | null;
}

/** Typing places: keys pressed there are text, not commands. */
function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest("[contenteditable=''], [contenteditable='true'], textarea, select")) return true;
  if (target instanceof HTMLInputElement) {
    return !["checkbox", "radio", "button", "submit", "reset", "file", "range", "color"].includes(target.type);
  }
  return false;
}

/** The mode a key opens while the dock is closed, in the Latin or the Russian layout. */
export function modeForKey(event: KeyLike, isCaseSource: boolean): DockMode | null {
  if (event.ctrlKey || event.metaKey || event.altKey || isTypingTarget(event.target)) return null;
  if (event.target instanceof Element && event.target.closest("[aria-modal='true']")) return null;
  switch (event.key.toLowerCase()) {
    case "r":
    case "к":
      return "manual";
    case "a":
    case "ф":
      return "ai";
    case "o":
    case "щ":
      return isCaseSource ? "ai_case" : null;
    default:
      return null;
  }
}
