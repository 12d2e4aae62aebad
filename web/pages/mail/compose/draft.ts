// A letter handed over to the new-letter form with the navigation to /mail/new
// (the chat's "open in mail"): navigate("/mail/new", { state: { draft } }).

export interface HandedDraft {
  to: string;
  subject: string;
  body: string;
}

function asDraft(value: unknown): HandedDraft | null {
  if (typeof value !== "object" || value === null) return null;
  const fields = value as Record<string, unknown>;
  if (!["to", "subject", "body"].some((key) => typeof fields[key] === "string")) return null;
  const text = (key: string) => (typeof fields[key] === "string" ? (fields[key] as string) : "");
  return { to: text("to"), subject: text("subject"), body: text("body") };
}

/** The draft in a location's state: `{ draft: {...} }`, or the draft's fields themselves. */
export function draftFromState(state: unknown): HandedDraft | null {
  if (typeof state !== "object" || state === null) return null;
  return asDraft((state as { draft?: unknown }).draft) ?? asDraft(state);
}

export interface ComposeStart {
  recipients: string[];
  subject: string;
  body: string;
}

export function composeStart(draft: HandedDraft | null | undefined): ComposeStart {
  if (!draft) return { recipients: [], subject: "", body: "" };
  const to = draft.to.trim().toLowerCase();
  return { recipients: to.includes("@") ? [to] : [], subject: draft.subject, body: draft.body };
}

export function composeReady(fields: { recipients: readonly string[]; subject: string; body: string; filesBroken: boolean }): boolean {
  return fields.recipients.length > 0 && fields.subject.trim() !== "" && fields.body.trim() !== "" && !fields.filesBroken;
}
