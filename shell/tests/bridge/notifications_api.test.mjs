import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { describe, it } from "node:test";
import vm from "node:vm";

const bridgeScript = execFileSync(process.env.PRINT_BRIDGE_SCRIPT, { encoding: "utf8" });

// Runs the bridge script in a fresh page-like global whose message handler keeps every message
// until the test answers it.
function loadPage() {
  const messages = [];
  const page = {
    webkit: {
      messageHandlers: {
        mirovela: {
          postMessage(text) {
            const message = JSON.parse(text);
            return new Promise((resolve) => messages.push({ ...message, answer: (reply) => resolve(JSON.stringify(reply)) }));
          },
        },
      },
    },
  };
  page.window = page;
  page.top = page;
  vm.createContext(page);
  vm.runInContext(bridgeScript, page);
  const take = (name) => {
    const index = messages.findIndex((message) => message.name === name);
    assert.notEqual(index, -1, `no ${name} message`);
    return messages.splice(index, 1)[0];
  };
  return { page, take, messages };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

describe("the page's Notifications API inside the shell", () => {
  it("starts as default and takes the permission from the facility's query", async () => {
    for (const [answer, permission] of [
      [{ value: true }, "granted"],
      [{ value: false }, "denied"],
      [{ value: null }, "default"],
      [{ error: "нет" }, "default"],
    ]) {
      const { page, take } = loadPage();
      assert.equal(page.Notification.permission, "default");
      const query = take("notification:permission");
      assert.equal(query.secret, "test-secret");
      query.answer(answer);
      await settle();
      assert.equal(page.Notification.permission, permission, JSON.stringify(answer));
    }
  });

  it("reads prompt answers of the permission request as default", async () => {
    for (const [answer, permission] of [
      ["granted", "granted"],
      ["denied", "denied"],
      ["default", "default"],
      ["prompt", "default"],
      ["prompt-with-rationale", "default"],
    ]) {
      const { page, take } = loadPage();
      let fromCallback;
      const requested = page.Notification.requestPermission((value) => (fromCallback = value));
      take("notification:request_permission").answer({ value: answer });
      assert.equal(await requested, permission, answer);
      assert.equal(fromCallback, permission);
      assert.equal(page.Notification.permission, permission);
    }
  });

  it("shows a constructed notification through the facility's show command", async () => {
    const { page, take } = loadPage();
    const notice = new page.Notification("Задача просрочена", { body: "Отчёт" });
    assert.equal(notice.title, "Задача просрочена");
    assert.equal(notice.body, "Отчёт");
    assert.deepEqual(take("notification:show").args, { options: { title: "Задача просрочена", body: "Отчёт" } });
    new page.Notification("Без текста");
    assert.deepEqual(take("notification:show").args, { options: { title: "Без текста", body: "" } });
    assert.throws(() => page.Notification("no new"), { name: "TypeError" });
  });
});
