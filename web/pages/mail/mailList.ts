// The mail list's rules: its query, paging, the unread rule, the questions it
// asks and its keyboard. Plain functions, so the page only wires them up.
import type { LetterSummary } from "../../core/api/types.ts";
import { translate } from "../../core/i18n/language.ts";
import type { Question } from "../../core/ui/confirm.tsx";

export const PAGE_SIZE = 100;
export const SEARCH_WAIT_MS = 260;
export const SYNC_POLL_MS = 3000;
export const LOAD_MORE_DISTANCE = 400;
export const WIDE_WINDOW = 861;

export type KindFilter = "personal" | "noise" | "all";
export type DirectionFilter = "inbound" | "sent" | "all";

export interface MailFilters {
  folder: string | null;
  kind: KindFilter;
  direction: DirectionFilter;
  search: string;
  unreadOnly: boolean;
}

export const START_FILTERS: MailFilters = { folder: null, kind: "personal", direction: "inbound", search: "", unreadOnly: false };

export const KIND_TABS: { value: KindFilter; label: string }[] = [
  { value: "personal", label: "Переписка" },
  { value: "noise", label: "Шум" },
  { value: "all", label: "Всё" },
];

export const DIRECTION_TABS: { value: DirectionFilter; label: string }[] = [
  { value: "inbound", label: "Входящие" },
  { value: "sent", label: "Отправленные" },
  { value: "all", label: "Все" },
];

/** Badges of the noisy kinds; shown in Russian in both languages. */
export const KIND_LABELS: Partial<Record<LetterSummary["kind"], string>> = {
  bulk: "Рассылка",
  automated: "Робот",
  calendar: "Календарь",
  spam: "Спам",
};

/** The list query, in its fixed order (the offline copy is keyed by it). */
export function listQuery(filters: MailFilters, offset: number): string {
  const params = new URLSearchParams();
  params.set("limit", String(PAGE_SIZE));
  params.set("offset", String(offset));
  if (filters.folder !== null) params.set("folder", filters.folder);
  if (filters.kind !== "all") params.set("kind", filters.kind);
  if (filters.direction !== "all") params.set("direction", filters.direction);
  const q = filters.search.trim();
  if (q !== "") params.set("q", q);
  if (filters.unreadOnly) params.set("unread", "true");
  return params.toString();
}

export function isUnread(letter: Pick<LetterSummary, "flags" | "thread_unread">): boolean {
  if (letter.thread_unread !== undefined && letter.thread_unread !== null) return letter.thread_unread;
  return !letter.flags.includes("\\Seen");
}

/** Appends the letters of a further page that are not held yet, in the page's order. */
export function appendPage(held: LetterSummary[], page: LetterSummary[]): LetterSummary[] {
  const known = new Set(held.map((letter) => letter.id));
  const fresh: LetterSummary[] = [];
  for (const letter of page) {
    if (known.has(letter.id)) continue;
    known.add(letter.id);
    fresh.push(letter);
  }
  return fresh.length === 0 ? held : [...held, ...fresh];
}

const KIND_WORDS: Record<KindFilter, string> = { personal: "переписка", noise: "шум", all: "всё" };

export function markAllQuestion(filters: Pick<MailFilters, "folder" | "kind">, unreadInList: number): Question {
  const where = filters.folder === null ? "во всех папках" : `в папке «${filters.folder}»`;
  const count = unreadInList === 0 ? "" : ` В списке сейчас непрочитанных: ${unreadInList}.`;
  return {
    title: translate("Прочитать все письма?"),
    text: `Отметка поставится на почтовом сервере — ${where}, фильтр «${KIND_WORDS[filters.kind]}».${count}`,
    confirmLabel: translate("Прочитать все"),
  };
}

export function deleteQuestion(subject: string): Question {
  return {
    title: translate("Убрать письмо в корзину?"),
    text: subject || "(без темы)",
    confirmLabel: translate("Удалить"),
    danger: true,
  };
}

/** The body of the mark-all call: the search text and unread-only are not sent. */
export function markAllBody(filters: MailFilters): { folder: string | null; kind: string | null; direction: string | null } {
  return {
    folder: filters.folder,
    kind: filters.kind === "all" ? null : filters.kind,
    direction: filters.direction === "all" ? null : filters.direction,
  };
}

function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  return target.tagName === "INPUT" || target.tagName === "TEXTAREA" || target.tagName === "SELECT";
}

/** A modal dialog (a question, the ask window, a file preview) is open: keys belong to it. */
function modalOpen(target: EventTarget | null): boolean {
  if (target instanceof Element && target.closest("[aria-modal='true']")) return true;
  return document.querySelector("[aria-modal='true']") !== null;
}

/**
 * +1 for "next letter" (j / о), -1 for "previous" (k / л), else 0. Nothing
 * inside a text field or while a modal dialog is open.
 */
export function listStep(event: Pick<KeyboardEvent, "key" | "metaKey" | "ctrlKey" | "altKey" | "target">): -1 | 0 | 1 {
  if (event.metaKey || event.ctrlKey || event.altKey || isTextField(event.target) || modalOpen(event.target)) return 0;
  const key = event.key.toLowerCase();
  if (key === "j" || key === "о") return 1;
  if (key === "k" || key === "л") return -1;
  return 0;
}

/** The index to open after a step; none with an empty list. */
export function stepIndex(current: number, step: -1 | 1, length: number): number | null {
  if (length === 0) return null;
  if (current < 0) return 0;
  return Math.min(length - 1, Math.max(0, current + step));
}

/** The letter a wide window opens by itself: the first inbound one, else the first. */
export function firstToOpen(letters: LetterSummary[]): LetterSummary | undefined {
  return letters.find((letter) => letter.direction === "inbound") ?? letters[0];
}

/**
 * The fresh page with every letter that did not change kept as the object already held, so its
 * row is not drawn again; the held list itself when nothing changed at all.
 */
export function keepUnchanged(held: LetterSummary[], fresh: LetterSummary[]): LetterSummary[] {
  const known = new Map(held.map((letter) => [letter.id, letter]));
  let same = held.length === fresh.length;
  const kept = fresh.map((letter, index) => {
    const old = known.get(letter.id);
    const keep = old !== undefined && JSON.stringify(old) === JSON.stringify(letter);
    if (!keep || held[index] !== old) same = false;
    return keep ? old : letter;
  });
  return same ? held : kept;
}
