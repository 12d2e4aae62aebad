import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { Desktop, ShellSession, processAlive, testShellBinary, waitFor } from "./harness.mjs";

// A loopback server standing in for the backend's attachment endpoint.
function startFileServer() {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push({ url: request.url, authorization: request.headers.authorization });
    if (request.url === "/stall") return; // never answers
    if (request.url === "/api/emails/1/attachments/0/file") {
      response.writeHead(200, { "content-type": "text/plain" });
      response.end("письмо");
    } else {
      response.writeHead(404);
      response.end("not found");
    }
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve({ server, requests, base: `http://127.0.0.1:${server.address().port}` })),
  );
}

// Running curl processes whose last argument is the address.
function curlProcessesFetching(url) {
  let found = 0;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let line;
    try {
      line = readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0").filter(Boolean);
    } catch {
      continue; // ended meanwhile
    }
    if (line[0]?.endsWith("curl") && line.at(-1) === url) found += 1;
  }
  return found;
}

describe("the shell's services in the running shell", () => {
  let desktop;
  let session;
  let files;

  before(async () => {
    desktop = await Desktop.start();
    // Launch at login registers only an installed executable, one in a "bin" folder.
    desktop.env.MIROVELA_TEST_EXECUTABLE = join(desktop.home, "bin", "mirovela");
    session = await ShellSession.start(desktop, { binary: testShellBinary });
    files = await startFileServer();
  });
  after(async () => {
    files?.server.closeAllConnections();
    files?.server.close();
    await desktop?.stop();
  });

  it("gives the page a Notifications API whose notifications reach the session's notification service", async () => {
    // Set from the facility's permission query shortly after the page starts.
    await waitFor("the permission's answer", () => session.execute(`return Notification.permission !== "default"`));
    const seen = await session.executeAsync(
      `const done = arguments[0];
       setTimeout(async () => {
         const queried = Notification.permission;
         const requested = await Notification.requestPermission();
         new Notification("Mirovela", { body: "Проверка системных уведомлений" });
         const shown = await window.__MIROVELA__.invoke("notification:show",
           { options: { title: "Новая почта", body: "И ещё писем: 2" } }).then(() => true, () => false);
         done({ queried, requested, shown, type: typeof Notification });
       }, 300);`,
    );
    assert.deepEqual(seen, { queried: "granted", requested: "granted", shown: true, type: "function" });
    const notices = await waitFor("both notifications", () => {
      const received = desktop.notifications();
      return received.length >= 2 && received;
    });
    assert.deepEqual(
      notices.map(({ summary, body }) => ({ summary, body })),
      [
        { summary: "Mirovela", body: "Проверка системных уведомлений" },
        { summary: "Новая почта", body: "И ещё писем: 2" },
      ],
    );
  });

  it("hands notification texts over as plain text, never as markup", async () => {
    const title = `<b>Ольга</b> & Co <a href="https://evil.example/">сайт</a>`;
    const body = `<a href="https://evil.example/?q=secret">Счёт</a> <b>срочно</b> & <img src="https://evil.example/p.png">`;
    const before = desktop.notifications().length;
    const shown = await session.invoke("notification:show", { options: { title, body } });
    assert.deepEqual(shown, { value: null });
    const [received] = await waitFor("the notification", () => {
      const all = desktop.notifications();
      return all.length > before && all.slice(before);
    });
    // The summary is plain text by the protocol; the body is markup to this service, so the
    // characters come escaped and read as they were written.
    assert.equal(received.summary, title);
    assert.equal(
      received.body,
      `&lt;a href="https://evil.example/?q=secret"&gt;Счёт&lt;/a&gt; &lt;b&gt;срочно&lt;/b&gt; &amp; &lt;img src="https://evil.example/p.png"&gt;`,
    );
  });

  it("installs the autostart entry at start and follows the launch-at-login toggle", async () => {
    const entry = join(desktop.home, ".config", "autostart", "com.mirovela.background.desktop");
    const marker = join(desktop.home, ".config", "Mirovela", "autostart-disabled");
    assert.ok(existsSync(entry), "the upkeep installed the entry at start");
    assert.ok(readFileSync(entry, "utf8").includes(`\nExec="${join(desktop.home, "bin", "mirovela")}" --background\n`));
    assert.deepEqual(await session.invoke("launch_at_login_enabled", {}), { value: true });

    assert.deepEqual(await session.invoke("set_launch_at_login", { enabled: false }), { value: false });
    assert.ok(!existsSync(entry));
    assert.equal(readFileSync(marker, "utf8"), "disabled\n");
    assert.deepEqual(await session.invoke("launch_at_login_enabled", {}), { value: false });

    assert.deepEqual(await session.invoke("set_launch_at_login", { enabled: true }), { value: true });
    assert.ok(existsSync(entry) && !existsSync(marker));
    const missing = await session.invoke("set_launch_at_login", {});
    assert.ok(String(missing.error).includes("enabled"), missing.error);
  });

  it("downloads an attachment with the access key and hands it to the opener", async () => {
    const answer = await session.invoke("open_attachment", {
      url: `${files.base}/api/emails/1/attachments/0/file`,
      token: "e2e-token",
      filename: "../Письмо.txt",
    });
    assert.ok(answer.value, JSON.stringify(answer));
    assert.ok(answer.value.startsWith(join(desktop.home, "tmp", "Mirovela", "attachments")), answer.value);
    assert.ok(answer.value.endsWith("/Письмо.txt"));
    assert.equal(readFileSync(answer.value, "utf8"), "письмо");
    assert.deepEqual(files.requests.at(-1), { url: "/api/emails/1/attachments/0/file", authorization: "Bearer e2e-token" });
    await waitFor("the opener", () => desktop.openedLinks().includes(answer.value));

    const missing = await session.invoke("open_attachment", { url: `${files.base}/nothing`, token: "", filename: "a" });
    assert.match(String(missing.error), /^Не удалось скачать вложение: curl: \(22\).*404/);
  });

  it("keeps answering while downloads stall, and quits at once on Ctrl+Q", async () => {
    const before = files.requests.length;
    await session.execute(
      `for (let i = 0; i < 2; i += 1)
         window.__MIROVELA__.invoke("open_attachment", { url: "${files.base}/stall", token: "t", filename: "a.txt" });`,
    );
    await waitFor("both downloads", () => files.requests.length >= before + 2);
    assert.deepEqual(await session.invoke("sync_agenda_notifications", { scope: "agenda", items: [] }), { value: [] });
    const checked = await session.invoke("check_update_now", {});
    assert.ok("value" in checked || "error" in checked, JSON.stringify(checked));

    const pid = await session.shellPid();
    assert.equal(curlProcessesFetching(`${files.base}/stall`), 2);
    await waitFor("the window", () => desktop.visibleShellWindows().length === 1);
    desktop.pressKeys("ctrl+q");
    // Before, the process waited for the stalled downloads for ever.
    await waitFor("the process to end", () => !processAlive(pid), { timeout: 5000 });
    // Its curl processes end with it instead of running on, orphaned.
    await waitFor("the downloads' curl processes to end", () => curlProcessesFetching(`${files.base}/stall`) === 0, { timeout: 10000 });
  });

  it("removes at the next start the downloads that quitting abandoned, and keeps the finished ones", async () => {
    const folder = join(desktop.home, "tmp", "Mirovela", "attachments");
    const abandoned = readdirSync(folder).filter((name) => existsSync(join(folder, name, ".downloading")));
    assert.equal(abandoned.length, 2, "the two stalled downloads are left marked");
    const finished = readdirSync(folder).filter((name) => !abandoned.includes(name));
    assert.equal(finished.length, 1, "the attachment downloaded before");

    session = await ShellSession.start(desktop, { binary: testShellBinary });
    await waitFor("the start-up clean-up", () => readdirSync(folder).every((name) => !abandoned.includes(name)));
    assert.deepEqual(readdirSync(folder), finished);
    assert.equal(readFileSync(join(folder, finished[0], "Письмо.txt"), "utf8"), "письмо");
  });
});
