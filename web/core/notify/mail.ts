// The new-mail watcher: announces unread personal letters that arrived after
// the newest one already dealt with (the watermark), at most three one by one.
import { translate } from "../i18n/language.ts";
import { notifyDesktop } from "./desktop.ts";
import { fetchWithLimit, startRounds, withCount } from "./rounds.ts";
import { MAIL_WATERMARK_KEY } from "../names.ts";

const MAIL_POLL_INTERVAL_MS = 60_000;
const MAIL_PATH = "/api/emails?kind=personal&direction=inbound&unread=true&threaded=false&limit=20";
const ONE_BY_ONE = 3;

interface UnreadLetter {
  received_at?: string;
  sent_at?: string;
  from_name?: string;
  from_addr?: string;
  subject?: string;
}

const LETTER_FIELDS = ["received_at", "sent_at", "from_name", "from_addr", "subject"] as const;

/**
 * The letters of the answer read field by field: an entry that is not an
 * object is skipped and a field that is not text counts as missing, so one
 * malformed entry never stops the notices of the others.
 */
function readLetters(entries: unknown[]): UnreadLetter[] {
  const letters: UnreadLetter[] = [];
  for (const entry of entries) {
    if (typeof entry !== "object" || entry === null || Array.isArray(entry)) continue;
    const record = entry as Record<string, unknown>;
    const letter: UnreadLetter = {};
    for (const field of LETTER_FIELDS) {
      const value = record[field];
      if (typeof value === "string") letter[field] = value;
    }
    letters.push(letter);
  }
  return letters;
}

function timeOf(letter: UnreadLetter): string {
  return letter.received_at || letter.sent_at || "";
}

function readWatermark(): string | null {
  try {
    return localStorage.getItem(MAIL_WATERMARK_KEY);
  } catch {
    return null;
  }
}

function storeWatermark(value: string): void {
  try {
    localStorage.setItem(MAIL_WATERMARK_KEY, value);
  } catch {
    // Without storage every round starts afresh.
  }
}

function newestTime(letters: UnreadLetter[]): string {
  let newest = "";
  for (const letter of letters) {
    const time = timeOf(letter);
    if (!Number.isNaN(Date.parse(time)) && (newest === "" || Date.parse(time) > Date.parse(newest))) newest = time;
  }
  return newest;
}

function laterThan(time: string, watermark: string): boolean {
  const mark = Date.parse(watermark);
  return Number.isNaN(mark) ? time > watermark : Date.parse(time) > mark;
}

function notices(fresh: UnreadLetter[]): { title: string; body: string }[] {
  const shown = fresh.slice(0, ONE_BY_ONE).map((letter) => ({
    title: letter.from_name?.trim() || letter.from_addr?.trim() || translate("Без отправителя"),
    body: letter.subject?.trim() || translate("Без темы"),
  }));
  if (fresh.length > ONE_BY_ONE) {
    shown.push({ title: translate("Новая почта"), body: withCount(translate("И ещё писем: {n}"), fresh.length - ONE_BY_ONE) });
  }
  return shown;
}

async function mailRound(signal: AbortSignal = new AbortController().signal): Promise<void> {
  let letters: unknown;
  try {
    const answer = await fetchWithLimit(MAIL_PATH, signal);
    if (!answer.ok) return;
    letters = await answer.json();
  } catch {
    return;
  }
  if (signal.aborted || !Array.isArray(letters)) return;
  const list = readLetters(letters);
  const newest = newestTime(list);
  const watermark = readWatermark();
  if (watermark === null) {
    // First run on this device: letters already waiting are not announced.
    storeWatermark(new Date().toISOString());
    return;
  }
  const fresh = list
    .filter((letter) => timeOf(letter) !== "" && laterThan(timeOf(letter), watermark))
    .sort((a, b) => Date.parse(timeOf(b)) - Date.parse(timeOf(a)));
  if (fresh.length === 0) return;
  if (document.hasFocus()) {
    // The user is looking at the window.
    if (newest) storeWatermark(newest);
    return;
  }
  for (const notice of notices(fresh)) {
    // A stopped watcher announces nothing more; the next one starts from the watermark.
    if (signal.aborted || !(await notifyDesktop(notice.title, notice.body))) return;
  }
  if (newest) storeWatermark(newest);
}

export function startMailWatcher(): () => void {
  return startRounds(mailRound, MAIL_POLL_INTERVAL_MS);
}
