import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { Desktop, ShellSession, startBackend, waitFor } from "./harness.mjs";

describe("the interface inside the shell", () => {
  let desktop;
  let session;
  let backend;

  before(async () => {
    desktop = await Desktop.start();
    backend = await startBackend(desktop);
    session = await ShellSession.start(desktop);
  });
  after(async () => desktop?.stop());

  it("marks the page as running on the desktop and draws the title bar", async () => {
    await waitFor("the interface to start", () => session.execute("return document.documentElement.classList.contains('is-desktop')"));
    await waitFor("the sign-in page", () => session.execute("return document.querySelector('.login-card') !== null"));
    await sleep(2000); // the card fades in
    desktop.screenshot("sign-in");
  });

  it("reaches the backend from its own origin and signs in", async () => {
    const answer = await session.executeAsync(
      `const [base, done] = arguments;
       Promise.all([
         fetch(base + "/api/health").then((r) => r.status),
         fetch(base + "/api/auth/login", {
           method: "POST",
           headers: { "Content-Type": "application/json" },
           body: JSON.stringify({ token: "demo-key" }),
         }).then((r) => r.status),
       ]).then(done, (error) => done(String(error)));`,
      [backend.url],
    );
    assert.deepEqual(answer, [200, 200]);

    await session.execute(
      `localStorage.setItem("kestrova_api", arguments[0]); localStorage.setItem("kestrova_token", "demo-key"); location.assign("/");`,
      [backend.url],
    );
    await sleep(500);
    await waitFor("the frame", () => session.execute("return document.querySelector(\"nav.menu\") !== null"));
    await sleep(1500);
    desktop.screenshot("frame");
  });

  it("keeps the page under its content policy: an injected inline script or handler never runs", async () => {
    const policy = await session.execute(
      `window.__violations = [];
       document.addEventListener("securitypolicyviolation", (event) => window.__violations.push(event.effectiveDirective || event.violatedDirective));
       const script = document.createElement("script");
       script.textContent = "window.__inlineRan = 1";
       document.head.append(script);
       const image = document.createElement("img");
       image.setAttribute("onerror", "window.__inlineRan = 2");
       image.src = "data:,not-an-image";
       document.body.append(image);
       return document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute("content") ?? null;`,
    );
    assert.match(policy ?? "", /(^|; )script-src 'self'(;|$)/);
    assert.match(policy ?? "", /(^|; )object-src 'none'(;|$)/);
    assert.match(policy ?? "", /(^|; )base-uri 'none'(;|$)/);
    await waitFor("the policy to refuse the script and the handler", () => session.execute("return window.__violations.length >= 2"));
    assert.equal(await session.execute("return window.__inlineRan ?? null"), null);
    // The page itself still works under the policy: the frame answers navigation.
    await session.execute(`history.pushState(null, "", "/settings"); dispatchEvent(new PopStateEvent("popstate"));`);
    await waitFor("the settings page", () => session.execute("return document.querySelector('.settings-card') !== null"), { timeout: 30000 });
  });
});

