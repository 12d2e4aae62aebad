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
});
