import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

const cmake = process.env.CMAKE_COMMAND ?? "cmake";
const buildDir = process.env.BUILD_DIR;

// Width and height from a PNG's header.
function pngSize(file) {
  const bytes = readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString("ascii"), "PNG", `${file} is a PNG`);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

describe("an installed copy", () => {
  let prefix;
  let share;
  let env;

  before(() => {
    assert.ok(buildDir, "BUILD_DIR names the build folder");
    prefix = mkdtempSync(join(tmpdir(), "mirovela-install-"));
    share = join(prefix, "share");
    execFileSync(cmake, ["--install", buildDir, "--prefix", prefix], { stdio: "pipe" });
    const home = join(prefix, "home");
    mkdirSync(home);
    // Only the prefix and the system's own folders: nothing of the user running the test.
    env = {
      PATH: process.env.PATH,
      HOME: home,
      XDG_DATA_HOME: join(home, ".local", "share"),
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_DATA_DIRS: `${share}:/usr/share`,
      XDG_CONFIG_DIRS: "/etc/xdg",
    };
  });
  after(() => rmSync(prefix, { recursive: true, force: true }));

  it("puts the executable, the desktop entry, the icons and the file type where the desktop looks", () => {
    const desktopEntry = readFileSync(join(share, "applications", "com.mirovela.app.desktop"), "utf8");
    assert.match(desktopEntry, /^Icon=com\.mirovela\.app$/m);
    assert.match(desktopEntry, /^MimeType=.*\bx-scheme-handler\/mirovela;/m);
    assert.match(desktopEntry, /^MimeType=.*\bapplication\/x-mirovela-enrollment;/m);
    readFileSync(join(prefix, "bin", "mirovela"));
    for (const size of [32, 128]) {
      assert.deepEqual(pngSize(join(share, "icons", "hicolor", `${size}x${size}`, "apps", "com.mirovela.app.png")), [size, size]);
    }
    const svg = readFileSync(join(share, "icons", "hicolor", "scalable", "apps", "com.mirovela.app.svg"), "utf8");
    assert.match(svg, /^<svg [^>]*viewBox=/);
    assert.match(readFileSync(join(share, "mime", "packages", "com.mirovela.app.xml"), "utf8"), /type="application\/x-mirovela-enrollment"/);
  });

  it("names the type of a connection file and offers Mirovela to open it", () => {
    execFileSync("update-mime-database", [join(share, "mime")], { env, stdio: "pipe" });
    const folder = join(prefix, "Загрузки");
    mkdirSync(folder);
    const cases = [
      // A connection file is recognised by its extension, whatever its content.
      { file: "home.mirovela", content: "server: http://192.168.1.20:8000\nmirovela://enroll/abc.def\n", type: "application/x-mirovela-enrollment" },
      { file: "Офис.MIROVELA", content: "mirovela://enroll/abc.def\n", type: "application/x-mirovela-enrollment" },
      { file: "notes.txt", content: "mirovela://enroll/abc.def\n", type: "text/plain" },
    ];
    // The GNOME path of xdg-mime asks GIO, which reads the shared-mime-info database.
    const desktopEnv = { ...env, XDG_CURRENT_DESKTOP: "GNOME" };
    for (const c of cases) {
      const path = join(folder, c.file);
      writeFileSync(path, c.content);
      const type = execFileSync("xdg-mime", ["query", "filetype", path], { env: desktopEnv, stdio: "pipe" }).toString().trim();
      assert.equal(type, c.type, c.file);
    }
    for (const type of ["application/x-mirovela-enrollment", "x-scheme-handler/mirovela"]) {
      const handler = execFileSync("xdg-mime", ["query", "default", type], { env, stdio: "pipe" }).toString().trim();
      assert.equal(handler, "com.mirovela.app.desktop", type);
    }
  });
});
