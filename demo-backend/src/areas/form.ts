// Reads a multipart form body with the platform's own parser (undici's), after
// checking its size.
import type { IncomingMessage } from "node:http";
import { HttpError, readBody } from "../http.ts";

/** Five files of 10 MiB and the text around them. */
export const MAX_FORM_BYTES = 56 * 1024 * 1024;

export async function readForm(request: IncomingMessage, limit = MAX_FORM_BYTES): Promise<FormData> {
  const type = request.headers["content-type"] ?? "";
  if (!type.toLowerCase().startsWith("multipart/form-data")) throw new HttpError(415, "Ожидается multipart/form-data");
  const body = await readBody(request, limit);
  try {
    return await new Response(body, { headers: { "content-type": type } }).formData();
  } catch {
    throw new HttpError(400, "Не удалось разобрать форму");
  }
}

export function isMultipart(request: IncomingMessage): boolean {
  return (request.headers["content-type"] ?? "").toLowerCase().startsWith("multipart/form-data");
}
