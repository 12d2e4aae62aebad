// Build check: fails the build when the first script (tools/firstScript.ts)
// grows past the hard limit. The tighter target is the budget line of
// `npm run bench:web`.
//   tsx tools/checkFirstScript.ts [dist folder]
import { join } from "node:path";
import { firstScript } from "./firstScript.ts";

const FIRST_SCRIPT_LIMIT_KB = 150;

const dist = process.argv[2] ?? join(import.meta.dirname, "..", "dist");
const { files, gzipKb } = firstScript(dist);
const summary = `first script (sign-in page and frame): ${gzipKb.toFixed(1)} KB gzip in ${files.length} files, limit ${FIRST_SCRIPT_LIMIT_KB} KB`;
if (gzipKb > FIRST_SCRIPT_LIMIT_KB) {
  console.error(`${summary}: too large\n  ${files.join("\n  ")}`);
  process.exit(1);
}
console.log(summary);
