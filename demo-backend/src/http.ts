import type { IncomingMessage, ServerResponse } from "node:http";
import { gzipSync } from "node:zlib";

const MAX_BODY_BYTES = 1024 * 1024;

export class HttpError extends Error {
  constructor(
    readonly status: number,
    readonly detail: unknown,
  ) {
    super(typeof detail === "string" ? detail : JSON.stringify(detail));
  }
}

/** True when an Accept-Encoding header lists gzip without refusing it (q=0). */
export function acceptsGzip(header: string | undefined): boolean {
  return (header ?? "").split(",").some((item) => {
    const [coding, ...parameters] = item
      .trim()
      .toLowerCase()
      .split(";")
      .map((part) => part.trim());
    if (coding !== "gzip" && coding !== "*") return false;
    const quality = parameters.find((parameter) => parameter.startsWith("q="));
    return quality === undefined || Number(quality.slice(2)) > 0;
  });
}

/** Answers below this size are sent as they are: compressing them gains nothing. */
const COMPRESS_FROM_BYTES = 1024;

export function sendJson(response: ServerResponse, status: number, body: unknown): void {
  const text = JSON.stringify(body);
  const headers = { "Content-Type": "application/json; charset=utf-8", "Cache-Control": "no-store", Vary: "Accept-Encoding" };
  if (text.length >= COMPRESS_FROM_BYTES && acceptsGzip(response.req?.headers["accept-encoding"])) {
    response.writeHead(status, { ...headers, "Content-Encoding": "gzip" });
    response.end(gzipSync(text));
    return;
  }
  response.writeHead(status, headers);
  response.end(text);
}

export function sendNoContent(response: ServerResponse): void {
  response.writeHead(204, { "Cache-Control": "no-store" });
  response.end();
}

/** Reads a whole body, refusing it with 413 and the given text once it passes the limit. */
export async function readBody(request: IncomingMessage, limit: number, tooLarge = "Слишком большой запрос"): Promise<Buffer> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of request) {
    const piece = chunk as Buffer;
    size += piece.length;
    if (size > limit) throw new HttpError(413, tooLarge);
    chunks.push(piece);
  }
  return Buffer.concat(chunks);
}

/** Reads a JSON body; an empty body is undefined. Refuses oversized or malformed bodies. */
export async function readJson(request: IncomingMessage, limit = MAX_BODY_BYTES): Promise<unknown> {
  const text = (await readBody(request, limit)).toString("utf8");
  if (text.trim() === "") return undefined;
  try {
    return JSON.parse(text);
  } catch {
    throw new HttpError(400, "Тело запроса не является JSON");
  }
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A whole non-negative number of the query, at most `max`; `fallback` when absent. */
export function intParam(url: URL, name: string, fallback: number, max: number): number {
  const raw = url.searchParams.get(name);
  if (raw === null || raw === "") return fallback;
  const value = Number(raw);
  if (!Number.isInteger(value) || value < 0) throw new HttpError(422, `${name}: ожидается целое неотрицательное число`);
  return Math.min(value, max);
}
