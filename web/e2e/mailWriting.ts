// Helpers of the mail-writing browser tests: the stand-in's record of sent
// letters, its switches, and an accessibility check of one block.
import type { LetterSummary } from "../core/api/types.ts";
import { expectAccessible as expectAccessibleScoped } from "./accessibility.ts";
import { DEMO_KEY } from "./backend.ts";
import type { Page } from "./browser.ts";

async function call(baseUrl: string, path: string, init: RequestInit = {}): Promise<Response> {
  const headers = new Headers(init.headers);
  headers.set("Authorization", `Bearer ${DEMO_KEY}`);
  if (typeof init.body === "string") headers.set("Content-Type", "application/json");
  const answer = await fetch(baseUrl + path, { ...init, headers });
  if (!answer.ok) throw new Error(`${path}: ${answer.status}`);
  return answer;
}

/** One letter as the stand-in received it (GET /api/__test/sent). */
export interface SentRecord {
  kind: "compose" | "reply" | "forward";
  letter_id: string | null;
  fields: { name: string; value: string }[];
  files: { name: string; filename: string; content_type: string | null; size: number; text: string }[];
}

export async function sentRecords(baseUrl: string): Promise<SentRecord[]> {
  return (await (await call(baseUrl, "/api/__test/sent")).json()) as SentRecord[];
}

export async function composeBehaviour(baseUrl: string, behaviour: Record<string, unknown>): Promise<void> {
  await call(baseUrl, "/api/__test/compose", { method: "POST", body: JSON.stringify(behaviour) });
}

export async function setOffline(baseUrl: string, offline: boolean): Promise<void> {
  await call(baseUrl, "/api/__test/state", { method: "POST", body: JSON.stringify({ offline }) });
}

export async function letters(baseUrl: string, query: string): Promise<LetterSummary[]> {
  return (await (await call(baseUrl, `/api/emails?${query}`)).json()) as LetterSummary[];
}

/** The text fields by name; browsers send line breaks in form fields as CR LF. */
export function fieldsOf(record: SentRecord): Record<string, string> {
  return Object.fromEntries(record.fields.map((field) => [field.name, field.value.replace(/\r\n/g, "\n")]));
}

/** No grave accessibility finding inside the given block. */
export async function expectAccessible(page: Page, selector: string): Promise<void> {
  await expectAccessibleScoped(page, selector, { include: selector });
}

/** Pastes as another program would: plain text and HTML on the clipboard. */
export async function pasteInto(page: Page, selector: string, text: string, html: string): Promise<void> {
  await page.locator(selector).evaluate(
    (element, [plain, markup]) => {
      const data = new DataTransfer();
      data.setData("text/plain", plain);
      data.setData("text/html", markup);
      element.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    },
    [text, html],
  );
}

/** A new inbound letter in the stand-in, with the given fields laid over the defaults. */
export async function deliverLetter(baseUrl: string, fields: Record<string, unknown>): Promise<LetterSummary> {
  return (await (await call(baseUrl, "/api/__test/letters", { method: "POST", body: JSON.stringify(fields) })).json()) as LetterSummary;
}

export async function lessonCount(baseUrl: string): Promise<number> {
  return ((await (await call(baseUrl, "/api/lessons")).json()) as unknown[]).length;
}
