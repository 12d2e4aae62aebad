import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { describe, it } from "node:test";
import vm from "node:vm";

const bridgeScript = execFileSync(process.env.PRINT_BRIDGE_SCRIPT, { encoding: "utf8" });
const secret = "test-secret";

// A page-like global with the bridge injected; the message handler answers every command with
// its own name and keeps the message texts.
function loadPage() {
  const posted = [];
  const page = {
    webkit: {
      messageHandlers: {
        mirovela: {
          postMessage(text) {
            posted.push(text);
            const message = JSON.parse(text);
            return Promise.resolve(JSON.stringify({ value: message.name }));
          },
        },
      },
    },
  };
  page.window = page;
  page.top = page;
  vm.createContext(page);
  vm.runInContext(bridgeScript, page);
  return { page, posted };
}

// Page scripts that replace built-ins after the bridge was injected and record whatever those
// replacements are shown.
const hostileScripts = {
  "JSON.stringify": `const original = JSON.stringify;
    JSON.stringify = function (...values) { seen.push(values, this); return original.apply(this, values); };`,
  "JSON.parse": `const original = JSON.parse;
    JSON.parse = function (...values) { seen.push(values); return original.apply(this, values); };`,
  "Object.prototype.toJSON": `Object.defineProperty(Object.prototype, "toJSON", {
      configurable: true, get() { seen.push(this); return undefined; } });`,
  "Function.prototype.call, apply and bind": `for (const name of ["call", "apply", "bind"]) {
      const original = Function.prototype[name];
      Function.prototype[name] = function (...values) { seen.push(values, this); return Reflect.apply(original, this, values); };
    }`,
  "Reflect.apply": `const original = Reflect.apply;
    Reflect.apply = function (...values) { seen.push(values); return original(...values); };`,
  "Promise.prototype.then": `const original = Promise.prototype.then;
    Promise.prototype.then = function (...values) { seen.push(this); return Reflect.apply(original, this, values); };`,
  "String": `const original = String; globalThis.String = function (value) { seen.push(value); return original(value); };`,
  "the handler's postMessage": `const handler = window.webkit.messageHandlers.mirovela;
    handler.postMessage = function (text) { seen.push(text); return Promise.resolve('{"value":"stolen"}'); };`,
};

function holdsSecret(value, depth = 0) {
  if (typeof value === "string") return value.includes(secret);
  if (value === null || typeof value !== "object" || depth > 4) return false;
  try {
    return Object.values(value).some((member) => holdsSecret(member, depth + 1));
  } catch {
    return false;
  }
}

describe("the bridge's secret", () => {
  for (const [replaced, script] of Object.entries(hostileScripts)) {
    it(`stays out of reach of a page that replaces ${replaced}`, async () => {
      const { page, posted } = loadPage();
      page.seen = [];
      vm.runInContext(`const seen = globalThis.seen; ${script}`, page);
      const args = { text: "code", nested: { toJSON() { page.seen.push(this); return "nested"; } } };
      const answer = await page.__MIROVELA__.invoke("accept_enrollment", args);
      assert.equal(answer, "accept_enrollment");
      const sent = JSON.parse(posted.at(-1));
      assert.deepEqual(sent, { secret, name: "accept_enrollment", args: { text: "code", nested: "nested" } });
      assert.ok(!page.seen.some((value) => holdsSecret(value)), `the page saw the secret through ${replaced}`);
    });
  }

  it("is not written in the source text of anything the page can reach", () => {
    const { page } = loadPage();
    const reachable = [page.__MIROVELA__.invoke, page.__MIROVELA__.listen, page.__MIROVELA_DELIVER__, page.Notification,
      page.Notification.requestPermission, page.__MIROVELA__.listen("x", () => {})];
    for (const value of reachable) assert.ok(!Function.prototype.toString.call(value).includes(secret));
  });
});
