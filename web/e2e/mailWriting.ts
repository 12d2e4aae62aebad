// Helpers of the mail-writing browser tests: the stand-in's letters and
// lessons, the fields of a sent letter, pasting, and an accessibility check
// of one block.
import type { LetterSummary } from "../core/api/types.ts";
import { expectAccessible as expectAccessibleScoped } from "./accessibility.ts";
import { backendCall, type SentRecord } from "./backend.ts";
import type { Page } from "./browser.ts";

export const letters = (baseUrl: string, query: string) => backendCall<LetterSummary[]>(baseUrl, `/api/emails?${query}`);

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

export async function lessonCount(baseUrl: string): Promise<number> {
  return (await backendCall<unknown[]>(baseUrl, "/api/lessons")).length;
}
