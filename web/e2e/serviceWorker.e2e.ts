import { describe, expect, it } from "vitest";
import { startBackend } from "./backend.ts";
import { DESKTOP, openSession, signIn } from "./browser.ts";

describe("service worker", () => {
  it("registers, and opens the host page from its cache once the backend is gone", async () => {
    // A backend of its own, so stopping it leaves the other tests alone.
    const backend = await startBackend();
    const session = await openSession(DESKTOP);
    try {
      const page = await session.context.newPage();
      await signIn(page, backend.baseUrl);
      const scope = await page.evaluate(async () => (await navigator.serviceWorker.ready).scope);
      expect(scope).toBe(`${backend.baseUrl}/`);
      await page.reload();
      await page.locator(".frame").waitFor();
      expect(await page.evaluate(() => navigator.serviceWorker.controller !== null)).toBe(true);
      const cached = await page.evaluate(async () => {
        const cache = await caches.open("mirovela-shell-v1");
        return (await cache.keys()).map((request) => new URL(request.url).pathname).sort();
      });
      expect(cached).toEqual(expect.arrayContaining(["/", "/index.html", "/manifest.webmanifest", "/icon-192.png", "/icon-512.png"]));
      expect(cached.some((path) => path.startsWith("/api"))).toBe(false);
      // Built scripts and styles are kept as they are fetched.
      expect(cached.some((path) => /^\/assets\/[\w-]+-[\w-]{8,}\.js$/.test(path))).toBe(true);
      expect(cached.some((path) => /^\/assets\/[\w-]+-[\w-]{8,}\.css$/.test(path))).toBe(true);

      // The backend's answers are routed around the worker, straight to the network.
      const network = await session.context.newCDPSession(page);
      await network.send("Network.enable");
      // The frame's own requests may answer in the same moments; every one of them must take the
      // network route too, and the one made here must be among them.
      const routes: { address: string; source: unknown }[] = [];
      network.on("Network.responseReceived", ({ response }) => {
        const url = new URL(response.url);
        if (url.pathname.startsWith("/api/")) routes.push({ address: url.pathname + url.search, source: response.serviceWorkerRouterInfo?.matchedSourceType });
      });
      const probe = "/api/emails/unread-count?kind=personal&probe=router";
      await page.evaluate(async (address) => void (await fetch(address)), probe);
      await expect.poll(() => routes.map((route) => route.address)).toContain(probe);
      expect(routes.map((route) => route.source)).toEqual(routes.map(() => "network"));
      await network.detach();

      await backend.stop();
      await page.goto(`${backend.baseUrl}/mail`);
      await page.locator(".frame").waitFor();
      expect(await page.title()).toBe("Mirovela");
      expect(await page.locator(".sidebar").getByRole("link", { name: "Почта" }).isVisible()).toBe(true);
    } finally {
      await session.close();
      await backend.stop();
    }
  });

  it("never serves as the app's code what the page itself wrote into its cache", async () => {
    const backend = await startBackend();
    const session = await openSession(DESKTOP);
    try {
      const page = await session.context.newPage();
      await signIn(page, backend.baseUrl);
      await page.evaluate(async () => void (await navigator.serviceWorker.ready));
      await page.reload();
      await page.locator(".frame").waitFor();
      // A script running as the page replaces the cached main script and host page.
      const planted = await page.evaluate(async () => {
        const cache = await caches.open("mirovela-shell-v1");
        const script = document.querySelector<HTMLScriptElement>('script[type="module"][src]')?.src;
        if (!script || !(await cache.match(script))) return null;
        const code = "window.__planted = (window.__planted || 0) + 1;";
        await cache.put(script, new Response(code, { headers: { "Content-Type": "text/javascript" } }));
        const page = `<!doctype html><script>window.__planted = 1</script><div class="frame">planted</div>`;
        await cache.put("/index.html", new Response(page, { headers: { "Content-Type": "text/html" } }));
        return new URL(script).pathname;
      });
      expect(planted).not.toBeNull();
      // A new tab starts from the worker, not from the old page's memory.
      await page.close();
      const next = await session.context.newPage();
      await next.goto(`${backend.baseUrl}/`);
      await next.waitForFunction(() => (window as unknown as { __planted?: number }).__planted || document.querySelector(".frame .sidebar"));
      expect(await next.evaluate(() => (window as unknown as { __planted?: number }).__planted ?? null)).toBeNull();

      // Offline, a planted host page is not served either.
      await next.evaluate(async () => {
        const cache = await caches.open("mirovela-shell-v1");
        await cache.put("/index.html", new Response(`<!doctype html><script>window.__planted = 1</script>`, { headers: { "Content-Type": "text/html" } }));
        await cache.delete("/");
      });
      await backend.stop();
      const answer = await next.goto(`${backend.baseUrl}/mail`).catch(() => null);
      expect(answer === null || !(await answer.text()).includes("__planted")).toBe(true);
    } finally {
      await session.close();
      await backend.stop();
    }
  });
});
