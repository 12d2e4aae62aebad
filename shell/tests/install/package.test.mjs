// The Debian package as a user gets it: unpacked into a temporary root, its files where the desktop
// looks for them, its metadata accepted by the desktop's own tools and lintian, and the unpacked
// executable opening its window on the sign-in page. With MIROVELA_PACKAGE_INSTALL_CHECK=1 (only
// where the run may change the machine) it is also installed with apt-get, run from /usr/bin and
// removed again.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, lstatSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative, resolve } from "node:path";
import { after, before, describe, it } from "node:test";

import { Desktop, ShellSession, waitFor } from "../e2e/harness.mjs";

const packageFile = process.env.MIROVELA_DEB && resolve(process.env.MIROVELA_DEB);
const releaseBuild = process.env.MIROVELA_RELEASE_BUILD && resolve(process.env.MIROVELA_RELEASE_BUILD);
const installCheck = process.env.MIROVELA_PACKAGE_INSTALL_CHECK === "1";

const systemPackagesText = "Обновления этой копии приходят вместе с пакетами системы.";

function run(program, args, options = {}) {
  return execFileSync(program, args, { stdio: "pipe", ...options }).toString();
}

// Every file and link below `root`, as paths relative to it.
function filesBelow(root, folder = root) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    return entry.isDirectory() ? filesBelow(root, path) : [relative(root, path)];
  });
}

// The package names of a Depends field, every alternative included, without versions.
function dependencyNames(field) {
  return field
    .split(/[,|]/)
    .map((part) => part.trim().replace(/\s*\(.*\)$/, ""))
    .filter(Boolean);
}

// The extra run-time packages the release build was configured with.
function configuredDependencies() {
  const config = readFileSync(join(releaseBuild, "CPackConfig.cmake"), "utf8");
  const found = config.match(/^set\(CPACK_DEBIAN_PACKAGE_DEPENDS "([^"]*)"\)$/m);
  assert.ok(found, "the release build names its run-time packages");
  return dependencyNames(found[1]);
}

// Starts `binary` under its own display and session; resolves to {desktop, session} once the
// interface has loaded.
async function startShell(binary) {
  const desktop = await Desktop.start();
  const session = await ShellSession.start(desktop, { binary });
  return { desktop, session };
}

async function waitForSignIn(desktop, session) {
  assert.match(await session.url(), /^app:\/\/localhost\//);
  await waitFor("the sign-in page", () => session.execute("return document.querySelector('.login-card') !== null"));
  await waitFor("the window", () => desktop.visibleShellWindows().length === 1);
}

describe("the Debian package", () => {
  let root;
  let control;

  before(() => {
    assert.ok(packageFile, "MIROVELA_DEB names the package");
    assert.ok(releaseBuild, "MIROVELA_RELEASE_BUILD names the release build it came from");
    root = mkdtempSync(join(tmpdir(), "mirovela-package-"));
    run("dpkg-deb", ["-x", packageFile, root]);
    control = Object.fromEntries(
      ["Package", "Version", "Architecture", "Depends", "Section", "Description"].map((field) => [
        field,
        run("dpkg-deb", ["-f", packageFile, field]).trim(),
      ]),
    );
  });
  after(() => root && rmSync(root, { recursive: true, force: true }));

  it("is named after its version and architecture", () => {
    assert.equal(control.Package, "mirovela");
    assert.equal(control.Architecture, run("dpkg", ["--print-architecture"]).trim());
    assert.equal(packageFile.split("/").pop(), `mirovela_${control.Version}_${control.Architecture}.deb`);
    assert.match(control.Version, /^\d+\.\d+\.\d+([~+][0-9A-Za-z.~+]*)?$/);
  });

  it("holds the application's files where the desktop looks, and nothing the system builds itself", () => {
    // No MIME or icon cache (the system's triggers build those) and no private-network programs.
    assert.deepEqual(filesBelow(root).sort(), [
      "usr/bin/mirovela",
      "usr/share/applications/com.mirovela.app.desktop",
      "usr/share/doc/mirovela/changelog.gz",
      "usr/share/doc/mirovela/copyright",
      "usr/share/icons/hicolor/128x128/apps/com.mirovela.app.png",
      "usr/share/icons/hicolor/32x32/apps/com.mirovela.app.png",
      "usr/share/icons/hicolor/scalable/apps/com.mirovela.app.svg",
      "usr/share/man/man1/mirovela.1.gz",
      "usr/share/metainfo/com.mirovela.app.metainfo.xml",
      "usr/share/mime/packages/com.mirovela.app.xml",
    ]);
    const executable = lstatSync(join(root, "usr/bin/mirovela"));
    assert.ok(executable.isFile());
    assert.equal(executable.mode & 0o777, 0o755);
    const desktopEntry = readFileSync(join(root, "usr/share/applications/com.mirovela.app.desktop"), "utf8");
    assert.match(desktopEntry, /^Exec=mirovela %U$/m);
    assert.match(desktopEntry, /^MimeType=x-scheme-handler\/mirovela;application\/x-mirovela-enrollment;$/m);
  });

  it("depends on the libraries the executable links and the programs and plugins it runs", () => {
    const names = dependencyNames(control.Depends);
    // Computed from the executable's libraries.
    for (const library of [/^libgtk-4-1$/, /^libwebkitgtk-6\.0-4$/, /^libsodium\d+$/, /^libcurl\d/, /^libarchive\d+$/, /^libbrotli\d+$/, /^libc6$/]) {
      assert.ok(names.some((name) => library.test(name)), `${library} in ${control.Depends}`);
    }
    // Named by the build: none of them is a library of the executable.
    for (const name of configuredDependencies()) assert.ok(names.includes(name), `${name} in ${control.Depends}`);
    for (const name of ["xdg-utils", "curl"]) assert.ok(names.includes(name), `${name} in ${control.Depends}`);
    // Every one of them can be installed from the system's archive (apt only pretends here).
    const simulated = spawnSync("apt-get", ["install", "--simulate", "--no-install-recommends", packageFile], { encoding: "utf8" });
    assert.equal(simulated.status, 0, simulated.stdout + simulated.stderr);
  });

  it("describes itself to software centres in metadata the desktop's tools accept", () => {
    const metainfo = join(root, "usr/share/metainfo/com.mirovela.app.metainfo.xml");
    const text = readFileSync(metainfo, "utf8");
    assert.match(text, /<launchable type="desktop-id">com\.mirovela\.app\.desktop<\/launchable>/);
    assert.match(text, /<summary>[^<]+<\/summary>/);
    assert.match(text, /<description>\s*<p>/);
    assert.match(text, /<content_rating type="oars-1\.1">/);
    const release = text.match(/<release version="([^"]+)" date="(\d{4}-\d{2}-\d{2})"\/>/);
    assert.ok(release, "a release with its date");
    assert.equal(release[1].replaceAll("-", "~"), control.Version);
    for (const args of [["validate", "--no-net", metainfo], ["validate-tree", "--no-net", root]]) {
      const checked = spawnSync("appstreamcli", args, { encoding: "utf8" });
      assert.equal(checked.status, 0, `appstreamcli ${args[0]}: ${checked.stdout}${checked.stderr}`);
    }
  });

  it("passes lintian without errors", (t) => {
    const checked = spawnSync("lintian", ["--fail-on", "error", "--tag-display-limit", "0", packageFile], { encoding: "utf8" });
    const tags = checked.stdout.split("\n").filter(Boolean);
    for (const tag of tags) t.diagnostic(tag);
    assert.deepEqual(tags.filter((tag) => tag.startsWith("E:")), []);
    assert.equal(checked.status, 0, checked.stderr);
  });

  it("starts from the unpacked files: the window on the sign-in page, launch at login pointing at it", async () => {
    const binary = join(root, "usr/bin/mirovela");
    const { desktop, session } = await startShell(binary);
    try {
      await waitForSignIn(desktop, session);
      desktop.screenshot("package-sign-in");
      // A copy the user's own, outside the package manager's files: it may replace itself.
      const status = await session.invoke("get_update_status", {});
      assert.equal(status.value.currentVersion.replaceAll("-", "~"), control.Version);
      assert.equal(status.value.systemManaged, undefined);
      const autostart = join(desktop.env.XDG_CONFIG_HOME, "autostart", "com.mirovela.background.desktop");
      await waitFor("the launch-at-login entry", () => existsSync(autostart));
      assert.ok(readFileSync(autostart, "utf8").includes(`\nExec="${binary}" --background\n`));
    } finally {
      await desktop.stop();
    }
  });

  it("installs with apt-get, runs from /usr/bin, leaves updates to the system and goes away again", { skip: !installCheck && "set MIROVELA_PACKAGE_INSTALL_CHECK=1 where the run may change the machine" }, async () => {
    const asRoot = (args) => {
      const [program, ...rest] = process.getuid() === 0 ? args : ["sudo", "--non-interactive", ...args];
      return run(program, rest, { env: { ...process.env, DEBIAN_FRONTEND: "noninteractive" } });
    };
    asRoot(["apt-get", "install", "-y", "--no-install-recommends", packageFile]);
    try {
      assert.match(run("dpkg", ["-L", "mirovela"]), /^\/usr\/bin\/mirovela$/m);
      // The system's triggers have built the MIME database: a connection file is known by its name.
      const folder = mkdtempSync(join(tmpdir(), "mirovela-installed-"));
      try {
        const file = join(folder, "office.mirovela");
        writeFileSync(file, "mirovela://enroll/abc.def\n");
        const type = run("xdg-mime", ["query", "filetype", file], { env: { ...process.env, XDG_CURRENT_DESKTOP: "GNOME" } }).trim();
        assert.equal(type, "application/x-mirovela-enrollment");
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
      const { desktop, session } = await startShell("/usr/bin/mirovela");
      try {
        await waitForSignIn(desktop, session);
        const status = await session.invoke("get_update_status", {});
        assert.equal(status.value.systemManaged, true);
        const refused = await session.invoke("install_update", { version: "99.0.0" });
        assert.deepEqual(refused, { error: systemPackagesText });
        const autostart = join(desktop.env.XDG_CONFIG_HOME, "autostart", "com.mirovela.background.desktop");
        await waitFor("the launch-at-login entry", () => existsSync(autostart));
        assert.match(readFileSync(autostart, "utf8"), /^Exec="\/usr\/bin\/mirovela" --background$/m);
      } finally {
        await desktop.stop();
      }
    } finally {
      asRoot(["apt-get", "purge", "-y", "mirovela"]);
    }
  });
});
