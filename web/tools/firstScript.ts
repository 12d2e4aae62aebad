// The first script: every script file the interface must load to show the
// sign-in page and the frame. That is the entry named by the host page, what it
// preloads, and the on-demand chunks of the sign-in page and the frame, each with
// the chunks it imports statically. The pages, the English table and anything
// else loaded on demand stay out. Sizes are gzip level 9, as a server or the
// shell's compressed copy would send them.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";

/** Chunks loaded on demand that belong to the first view all the same. */
const FIRST_VIEW_CHUNKS = ["SignInPage", "AppFrame"];

export interface FirstScript {
  files: string[];
  gzipKb: number;
}

function staticImports(dist: string, file: string): string[] {
  const code = readFileSync(join(dist, file), "utf8");
  const folder = file.slice(0, file.lastIndexOf("/") + 1);
  // `import"./x.js"` and `from"./x.js"`; a dynamic `import("./x.js")` has a parenthesis.
  return [...code.matchAll(/(?:\bimport|\bfrom)\s*["'](\.\/[^"']+\.js)["']/g)].map((match) => folder + match[1].slice(2));
}

export function firstScript(dist: string): FirstScript {
  const html = readFileSync(join(dist, "index.html"), "utf8");
  const named = [
    ...html.matchAll(/<script[^>]+type="module"[^>]+src="\/([^"]+)"/g),
    ...html.matchAll(/<link[^>]+rel="modulepreload"[^>]+href="\/([^"]+)"/g),
  ].map((match) => match[1]);
  const assets = readdirSync(join(dist, "assets"));
  const onDemand = assets
    .filter((name) => name.endsWith(".js") && FIRST_VIEW_CHUNKS.some((chunk) => name.startsWith(`${chunk}-`)))
    .map((name) => `assets/${name}`);
  const files = new Set<string>();
  const pending = [...named, ...onDemand];
  while (pending.length > 0) {
    const file = pending.pop()!;
    if (files.has(file)) continue;
    files.add(file);
    pending.push(...staticImports(dist, file));
  }
  const bytes = [...files].reduce((sum, file) => sum + gzipSync(readFileSync(join(dist, file)), { level: 9 }).length, 0);
  return { files: [...files].sort(), gzipKb: bytes / 1024 };
}
