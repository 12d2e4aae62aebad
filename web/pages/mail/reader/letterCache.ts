// The letters next to the open one, fetched while it is read, so that a move to them draws at
// once: their letter and thread (plain GETs, the same requests as opening them; nothing is
// marked read until a letter is opened) and their cleaned body. The mail page keeps one cache
// and hands it to its readers; a reader without one loads as before.
import { createContext, useContext } from "react";
import { apiRequest } from "../../../core/api/client.ts";
import type { Letter, ThreadItem } from "../../../core/api/types.ts";
import { LargeBody, STEP_LIMIT } from "./largeLetter.ts";
import { cleanLetterHtml, quoteAvailable, type CleanedHtml } from "./letterBody.ts";

/** A fetched letter is shown without asking again for this long. */
export const FRESH_MS = 60_000;
/** Letters held at most: the open one, its neighbours and a few just left. */
const HELD = 6;

export interface LetterAndThread {
  letter: Letter;
  thread: ThreadItem[];
}

interface Entry {
  at: number;
  answer: Promise<LetterAndThread>;
  ready: LetterAndThread | null;
  cleaned: { html: string; result: CleanedHtml } | null;
  /** A large body, cleaned a group at a time in idle time. */
  large: LargeBody | null;
}

function letterPath(id: string): string {
  return `/api/emails/${encodeURIComponent(id)}`;
}

/** The letter and its thread asked for at once, as the reader asks; a failed thread is empty. */
export function fetchLetter(id: string): Promise<LetterAndThread> {
  const thread = apiRequest<ThreadItem[]>(`${letterPath(id)}/thread`).then(
    (answer) => (Array.isArray(answer) ? answer : []),
    () => [],
  );
  return Promise.all([apiRequest<Letter>(letterPath(id)), thread]).then(([letter, items]) => ({ letter, thread: items }));
}

/** Runs a piece of work when the page is idle (at once where the engine has no idle callback). */
export function whenIdle(work: (deadline?: IdleDeadline) => void): void {
  if (typeof window.requestIdleCallback === "function") window.requestIdleCallback(work, { timeout: 2000 });
  else window.setTimeout(work, 0);
}

export class LetterCache {
  private readonly entries = new Map<string, Entry>();
  private readonly now: () => number;

  constructor(now: () => number = Date.now) {
    this.now = now;
  }

  private fresh(id: string): Entry | undefined {
    const entry = this.entries.get(id);
    if (entry && this.now() - entry.at > FRESH_MS) {
      this.entries.delete(id);
      return undefined;
    }
    return entry;
  }

  /** Fetches a letter not held yet, then cleans its body when the page is idle. */
  prefetch(id: string): void {
    if (this.fresh(id)) return;
    const entry: Entry = { at: this.now(), answer: fetchLetter(id), ready: null, cleaned: null, large: null };
    this.entries.set(id, entry);
    while (this.entries.size > HELD) this.entries.delete(this.entries.keys().next().value!);
    entry.answer.then(
      (ready) => {
        entry.ready = ready;
        whenIdle(() => this.prepare(id, entry));
      },
      // A prefetch that failed is forgotten: opening the letter asks again and shows the failure.
      () => {
        if (this.entries.get(id) === entry) this.entries.delete(id);
      },
    );
  }

  private prepare(id: string, entry: Entry): void {
    const letter = entry.ready?.letter;
    const html = letter?.body_html ?? "";
    if (!letter || html === "" || quoteAvailable(letter) || entry.cleaned || entry.large) return;
    if (html.length <= STEP_LIMIT) {
      entry.cleaned = { html, result: cleanLetterHtml(html, false) };
      return;
    }
    // A large body is cleaned a group per idle moment, as long as the letter is held.
    const large = new LargeBody(html, false);
    entry.large = large;
    const work = (deadline?: IdleDeadline) => {
      if (this.entries.get(id) !== entry) return;
      while (large.advance()) {
        if (!deadline || deadline.timeRemaining() < 10) {
          whenIdle(work);
          return;
        }
      }
    };
    work();
  }

  /** The letter and thread when they have arrived and are fresh. */
  ready(id: string): LetterAndThread | null {
    return this.fresh(id)?.ready ?? null;
  }

  /** The answer of a fetch on its way (or arrived), so that opening the letter does not ask twice. */
  pending(id: string): Promise<LetterAndThread> | null {
    return this.fresh(id)?.answer ?? null;
  }

  /** The body cleaned ahead (remote content held back), if it was and the HTML is the same. */
  cleaned(id: string, html: string): CleanedHtml | null {
    const cleaned = this.entries.get(id)?.cleaned;
    return cleaned && cleaned.html === html ? cleaned.result : null;
  }

  /** The large body being cleaned ahead (remote content held back), if the HTML is the same. */
  large(id: string, html: string): LargeBody | null {
    const large = this.entries.get(id)?.large;
    return large && large.html === html ? large : null;
  }

  /** A large body the reader cleans itself, for a move back to its letter. */
  rememberLarge(id: string, html: string, body: LargeBody): void {
    const entry = this.entries.get(id);
    if (entry && !entry.large && !entry.cleaned && html.length > STEP_LIMIT) entry.large = body;
  }

  /** A body the reader cleaned itself, for a move back to its letter. */
  rememberCleaned(id: string, html: string, result: CleanedHtml): void {
    const entry = this.entries.get(id);
    if (entry && !entry.cleaned) entry.cleaned = { html, result };
  }

  /** A letter opened and loaded by its reader: kept for a move back to it. */
  keep(id: string, ready: LetterAndThread): void {
    const held = this.entries.get(id);
    this.entries.delete(id);
    this.entries.set(id, { at: this.now(), answer: Promise.resolve(ready), ready, cleaned: held?.cleaned ?? null, large: held?.large ?? null });
    while (this.entries.size > HELD) this.entries.delete(this.entries.keys().next().value!);
  }

  /** A read mark changed: the held letter and every held thread that lists it follow. */
  marked(id: string, flags: string[]): void {
    const seen = flags.includes("\\Seen");
    for (const [key, entry] of this.entries) {
      if (!entry.ready) continue;
      const letter = key === id ? { ...entry.ready.letter, flags } : entry.ready.letter;
      const thread = entry.ready.thread.map((item) => (item.id === id ? { ...item, unread: !seen } : item));
      entry.ready = { letter, thread };
      entry.answer = Promise.resolve(entry.ready);
    }
  }

  /** A deletion or a mark of many letters: nothing held is trusted any more. */
  forget(): void {
    this.entries.clear();
  }
}

export const LetterCacheContext = createContext<LetterCache | null>(null);

export function useLetterCache(): LetterCache | null {
  return useContext(LetterCacheContext);
}
