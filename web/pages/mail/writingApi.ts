// The backend calls of new letters, forwards and replies. None of them is
// queued when the service cannot be reached: a letter is sent now or not at all.
import { apiFetch, apiRequest } from "../../core/api/client.ts";
import type { ContactSuggestion, DraftAnswer, ProofreadAnswer, ReplySentAnswer, SentAnswer, ThreadItem } from "../../core/api/types.ts";
import { translate } from "../../core/i18n/language.ts";

function isContact(value: unknown): value is ContactSuggestion {
  if (typeof value !== "object" || value === null) return false;
  const entry = value as Record<string, unknown>;
  return typeof entry.address === "string";
}

export async function fetchContacts(query: string): Promise<ContactSuggestion[]> {
  const answer = await apiRequest<unknown>(`/api/contacts?q=${encodeURIComponent(query)}&limit=8`);
  if (!Array.isArray(answer)) return [];
  return answer.filter(isContact).map((entry) => ({
    address: entry.address,
    name: typeof entry.name === "string" ? entry.name : "",
    mine: entry.mine === true,
    letters: typeof entry.letters === "number" ? entry.letters : 0,
  }));
}

/**
 * A change the client queued for later instead of sending. Letters are never
 * queued; should an answer say so anyway, the letter counts as not sent.
 */
function refuseQueued<T>(answer: T): T {
  if (typeof answer === "object" && answer !== null && (answer as { queued?: unknown }).queued === true) {
    throw new Error(translate("Нет связи с сервером"));
  }
  return answer;
}

export interface ComposeFields {
  to: readonly string[];
  cc: readonly string[];
  subject: string;
  body: string;
  bodyHtml: string | null;
  files: readonly File[];
}

export function composeForm(fields: ComposeFields): FormData {
  const form = new FormData();
  form.append("to", fields.to.join(","));
  form.append("cc", fields.cc.join(","));
  form.append("subject", fields.subject.trim());
  form.append("body", fields.body);
  if (fields.bodyHtml) form.append("body_html", fields.bodyHtml);
  for (const file of fields.files) form.append("uploads", file, file.name);
  return form;
}

export async function sendNewLetter(fields: ComposeFields): Promise<SentAnswer> {
  const answer = await apiRequest<SentAnswer>("/api/mail/compose", { method: "POST", body: composeForm(fields) });
  return refuseQueued(answer ?? { sent_warning: null });
}

export interface ForwardFields {
  to: readonly string[];
  note: string;
  noteHtml: string | null;
  withAttachments: boolean;
}

export function forwardForm(fields: ForwardFields): FormData {
  const form = new FormData();
  form.append("to", fields.to.join(","));
  form.append("note", fields.note);
  if (fields.noteHtml) form.append("note_html", fields.noteHtml);
  form.append("with_attachments", fields.withAttachments ? "true" : "false");
  return form;
}

export async function forwardLetter(letterId: string, fields: ForwardFields): Promise<SentAnswer> {
  const answer = await apiFetch(`/api/emails/${encodeURIComponent(letterId)}/forward`, { method: "POST", body: forwardForm(fields) });
  let body: unknown;
  try {
    body = await answer.json();
  } catch {
    body = null;
  }
  const record = typeof body === "object" && body !== null ? (body as Record<string, unknown>) : {};
  if (!answer.ok) {
    const detail = record.detail;
    if (typeof detail === "string" && detail !== "") throw new Error(detail);
    if (detail !== undefined && detail !== null && detail !== "" && typeof detail === "object") throw new Error(JSON.stringify(detail));
    throw new Error(String(answer.status));
  }
  return { sent_warning: typeof record.sent_warning === "string" ? record.sent_warning : null };
}

export interface ReplyFields {
  body: string;
  bodyHtml: string | null;
  /** Set when replying to all: the addresses of both lists. */
  replyAll: { to: readonly string[]; cc: readonly string[] } | null;
  generated: string | null;
  remember: boolean;
  files: readonly File[];
}

export function replyForm(fields: ReplyFields): FormData {
  const form = new FormData();
  form.append("body", fields.body);
  if (fields.bodyHtml) form.append("body_html", fields.bodyHtml);
  if (fields.replyAll) {
    form.append("to", fields.replyAll.to.join(","));
    form.append("cc", fields.replyAll.cc.join(","));
  }
  if (fields.generated) form.append("generated", fields.generated);
  form.append("remember", fields.remember && fields.generated ? "true" : "false");
  for (const file of fields.files) form.append("uploads", file, file.name);
  return form;
}

export async function sendReply(letterId: string, fields: ReplyFields): Promise<ReplySentAnswer> {
  const answer = await apiRequest<ReplySentAnswer>(`/api/emails/${encodeURIComponent(letterId)}/send`, {
    method: "POST",
    body: replyForm(fields),
  });
  refuseQueued(answer);
  return { sent_warning: answer?.sent_warning ?? null, learning: answer?.learning === true };
}

export function requestDraft(letterId: string, instruction: string | null, useCases: boolean): Promise<DraftAnswer> {
  return apiRequest<DraftAnswer>(`/api/emails/${encodeURIComponent(letterId)}/draft`, {
    method: "POST",
    body: JSON.stringify({ instruction: instruction?.trim() || null, use_cases: useCases }),
  });
}

export function requestProofread(body: string): Promise<ProofreadAnswer> {
  return apiRequest<ProofreadAnswer>("/api/drafts/proofread", { method: "POST", body: JSON.stringify({ body }) });
}

export async function fetchThread(letterId: string): Promise<ThreadItem[]> {
  const answer = await apiRequest<unknown>(`/api/emails/${encodeURIComponent(letterId)}/thread`);
  return Array.isArray(answer) ? (answer as ThreadItem[]) : [];
}
