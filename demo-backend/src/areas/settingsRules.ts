// What the service accepts in the application settings: each known key's type
// and, for numbers, its bounds. Unknown keys are kept as they come.
import { HttpError } from "../http.ts";

interface NumberRule {
  min: number;
  max?: number;
  integer: boolean;
}

const NUMBERS: Record<string, NumberRule> = {
  "sync.interval_seconds": { min: 30, integer: true },
  "style.rebuild_every_sent": { min: 0, integer: true },
  "rag.sent_boost": { min: 1, max: 5, integer: false },
  "style.sample_size": { min: 0, max: 5000, integer: true },
  "rag.candidates": { min: 5, max: 100, integer: true },
  "rag.top_k": { min: 1, max: 30, integer: true },
};

const BOOLEANS = ["sync.enabled", "index.only_personal", "draft.proofread", "rag.rerank"];
const STRINGS = [
  "profile.about",
  "mail.signature_html",
  "draft.instructions",
  "ollama.chat_model",
  "ollama.draft_model",
  "ollama.categorize_model",
  "ollama.embed_model",
  "ollama.rerank_model",
  "ollama.summary_model",
];
const STRING_LISTS = ["ui.nav_order", "cases.source_addresses"];

function refuse(key: string, expected: string): never {
  throw new HttpError(422, `${key}: ${expected}`);
}

/** Refuses (422, with the key and what was expected) a value of the wrong kind or out of bounds. */
export function checkSettings(body: Record<string, unknown>): void {
  for (const [key, rule] of Object.entries(NUMBERS)) {
    if (!(key in body)) continue;
    const value = body[key];
    const range = rule.max === undefined ? `не меньше ${rule.min}` : `от ${rule.min} до ${rule.max}`;
    const expected = `ожидается ${rule.integer ? "целое " : ""}число ${range}`;
    if (typeof value !== "number" || !Number.isFinite(value)) refuse(key, expected);
    if (value < rule.min || (rule.max !== undefined && value > rule.max)) refuse(key, expected);
    if (rule.integer && !Number.isInteger(value)) refuse(key, expected);
  }
  for (const key of BOOLEANS) {
    if (key in body && typeof body[key] !== "boolean") refuse(key, "ожидается да или нет");
  }
  for (const key of STRINGS) {
    if (key in body && typeof body[key] !== "string") refuse(key, "ожидается строка");
  }
  for (const key of STRING_LISTS) {
    const value = body[key];
    if (key in body && !(Array.isArray(value) && value.every((item) => typeof item === "string"))) {
      refuse(key, "ожидается список строк");
    }
  }
}
