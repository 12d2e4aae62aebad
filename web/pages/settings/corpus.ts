// Reading a JSON-lines file of sample letters, and the texts of the corpus card.
import type { ImportAnswer } from "../../core/api/types.ts";

export interface ParsedLines {
  rows: Record<string, unknown>[];
  /** Numbers (from 1) of the non-blank lines that are not a JSON object. */
  unreadable: number[];
}

export function parseJsonLines(text: string): ParsedLines {
  const rows: Record<string, unknown>[] = [];
  const unreadable: number[] = [];
  text.split(/\r?\n/).forEach((line, index) => {
    if (line.trim() === "") return;
    try {
      const value: unknown = JSON.parse(line);
      if (typeof value === "object" && value !== null && !Array.isArray(value)) {
        rows.push(value as Record<string, unknown>);
        return;
      }
    } catch {
      // counted below
    }
    unreadable.push(index + 1);
  });
  return { rows, unreadable };
}

export function importMessage(answer: ImportAnswer, unreadable: number): string {
  let message = `Загружено ${answer.imported}, всего в корпусе ${answer.total}`;
  if (answer.skipped > 0) message += `, пропущено без id/text: ${answer.skipped}`;
  if (unreadable > 0) message += `, нечитаемых строк: ${unreadable}`;
  return message;
}

/** Sample types and their nouns (one, few, many). */
export const SAMPLE_NOUNS: Readonly<Record<string, readonly [string, string, string]>> = {
  full_letter: ["письмо", "письма", "писем"],
  greeting: ["приветствие", "приветствия", "приветствий"],
  opening: ["вступление", "вступления", "вступлений"],
  refusal_framing: ["формулировка отказа", "формулировки отказа", "формулировок отказа"],
  action_request: ["запрос действия", "запроса действия", "запросов действия"],
  regulatory_citation: ["ссылка на нормативку", "ссылки на нормативку", "ссылок на нормативку"],
  closing: ["концовка", "концовки", "концовок"],
  signature: ["подпись", "подписи", "подписей"],
  legal_note: ["юридическая заметка", "юридические заметки", "юридических заметок"],
  style_note: ["стилевая заметка", "стилевые заметки", "стилевых заметок"],
};

/** Types by count, most first. */
export function typesByCount(byType: Record<string, number>): [string, number][] {
  return Object.entries(byType)
    .filter(([, count]) => typeof count === "number")
    .sort((a, b) => b[1] - a[1]);
}
