// Fills the offline copy each time the signed-in frame opens: both personal mail
// lists, the letters to open offline, tasks, today's and this week's events and
// the overview.
import { apiRequest } from "../api/client.ts";
import { writeOfflineCopy } from "./index.ts";
import { cacheKey } from "./rules.ts";

export const INBOX_LIST_PATH = "/api/emails?limit=100&offset=0&kind=personal&direction=inbound";
export const SENT_LIST_PATH = "/api/emails?limit=100&offset=0&kind=personal&direction=sent";
export const OFFLINE_LETTERS_PATH = "/api/emails/offline?per_direction=100";

function localDay(date: Date): string {
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function mondayOf(date: Date): Date {
  const monday = new Date(date.getFullYear(), date.getMonth(), date.getDate());
  monday.setDate(monday.getDate() - ((monday.getDay() + 6) % 7));
  return monday;
}

export function warmPaths(now: Date): string[] {
  return [
    INBOX_LIST_PATH,
    SENT_LIST_PATH,
    OFFLINE_LETTERS_PATH,
    "/api/tasks",
    `/api/calendar/events?start=${localDay(now)}&days=1`,
    `/api/calendar/events?start=${localDay(mondayOf(now))}&days=7`,
    "/api/dashboard",
  ];
}

// Each letter's copy is cloned on the main thread as it is written: a few at a
// time, with the page given its turn in between, so that warming never holds a
// press or a frame for long.
const LETTERS_PER_TURN = 10;

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

async function keepLetters(answer: unknown): Promise<void> {
  if (!Array.isArray(answer)) return;
  const letters = answer.filter((letter): letter is { id: unknown } => typeof letter === "object" && letter !== null && "id" in letter);
  for (let start = 0; start < letters.length; start += LETTERS_PER_TURN) {
    if (start > 0) await nextTurn();
    await Promise.all(letters.slice(start, start + LETTERS_PER_TURN).map((letter) => writeOfflineCopy(cacheKey(`/api/emails/${String(letter.id)}`), letter)));
  }
}

export async function warmOfflineCache(now: Date = new Date()): Promise<void> {
  try {
    // apiRequest stores every cacheable answer as the service sent it (the lists
    // included); what it hands back has the queued changes laid over, so it is
    // not written again here.
    const [, , letters] = await Promise.all(warmPaths(now).map((path) => apiRequest(path).catch(() => undefined)));
    await keepLetters(letters);
  } catch {
    // Warming is a convenience; the pages read the service themselves.
  }
}
