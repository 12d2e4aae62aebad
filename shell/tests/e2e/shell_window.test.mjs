import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { Desktop, ShellSession, enrollmentCode, processAlive, shellBinary, testShellBinary, waitFor } from "./harness.mjs";

describe("the shell window and its bridge", () => {
  let desktop;
  let session;

  before(async () => {
    desktop = await Desktop.start();
    session = await ShellSession.start(desktop, { binary: testShellBinary });
  });
  after(async () => desktop?.stop());

  it("serves the interface from its own origin and keeps a screenshot", async () => {
    assert.match(await session.url(), /^app:\/\/localhost\//);
    await waitFor("the window", () => desktop.visibleShellWindows().length === 1);
    await sleep(1000); // let the first paint land
    desktop.screenshot("main-window");
  });

  it("answers commands and reports failures as text", async () => {
    const cases = [
      { name: "sync_agenda_notifications", args: { scope: "agenda", items: [] }, value: [] },
      { name: "restart_private_network", args: {}, error: "перезапуск встроенной сети нужен только на телефоне" },
      { name: "no_such_command", args: {}, errorIncludes: "no_such_command" },
      { name: "Restart_Private_Network", args: {}, errorIncludes: "не найдена" },
      { name: "sync_agenda_notifications", args: { scope: "agenda" }, errorIncludes: "items" },
    ];
    for (const c of cases) {
      const answer = await session.invoke(c.name, c.args);
      if ("value" in c) assert.deepEqual(answer, { value: c.value }, c.name);
      if (c.error) assert.deepEqual(answer, { error: c.error }, c.name);
      if (c.errorIncludes) assert.ok(String(answer.error).includes(c.errorIncludes), `${c.name}: ${answer.error}`);
    }
  });

  it("refuses messages that do not come through the bridge", async () => {
    const answer = await session.executeAsync(
      `const done = arguments[0];
       window.webkit.messageHandlers.mirovela
         .postMessage(JSON.stringify({ secret: "guess", name: "restart_private_network", args: {} }))
         .then((text) => done(JSON.parse(text)), (error) => done({ thrown: String(error) }));`,
    );
    assert.deepEqual(answer, { error: "сообщение отклонено" });
  });

  it("gives frames inside the page no bridge", async () => {
    const inFrame = await session.executeAsync(
      `const done = arguments[0];
       const frame = document.createElement("iframe");
       frame.srcdoc = "<p>letter</p>";
       frame.onload = () => done(typeof frame.contentWindow.__MIROVELA__);
       document.body.appendChild(frame);`,
    );
    assert.equal(inFrame, "undefined");
  });

  it("answers every malformed envelope, from the page or a frame, and stays up", async () => {
    // Evaluated in the page and in the frame: texts that are not an envelope of ours, and values
    // that are not texts at all.
    const envelopes = `[
      "not json", "null", "[1, 2]", '"text"', "",
      JSON.stringify({ name: "restart_private_network", args: {} }),
      JSON.stringify({ secret: 42, name: "restart_private_network", args: {} }),
      JSON.stringify({ secret: null, name: "restart_private_network", args: {} }),
      JSON.stringify({ secret: ["a"], name: "restart_private_network", args: {} }),
      JSON.stringify({ secret: "x".repeat(2000000), name: "restart_private_network" }),
      JSON.stringify({ secret: "guess", name: 7 }),
      '{"secret":"guess","name":"peers","args":' + "[".repeat(3000) + "]".repeat(3000) + "}",
      12, null, { a: 1 },
    ]`;
    const count = 15;
    const sendAll = `(async () => {
      const handler = window.webkit.messageHandlers.mirovela;
      const answers = [];
      for (const envelope of ${envelopes}) {
        try { answers.push(await handler.postMessage(envelope)); } catch (error) { answers.push("thrown"); }
      }
      return answers;
    })()`;
    const fromPage = await session.executeAsync(`const done = arguments[0]; ${sendAll}.then(done, (e) => done(String(e)));`);
    await session.addForeignFrame("envelope-frame");
    await session.enterFrame("#envelope-frame");
    let fromFrame;
    try {
      fromFrame = await session.executeAsync(`const done = arguments[0]; ${sendAll}.then(done, (e) => done(String(e)));`);
    } finally {
      await session.leaveFrame();
      await session.execute(`document.getElementById("envelope-frame").remove()`);
    }
    for (const answers of [fromPage, fromFrame]) {
      assert.ok(Array.isArray(answers), String(answers).slice(0, 300));
      assert.equal(answers.length, count, JSON.stringify(answers).slice(0, 300));
      for (const answer of answers) {
        if (answer === "thrown") continue; // a value WebKit cannot carry never reaches the shell
        assert.match(JSON.parse(answer).error, /^сообщение отклонено/);
      }
    }
    assert.deepEqual(await session.invoke("restart_private_network", {}), {
      error: "перезапуск встроенной сети нужен только на телефоне",
    });
    const deep = await session.executeAsync(
      `const done = arguments[0];
       let args = {}; for (let i = 0; i < 3000; i += 1) args = { a: args };
       window.__MIROVELA__.invoke("peers", args).then((value) => done({ value }), (error) => done({ error }));`,
    );
    assert.ok(String(deep.error).length > 0, JSON.stringify(deep));
    assert.deepEqual(await session.invoke("sync_agenda_notifications", { scope: "agenda", items: [] }), { value: [] });
  });

  it("never leaves its own origin: only links the user clicks go to the system's opener", async () => {
    const own = await session.url();
    const cover = (html) => `
      const holder = document.createElement("div");
      holder.id = "cover";
      holder.style = "position: fixed; inset: 0; z-index: 10; background: white";
      holder.innerHTML = ${JSON.stringify(html)};
      document.body.appendChild(holder);`;
    const uncover = `document.getElementById("cover")?.remove();`;
    await session.execute(cover(`<a href="https://example.org/letter?id=1" style="display:block;width:100%;height:100%">outside</a>`));
    desktop.clickInWindow(300, 300);
    await waitFor("the opener", () => desktop.openedLinks().includes("https://example.org/letter?id=1"));
    await session.execute(uncover);
    await session.execute(
      cover(`<a href="http://example.com/new" target="_blank" style="display:block;width:100%;height:100%">new</a>`),
    );
    desktop.clickInWindow(300, 300);
    await waitFor("the opener", () => desktop.openedLinks().includes("http://example.com/new"));
    await session.execute(uncover);

    // Attempts the page makes by itself: none reaches the opener, and the window stays where it is.
    const attempts = [
      `const f = document.createElement("iframe"); f.src = "http://example.net/frame"; document.body.appendChild(f);`,
      `const link = document.createElement("a"); link.href = "https://example.net/scripted"; document.body.appendChild(link); link.click();`,
      `location.href = "https://example.net/assigned";`,
      `const m = document.createElement("meta"); m.httpEquiv = "refresh"; m.content = "0; url=https://example.net/refresh"; document.head.appendChild(m);`,
      `const form = document.createElement("form"); form.action = "https://example.net/form"; form.method = "get";
       const field = document.createElement("input"); field.name = "key"; field.value = "secret"; form.appendChild(field);
       document.body.appendChild(form); form.submit();`,
      `window.open("https://example.net/opened");`,
      `location.href = "file:///etc/passwd";`,
      `location.href = "about:blank";`,
      `location.href = "data:text/html,<p>x</p>";`,
    ];
    for (const attempt of attempts) await session.execute(attempt);
    await sleep(1000);
    assert.equal(await session.url(), own);
    assert.deepEqual(desktop.openedLinks(), ["https://example.org/letter?id=1", "http://example.com/new"]);
    assert.equal(await session.execute(`return typeof window.__MIROVELA__`), "object");
  });

  it("delivers shell events to page listeners until they unlisten", async () => {
    await session.execute(
      `window.polls = { kept: 0, dropped: 0, payloads: [] };
       window.__MIROVELA__.listen("background-poll", (event) => { polls.kept += 1; polls.payloads.push(event.payload); });
       const unlisten = window.__MIROVELA__.listen("background-poll", () => { polls.dropped += 1; });
       unlisten();`,
    );
    const counts = await waitFor("two polls", async () => {
      const seen = await session.execute("return window.polls");
      return seen.kept >= 2 && seen;
    });
    assert.equal(counts.dropped, 0);
    assert.ok(counts.payloads.every((payload) => payload === null));
  });

  it("hides on a close request while the process and the poll go on, and comes back on a second launch", async () => {
    const pid = await session.shellPid();
    await session.execute(
      `window.pollsSeen = 0; window.__MIROVELA__.listen("background-poll", () => { window.pollsSeen += 1; });`,
    );
    desktop.requestClose();
    await waitFor("the window to hide", () => desktop.visibleShellWindows().length === 0);
    await session.execute("window.pollsSeen = 0");
    await waitFor("two polls while hidden", () => session.execute("return window.pollsSeen >= 2"));
    assert.ok(processAlive(pid));

    await desktop.focusAway();
    assert.equal(await desktop.launchAgain(testShellBinary), 0);
    await waitFor("the window to show", () => desktop.visibleShellWindows().length === 1);
    await waitFor("the window to take the focus", () => desktop.activeWindowName() === "Mirovela");
    assert.ok(processAlive(pid), "the second launch reached the running process");
  });

  it("turns each URL of a second launch into one notification, in order", async () => {
    const codeFile = join(desktop.home, "code.mirovela");
    writeFileSync(codeFile, enrollmentCode());
    const before = desktop.notifications().length;
    assert.equal(await desktop.launchAgain(testShellBinary, [codeFile, "mirovela://enroll?broken"]), 0);
    const notices = await waitFor("two notifications", () => {
      const seen = desktop.notifications().slice(before);
      return seen.length >= 2 && seen;
    });
    assert.equal(notices.length, 2);
    assert.equal(notices[1].summary, "Подключение не выполнено");
    assert.ok(notices[1].body.length > 0);
    assert.equal(notices[0].summary, "Устройство опознано");
  });

  it("quits on Ctrl+Q", async () => {
    const pid = await session.shellPid();
    await waitFor("the window", () => desktop.visibleShellWindows().length === 1);
    desktop.pressKeys("ctrl+q");
    await waitFor("the process to end", () => !processAlive(pid));
  });
});

describe("starting in the background", () => {
  for (const args of [["--background"], ["--background", "--background"], ["--something", "mode", "--background"]]) {
    it(`starts hidden with ${args.join(" ")}, and a second launch shows it`, async () => {
      const desktop = await Desktop.start();
      try {
        const session = await ShellSession.start(desktop, { binary: shellBinary, args });
        assert.match(await session.url(), /^app:\/\/localhost\//);
        await sleep(500);
        assert.deepEqual(desktop.visibleShellWindows(), []);
        assert.equal(await desktop.launchAgain(shellBinary), 0);
        await waitFor("the window to show", () => desktop.visibleShellWindows().length === 1);
        await waitFor("the window to take the focus", () => desktop.activeWindowName() === "Mirovela");
      } finally {
        await desktop.stop();
      }
    });
  }
});
