// The texts of failures: of an error answer of the backend, and of anything a
// caught failure holds, for the error notices near an action.

function isEmptyDetail(detail: unknown): boolean {
  if (detail === undefined || detail === null || detail === "") return true;
  if (Array.isArray(detail)) return detail.length === 0;
  return typeof detail === "object" && Object.keys(detail).length === 0;
}

/** The text of a failure for an error notice: an Error's message, else the value as text. */
export function messageOf(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

/** The message for an error answer: its `detail`, else the status line. */
export async function errorText(answer: Response): Promise<string> {
  const statusLine = `${answer.status} ${answer.statusText}`.trim();
  let parsed: unknown;
  try {
    parsed = JSON.parse(await answer.text());
  } catch {
    return statusLine;
  }
  const detail = parsed !== null && typeof parsed === "object" ? (parsed as { detail?: unknown }).detail : undefined;
  if (isEmptyDetail(detail)) return statusLine;
  return typeof detail === "string" ? detail : JSON.stringify(detail);
}
