// Build step: writes the digest of every built file into the service worker,
// which serves a cached answer only when its body still has that digest. The
// page shares the worker's cache storage, so without this anything a page's
// script wrote there could be served back as the app's own code.
import { createHash } from "node:crypto";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, relative, resolve, sep } from "node:path";
import type { Plugin } from "vite";

const WORKER = "sw.js";
const DIGESTS_MARK = "const BUILT_FILES = {};";

function filesUnder(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    return entry.isDirectory() ? filesUnder(path) : [path];
  });
}

/** Each built file's path on the site and the base64 SHA-256 of its bytes; "/" is the host page. */
function builtFileDigests(dist: string): Record<string, string> {
  const digests: Record<string, string> = {};
  for (const file of filesUnder(dist)) {
    const path = "/" + relative(dist, file).split(sep).join("/");
    if (path === `/${WORKER}`) continue;
    digests[path] = createHash("sha256").update(readFileSync(file)).digest("base64");
  }
  if (digests["/index.html"]) digests["/"] = digests["/index.html"];
  return digests;
}

function withDigests(worker: string, digests: Record<string, string>): string {
  if (!worker.includes(DIGESTS_MARK)) throw new Error(`${WORKER} lacks "${DIGESTS_MARK}"`);
  return worker.replace(DIGESTS_MARK, () => `const BUILT_FILES = ${JSON.stringify(digests)};`);
}

export function serviceWorkerFiles(): Plugin {
  let dist = "";
  return {
    name: "mirovela-service-worker-files",
    apply: "build",
    configResolved(config) {
      dist = resolve(config.root, config.build.outDir);
    },
    closeBundle() {
      const worker = join(dist, WORKER);
      writeFileSync(worker, withDigests(readFileSync(worker, "utf8"), builtFileDigests(dist)));
    },
  };
}
