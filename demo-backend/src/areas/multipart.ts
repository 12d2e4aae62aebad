// A small reader of multipart/form-data bodies for the stand-in: every part in
// the order sent, text fields as text and files with their name, type and bytes.
import type { IncomingMessage } from "node:http";
import { HttpError, readBody } from "../http.ts";

/** Room for the interface's 20 MB of files plus the text fields and the part headers. */
export const MAX_FORM_BYTES = 24 * 1024 * 1024;

export interface FormPart {
  name: string;
  /** Set for a file part (possibly empty), null for a text field. */
  filename: string | null;
  contentType: string | null;
  data: Buffer;
}

export function boundaryOf(contentType: string | undefined): string {
  const match = /^multipart\/form-data\s*;.*\bboundary=(?:"([^"]+)"|([^\s;]+))/i.exec(contentType ?? "");
  if (!match) throw new HttpError(415, "Ожидается multipart/form-data");
  return match[1] ?? match[2];
}

function headerParameter(header: string, name: string): string | null {
  const match = new RegExp(`;\\s*${name}="((?:[^"\\\\]|\\\\.)*)"`, "i").exec(header);
  if (match) return match[1].replace(/\\(.)/g, "$1");
  const bare = new RegExp(`;\\s*${name}=([^;\\s]+)`, "i").exec(header);
  return bare ? bare[1] : null;
}

/** Splits a whole body into its parts; refuses a body without the closing boundary. */
export function parseMultipart(body: Buffer, boundary: string): FormPart[] {
  const delimiter = Buffer.from(`--${boundary}`);
  const parts: FormPart[] = [];
  let position = body.indexOf(delimiter);
  if (position === -1) throw new HttpError(400, "Повреждённая форма");
  for (;;) {
    position += delimiter.length;
    if (body.subarray(position, position + 2).toString() === "--") return parts;
    if (body.subarray(position, position + 2).toString() !== "\r\n") throw new HttpError(400, "Повреждённая форма");
    position += 2;
    const headerEnd = body.indexOf("\r\n\r\n", position);
    if (headerEnd === -1) throw new HttpError(400, "Повреждённая форма");
    const headers = body.subarray(position, headerEnd).toString("utf8").split("\r\n");
    const next = body.indexOf(Buffer.concat([Buffer.from("\r\n"), delimiter]), headerEnd + 4);
    if (next === -1) throw new HttpError(400, "Повреждённая форма");
    const disposition = headers.find((line) => /^content-disposition:/i.test(line)) ?? "";
    const type = headers.find((line) => /^content-type:/i.test(line));
    const name = headerParameter(disposition, "name");
    if (name === null) throw new HttpError(400, "Часть формы без имени");
    parts.push({
      name,
      filename: headerParameter(disposition, "filename"),
      contentType: type ? type.slice(type.indexOf(":") + 1).trim() : null,
      data: body.subarray(headerEnd + 4, next),
    });
    position = next + 2;
  }
}

export async function readMultipart(request: IncomingMessage): Promise<FormPart[]> {
  const boundary = boundaryOf(request.headers["content-type"]);
  return parseMultipart(await readBody(request, MAX_FORM_BYTES, "Слишком большой запрос: вложения больше 20 МБ"), boundary);
}

/** The text fields of a form, by name (the last value wins). */
export function textFields(parts: FormPart[]): Map<string, string> {
  const fields = new Map<string, string>();
  for (const part of parts) if (part.filename === null) fields.set(part.name, part.data.toString("utf8"));
  return fields;
}
