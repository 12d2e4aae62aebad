import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { firstScript } from "./firstScript.ts";

let dist = "";

function build(files: Record<string, string>): string {
  dist = mkdtempSync(join(tmpdir(), "first-script-"));
  mkdirSync(join(dist, "assets"));
  for (const [name, text] of Object.entries(files)) writeFileSync(join(dist, name), text);
  return dist;
}

afterEach(() => rmSync(dist, { recursive: true, force: true }));

const hostPage = `<script type="module" crossorigin src="/assets/index-a1.js"></script>
<link rel="modulepreload" crossorigin href="/assets/vendor-b2.js">`;

describe("first script", () => {
  it.each([
    ["the entry and its preload", { "assets/index-a1.js": "x", "assets/vendor-b2.js": "y" }, ["assets/index-a1.js", "assets/vendor-b2.js"]],
    [
      "static imports, followed through chunks",
      {
        "assets/index-a1.js": 'import{a}from"./shared-c3.js";',
        "assets/vendor-b2.js": "",
        "assets/shared-c3.js": 'import"./deep-d4.js";',
        "assets/deep-d4.js": "",
      },
      ["assets/deep-d4.js", "assets/index-a1.js", "assets/shared-c3.js", "assets/vendor-b2.js"],
    ],
    [
      "pages and the English table loaded on demand stay out",
      {
        "assets/index-a1.js": 'import("./MailPage-e5.js");import("./englishTable-f6.js")',
        "assets/vendor-b2.js": "",
        "assets/MailPage-e5.js": "",
        "assets/englishTable-f6.js": "",
      },
      ["assets/index-a1.js", "assets/vendor-b2.js"],
    ],
    [
      "the sign-in page and the frame count with what they import",
      {
        "assets/index-a1.js": 'import("./SignInPage-g7.js")',
        "assets/vendor-b2.js": "",
        "assets/SignInPage-g7.js": 'import{b}from"./form-h8.js"',
        "assets/form-h8.js": "",
        "assets/AppFrame-i9.js": "",
      },
      ["assets/AppFrame-i9.js", "assets/SignInPage-g7.js", "assets/form-h8.js", "assets/index-a1.js", "assets/vendor-b2.js"],
    ],
  ])("%s", (_case, files, expected) => {
    const result = firstScript(build({ "index.html": hostPage, ...files }));
    expect(result.files).toEqual(expected);
  });

  it("sums the gzip sizes of the files", () => {
    const text = "function f(){return 1}".repeat(4000);
    const small = firstScript(build({ "index.html": hostPage, "assets/index-a1.js": "", "assets/vendor-b2.js": "" })).gzipKb;
    rmSync(dist, { recursive: true, force: true });
    const large = firstScript(build({ "index.html": hostPage, "assets/index-a1.js": text, "assets/vendor-b2.js": "" })).gzipKb;
    expect(large).toBeGreaterThan(small);
    expect(large).toBeLessThan(text.length / 1024 / 10);
  });
});
