// The reachability routines with a fake shell bridge, a fake network and fake timers.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, IPHONE_AGENT, removeFakeBridge, type FakeBridge } from "../../test/fakeBridge.ts";
import { apiBase, currentRelayAddress, setRelayAddress } from "../api/address.ts";
import { ACCESS_KEY_STORAGE_KEY, NETWORK_RESTORED_EVENT, SERVER_ADDRESS_KEY } from "../names.ts";
import {
  discoverServer,
  ensureReachable,
  findPeerAddress,
  probeHealth,
  reconnectOnResume,
  recoverReachability,
  resetReachabilityState,
  serverUrlFromOutcome,
} from "./index.ts";

const RELAY = "http://127.0.0.1:8019";
/** Addresses that answer /api/health; everything else has no answer. */
let answering = new Set<string>();
async function healthOfAnswering(url: string): Promise<Response> {
  const base = url.slice(0, url.indexOf("/api/"));
  if (answering.has(base)) return new Response("{}", { status: 200 });
  throw new TypeError("Failed to fetch");
}
const fetchMock = vi.fn(healthOfAnswering);

let bridge: FakeBridge;
function desktopShell(handlers = {}) {
  bridge = installFakeBridge({
    peer_address: () => "",
    peers: () => [],
    saved_server: () => null,
    bridge_to: () => RELAY,
    restart_private_network: () => null,
    ...handlers,
  });
}

beforeEach(() => {
  answering = new Set();
  fetchMock.mockReset();
  fetchMock.mockImplementation(healthOfAnswering);
  vi.stubGlobal("fetch", fetchMock);
  resetReachabilityState();
  setRelayAddress(null);
});

afterEach(() => {
  removeFakeBridge();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("probeHealth", () => {
  it("asks the health path directly, without the access key, uncached", async () => {
    localStorage.setItem(ACCESS_KEY_STORAGE_KEY, "secret");
    answering.add("http://h:8000");
    expect(await probeHealth("http://h:8000")).toBe(true);
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toMatch(/^http:\/\/h:8000\/api\/health\?probe=\d+$/);
    expect(init.cache).toBe("no-store");
    expect(init.headers).toBeUndefined();
  });

  it("gives false for an error status and after 5 seconds without an answer", async () => {
    fetchMock.mockResolvedValueOnce(new Response("", { status: 503 }));
    expect(await probeHealth("http://h:8000")).toBe(false);
    vi.useFakeTimers();
    fetchMock.mockImplementationOnce(
      (_url: string, init?: RequestInit) =>
        new Promise((_resolve, reject) => init?.signal?.addEventListener("abort", () => reject(new DOMException("", "AbortError")))),
    );
    const probe = probeHealth("http://h:8000");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(await probe).toBe(false);
  });
});

describe("ensureReachable on the desktop", () => {
  it("does nothing outside the shell", async () => {
    localStorage.setItem(SERVER_ADDRESS_KEY, "http://macmini:8000");
    await ensureReachable();
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("finds the peer of a saved host that does not answer and aims the relay at it", async () => {
    localStorage.setItem(SERVER_ADDRESS_KEY, "http://macmini:8000");
    desktopShell({ peer_address: ({ host }: { host: string }) => (host === "macmini" ? "100.64.0.7" : "") });
    answering.add(RELAY);
    await ensureReachable();
    expect(bridge.callsOf("peer_address")).toEqual([{ host: "macmini" }]);
    expect(bridge.callsOf("bridge_to")).toEqual([{ host: "100.64.0.7", port: 8000 }]);
    expect(apiBase()).toBe(RELAY);
  });

  it.each(["http://localhost:8000", "http://127.0.0.1:8000"])("asks no peer for an address on this computer (%s)", async (saved) => {
    localStorage.setItem(SERVER_ADDRESS_KEY, saved);
    desktopShell();
    await ensureReachable();
    expect(bridge.calls).toEqual([]);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("leaves a server that answers directly alone", async () => {
    localStorage.setItem(SERVER_ADDRESS_KEY, "http://macmini:8123");
    answering.add("http://macmini:8123");
    desktopShell();
    await ensureReachable();
    expect(bridge.calls).toEqual([]);
  });

  it("does not relay an address the network has no name for, nor one whose relay does not answer", async () => {
    localStorage.setItem(SERVER_ADDRESS_KEY, "http://100.64.0.9:8000");
    desktopShell();
    await ensureReachable();
    expect(bridge.callsOf("bridge_to")).toEqual([]);
    localStorage.setItem(SERVER_ADDRESS_KEY, "http://macmini:8000");
    bridge.handlers.set("peer_address", () => "100.64.0.7");
    await ensureReachable();
    expect(bridge.callsOf("bridge_to")).toHaveLength(1);
    expect(currentRelayAddress()).toBe("");
  });

  it("replaces a saved relay address with the shell's saved server, else with the first peer that answers", async () => {
    localStorage.setItem(SERVER_ADDRESS_KEY, RELAY);
    desktopShell({ saved_server: () => "http://macmini:8000" });
    answering.add("http://macmini:8000");
    await ensureReachable();
    expect(localStorage.getItem(SERVER_ADDRESS_KEY)).toBe("http://macmini:8000");

    localStorage.setItem(SERVER_ADDRESS_KEY, RELAY);
    let aimedAt = "";
    bridge.handlers.set("saved_server", () => null);
    bridge.handlers.set("peers", () => [
      ["laptop.tail.ts.net", "100.64.0.2"],
      ["", "100.64.0.3"],
    ]);
    bridge.handlers.set("bridge_to", ({ host }: { host: string }) => ((aimedAt = host), RELAY));
    fetchMock.mockImplementation(async () => {
      if (aimedAt === "100.64.0.3") return new Response("{}");
      throw new TypeError("Failed to fetch");
    });
    await ensureReachable();
    expect(localStorage.getItem(SERVER_ADDRESS_KEY)).toBe("http://100.64.0.3:8000");
  });

  it("stops when neither the shell nor a peer names the server", async () => {
    localStorage.setItem(SERVER_ADDRESS_KEY, RELAY);
    desktopShell({
      peers: () => {
        throw "нет сети";
      },
    });
    await ensureReachable();
    expect(await discoverServer()).toBeNull();
    expect(localStorage.getItem(SERVER_ADDRESS_KEY)).toBe(RELAY);
  });

  it("never fails, whatever the shell answers", async () => {
    localStorage.setItem(SERVER_ADDRESS_KEY, "http://macmini:8000");
    desktopShell({
      peer_address: () => "100.64.0.7",
      bridge_to: () => {
        throw "занято";
      },
    });
    await expect(ensureReachable()).resolves.toBeUndefined();
  });
});

describe("on a phone", () => {
  beforeEach(() => {
    localStorage.setItem(SERVER_ADDRESS_KEY, "http://macmini:8000");
    localStorage.setItem(ACCESS_KEY_STORAGE_KEY, "key");
  });

  it("asks for the peer up to 30 times a second apart", async () => {
    vi.useFakeTimers();
    bridge = installFakeBridge({ peer_address: () => "" }, IPHONE_AGENT);
    const found = findPeerAddress("macmini");
    await vi.advanceTimersByTimeAsync(29_000);
    expect(await found).toBeNull();
    expect(bridge.callsOf("peer_address")).toHaveLength(30);
  });

  it("recovers once for all callers: relay cleared, network restarted, restored announced", async () => {
    bridge = installFakeBridge({ restart_private_network: () => null, peer_address: () => "" }, IPHONE_AGENT);
    setRelayAddress(RELAY);
    answering.add("http://macmini:8000");
    const restored = vi.fn();
    window.addEventListener(NETWORK_RESTORED_EVENT, restored);
    const [first, second] = [recoverReachability(), recoverReachability()];
    expect(await first).toBe(true);
    expect(await second).toBe(true);
    expect(bridge.callsOf("restart_private_network")).toHaveLength(1);
    expect(currentRelayAddress()).toBe("");
    expect(restored).toHaveBeenCalledTimes(1);
    window.removeEventListener(NETWORK_RESTORED_EVENT, restored);
  });

  it("checks on resume at most every 5 seconds and announces restored only after an offline event", async () => {
    vi.useFakeTimers();
    bridge = installFakeBridge({ restart_private_network: () => null }, IPHONE_AGENT);
    answering.add("http://macmini:8000");
    const restored = vi.fn();
    window.addEventListener(NETWORK_RESTORED_EVENT, restored);
    await reconnectOnResume();
    expect(restored).not.toHaveBeenCalled();
    window.dispatchEvent(new CustomEvent("mirovela:offline", { detail: { offline: true, queued: 0 } }));
    await reconnectOnResume();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(5_000);
    await reconnectOnResume();
    expect(restored).toHaveBeenCalledTimes(1);
    // Not reachable any more: the recovery runs.
    answering.clear();
    await vi.advanceTimersByTimeAsync(5_000);
    const check = reconnectOnResume();
    await vi.advanceTimersByTimeAsync(1);
    expect(bridge.callsOf("restart_private_network")).toHaveLength(1);
    // The recovery looks for the peer for up to 30 seconds; the check ends with it.
    await vi.advanceTimersByTimeAsync(40_000);
    await check;
    window.removeEventListener(NETWORK_RESTORED_EVENT, restored);
  });

  it("does nothing on resume without an access key", async () => {
    localStorage.removeItem(ACCESS_KEY_STORAGE_KEY);
    installFakeBridge({}, IPHONE_AGENT);
    await reconnectOnResume();
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe("on the desktop recovery does nothing", () => {
  it("never restarts the network", async () => {
    localStorage.setItem(ACCESS_KEY_STORAGE_KEY, "key");
    desktopShell();
    expect(await recoverReachability()).toBe(false);
    await reconnectOnResume();
    expect(bridge.callsOf("restart_private_network")).toEqual([]);
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe("serverUrlFromOutcome", () => {
  it.each([
    [{ server_url: "http://macmini.tail.ts.net:8000", server_host: "x" }, "http://macmini.tail.ts.net:8000"],
    [{ server_url: "http://macmini" }, "http://macmini:8000"],
    [{ server_url: "", server_host: "mac-mini" }, "http://mac-mini:8000"],
    [{ server_url: null, server_host: "mac-mini:9000" }, "http://mac-mini:9000"],
    [{ server_url: null, server_host: null }, null],
  ])("%j gives %s", (outcome, expected) => {
    expect(serverUrlFromOutcome(outcome)).toBe(expected);
  });
});
