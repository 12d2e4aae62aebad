// The application settings as the page edits and sends them.
import type { AppSettings } from "../../core/api/types.ts";
import { splitList } from "./account.ts";
import { misfits } from "./numbers.ts";

export const SOURCES_KEY = "cases.source_addresses";

export function listText(value: unknown): string {
  return Array.isArray(value) ? value.filter((item) => typeof item === "string").join(", ") : "";
}

/**
 * The whole object to send: the edits of every card, with the shared-mailbox
 * text turned into its list. A number that does not fit its field (a card's
 * half-done edit) is sent as last stored, so it never spoils another card's save.
 */
export function settingsToSend(edited: AppSettings, sourcesText: string, changes: Partial<AppSettings> = {}, stored: AppSettings = {}): AppSettings {
  const sent: AppSettings = { ...edited, ...changes, [SOURCES_KEY]: splitList(sourcesText) };
  for (const key of misfits(sent)) {
    if (key in stored) sent[key] = stored[key];
    else delete sent[key];
  }
  return sent;
}

/**
 * The service's answer as the new edited object, keeping any key that was
 * edited again on the page while the request was under way.
 */
export function mergeAnswer(current: AppSettings, sent: AppSettings, answer: AppSettings): AppSettings {
  const next: AppSettings = { ...answer };
  for (const key of Object.keys(current)) {
    if (key !== SOURCES_KEY && !Object.is(current[key], sent[key])) next[key] = current[key];
  }
  return next;
}
