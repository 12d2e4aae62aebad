import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ANDROID_AGENT, installFakeBridge } from "../test/fakeBridge.ts";

const reach = vi.hoisted(() => ({ ensureReachable: vi.fn(), reconnectOnResume: vi.fn(), recoverReachability: vi.fn() }));
vi.mock("./reach/index.ts", () => reach);

import { REACHABILITY_WAIT_MS, RESUME_CHECK_INTERVAL_MS, startUp } from "./startup.ts";

beforeEach(() => {
  vi.useFakeTimers();
  reach.ensureReachable.mockReset();
  reach.reconnectOnResume.mockReset();
});
afterEach(() => {
  vi.useRealTimers();
  delete window.__MIROVELA__;
});

async function settled(promise: Promise<void>): Promise<boolean> {
  let done = false;
  void promise.then(() => (done = true));
  await vi.advanceTimersByTimeAsync(0);
  return done;
}

describe("start-up", () => {
  it("applies the theme and language, then draws once reachability settles", async () => {
    localStorage.setItem("kestrova_theme", "light");
    localStorage.setItem("kestrova_lang", "en");
    reach.ensureReachable.mockResolvedValue(undefined);
    expect(await settled(startUp())).toBe(true);
    expect(document.documentElement.dataset.theme).toBe("light");
    expect(document.documentElement.lang).toBe("en");
  });

  it("outside the shell draws without checking reachability", async () => {
    expect(await settled(startUp())).toBe(true);
    expect(reach.ensureReachable).not.toHaveBeenCalled();
  });

  it("draws after 4 seconds when reachability takes longer", async () => {
    reach.ensureReachable.mockReturnValue(new Promise(() => {}));
    window.__MIROVELA__ = { invoke: async () => null, listen: () => () => {} };
    const started = startUp();
    expect(await settled(started)).toBe(false);
    await vi.advanceTimersByTimeAsync(REACHABILITY_WAIT_MS - 1);
    expect(await settled(started)).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await settled(started)).toBe(true);
  });

  it.each([
    ["a computer", "Mozilla/5.0 (X11; Linux x86_64)", true],
    ["an iPod", "Mozilla/5.0 (iPod touch; CPU iPhone OS 15_0)", false],
    ["an Android phone", "Mozilla/5.0 (Linux; Android 14)", false],
  ])("inside the shell on %s sets is-desktop: %s", async (_name, agent, desktop) => {
    reach.ensureReachable.mockResolvedValue(undefined);
    window.__MIROVELA__ = { invoke: async () => null, listen: () => () => {} };
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue(agent);
    await settled(startUp());
    expect(document.documentElement.classList.contains("is-desktop")).toBe(desktop);
  });

  it("registers the service worker only outside the shell", async () => {
    reach.ensureReachable.mockResolvedValue(undefined);
    const register = vi.fn(async () => ({}));
    Object.defineProperty(navigator, "serviceWorker", { value: { register }, configurable: true });
    await settled(startUp());
    expect(register).toHaveBeenCalledWith("/sw.js");
    register.mockClear();
    window.__MIROVELA__ = { invoke: async () => null, listen: () => () => {} };
    await settled(startUp());
    expect(register).not.toHaveBeenCalled();
  });

  describe("on a phone inside the shell, the link is checked on resume", () => {
    let visibility: DocumentVisibilityState;
    let emit: (name: string, payload: unknown) => void;
    beforeEach(async () => {
      visibility = "visible";
      vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
      reach.ensureReachable.mockResolvedValue(undefined);
      emit = installFakeBridge({}, ANDROID_AGENT).emit;
      await settled(startUp());
      reach.reconnectOnResume.mockClear();
    });

    it.each<[string, () => void | Promise<void>]>([
      ["window focus", () => void window.dispatchEvent(new Event("focus"))],
      ["the browser's online event", () => void window.dispatchEvent(new Event("online"))],
      ["the page becoming visible", () => void document.dispatchEvent(new Event("visibilitychange"))],
      ["every 45 seconds", () => vi.advanceTimersByTimeAsync(RESUME_CHECK_INTERVAL_MS)],
      ["the shell's app-resumed", () => emit("app-resumed", null)],
    ])("on %s, only while the page is visible", async (_name, trigger) => {
      expect(RESUME_CHECK_INTERVAL_MS).toBe(45_000);
      await trigger();
      expect(reach.reconnectOnResume).toHaveBeenCalled();
      reach.reconnectOnResume.mockClear();
      visibility = "hidden";
      await trigger();
      expect(reach.reconnectOnResume).not.toHaveBeenCalled();
    });
  });
});
