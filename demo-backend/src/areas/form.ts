// Reads multipart form bodies with the platform's own parser (undici's), after
// checking their size: as `FormData`, or as the list of parts in the order sent.
import type { IncomingMessage } from "node:http";
import { HttpError, readBody } from "../http.ts";

/** Five files of 10 MiB and the text around them. */
const MAX_FORM_BYTES = 56 * 1024 * 1024;

export async function readForm(request: IncomingMessage, limit = MAX_FORM_BYTES, tooLarge?: string): Promise<FormData> {
  const type = request.headers["content-type"] ?? "";
  if (!type.toLowerCase().startsWith("multipart/form-data")) throw new HttpError(415, "Ожидается multipart/form-data");
  const body = await readBody(request, limit, tooLarge);
  try {
    return await new Response(body, { headers: { "content-type": type } }).formData();
  } catch {
    throw new HttpError(400, "Не удалось разобрать форму");
  }
}

export function isMultipart(request: IncomingMessage): boolean {
  return (request.headers["content-type"] ?? "").toLowerCase().startsWith("multipart/form-data");
}

export interface FormPart {
  name: string;
  /** Set for a file part (possibly empty), null for a text field. */
  filename: string | null;
  contentType: string | null;
  data: Buffer;
}

/** Every part of a form in the order sent: text fields as text, files with their name, type and bytes. */
export async function formParts(form: FormData): Promise<FormPart[]> {
  const parts: FormPart[] = [];
  for (const [name, value] of form) {
    parts.push(
      typeof value === "string"
        ? { name, filename: null, contentType: null, data: Buffer.from(value, "utf8") }
        : { name, filename: value.name, contentType: value.type || null, data: Buffer.from(await value.arrayBuffer()) },
    );
  }
  return parts;
}

export async function readFormParts(request: IncomingMessage, limit: number, tooLarge?: string): Promise<FormPart[]> {
  return formParts(await readForm(request, limit, tooLarge));
}

/** The text fields of a form, by name (the last value wins). */
export function textFields(parts: FormPart[]): Map<string, string> {
  const fields = new Map<string, string>();
  for (const part of parts) if (part.filename === null) fields.set(part.name, part.data.toString("utf8"));
  return fields;
}
