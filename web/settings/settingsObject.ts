// The application settings as the page edits and sends them.
import type { AppSettings } from "../core/api/types.ts";
import { splitList } from "./account.ts";

export const SOURCES_KEY = "cases.source_addresses";

export function listText(value: unknown): string {
  return Array.isArray(value) ? value.filter((item) => typeof item === "string").join(", ") : "";
}

/** The whole object to send: the edits of every card, with the shared-mailbox text turned into its list. */
export function settingsToSend(edited: AppSettings, sourcesText: string, changes: Partial<AppSettings> = {}): AppSettings {
  return { ...edited, ...changes, [SOURCES_KEY]: splitList(sourcesText) };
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
