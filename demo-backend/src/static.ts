// Serves the built interface. Unknown paths answer index.html so client-side
// routes load; nothing outside the folder is ever read. Text files go gzipped
// to a browser that accepts it, as any server of the interface should send them.
import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import type { ServerResponse } from "node:http";
import { extname, join, resolve, sep } from "node:path";
import { pipeline } from "node:stream/promises";
import { createGzip } from "node:zlib";
import { acceptsGzip } from "./http.ts";

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json; charset=utf-8",
  ".webmanifest": "application/manifest+json; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
  ".txt": "text/plain; charset=utf-8",
  ".map": "application/json; charset=utf-8",
};

const COMPRESSIBLE = new Set([".html", ".js", ".css", ".json", ".webmanifest", ".svg", ".txt", ".map"]);

const HASHED_ASSET = /\/assets\/[^/]*-[A-Za-z0-9_-]{8,}\.[a-z0-9]+$/;

async function isFile(path: string): Promise<boolean> {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

export async function serveStatic(root: string, pathname: string, response: ServerResponse, headOnly: boolean, acceptEncoding?: string): Promise<void> {
  const base = resolve(root);
  let decoded: string;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    decoded = "/";
  }
  let file = resolve(join(base, decoded));
  const inside = file === base || file.startsWith(base + sep);
  if (!inside || !(await isFile(file))) file = join(base, "index.html");
  if (!(await isFile(file))) {
    response.writeHead(503, { "Content-Type": "text/plain; charset=utf-8" });
    response.end("Интерфейс не собран: выполните npm run build.\n");
    return;
  }
  const cacheControl = HASHED_ASSET.test(file) ? "public, max-age=31536000, immutable" : "no-cache";
  const compressible = COMPRESSIBLE.has(extname(file));
  const gzip = compressible && acceptsGzip(acceptEncoding);
  response.writeHead(200, {
    "Content-Type": CONTENT_TYPES[extname(file)] ?? "application/octet-stream",
    "Cache-Control": cacheControl,
    "X-Content-Type-Options": "nosniff",
    ...(compressible ? { Vary: "Accept-Encoding" } : {}),
    ...(gzip ? { "Content-Encoding": "gzip" } : {}),
  });
  if (headOnly) {
    response.end();
    return;
  }
  await (gzip ? pipeline(createReadStream(file), createGzip(), response) : pipeline(createReadStream(file), response));
}
