// Makes the backend service reachable: directly, or through the shell's relay
// to a peer of the private network; on phones also repairs the link after the
// app comes back or a request fails. These routines never fail: every failure
// ends in doing nothing, finding nothing or false.
import { readAccessKey } from "../api/accessKey.ts";
import { apiBase, isLoopbackAddress, saveServerAddress, setRelayAddress, storedServerAddress } from "../api/address.ts";
import { invokeShell, isInsideShell, isPhoneShell } from "../shell/bridge.ts";
import { NETWORK_RESTORED_EVENT, OFFLINE_EVENT } from "../names.ts";

const RELAY_PORT = 8019;
const DEFAULT_SERVER_PORT = 8000;
const PROBE_TIME_LIMIT_MS = 5_000;
const ATTEMPT_SPACING_MS = 1_000;
const RESUME_CHECK_SPACING_MS = 5_000;

/** One join's result as the shell answers `accept_enrollment`. */
export interface Outcome {
  title?: string;
  host?: string;
  next_step?: string;
  server_url?: string | null;
  server_host?: string | null;
  token?: string | null;
}

let recoveryInFlight: Promise<boolean> | null = null;
let resumeCheckInFlight: Promise<void> | null = null;
let lastResumeCheck = 0;
let offlineSeen = false;

if (typeof window !== "undefined") {
  window.addEventListener(OFFLINE_EVENT, (event) => {
    if ((event as CustomEvent<{ offline?: boolean } | undefined>).detail?.offline === true) offlineSeen = true;
  });
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function isRelayAddress(address: string): boolean {
  return isLoopbackAddress(address) && address.endsWith(`:${RELAY_PORT}`);
}

/** Asks the service's health directly (no access key); true for a 2xx answer within 5 s. */
export async function probeHealth(base: string): Promise<boolean> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), PROBE_TIME_LIMIT_MS);
  try {
    const answer = await fetch(`${base}/api/health?probe=${Date.now()}`, { cache: "no-store", signal: controller.signal });
    return answer.ok;
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

/** The private-network address of a peer named `host`, or null. A phone keeps asking while its link comes up. */
export async function findPeerAddress(host: string): Promise<string | null> {
  const attempts = isPhoneShell() ? 30 : 1;
  for (let attempt = 0; attempt < attempts; attempt += 1) {
    if (attempt > 0) await pause(ATTEMPT_SPACING_MS);
    try {
      const address = await invokeShell<unknown>("peer_address", { host });
      if (typeof address === "string" && address !== "") return address;
    } catch {
      // The next attempt may find it.
    }
  }
  return null;
}

async function probeRelay(address: string): Promise<boolean> {
  const attempts = isPhoneShell() ? 4 : 1;
  for (let attempt = 0; attempt < attempts; attempt += 1) {
    if (attempt > 0) await pause(ATTEMPT_SPACING_MS);
    if (await probeHealth(address)) return true;
  }
  return false;
}

async function askSavedServer(): Promise<string | null> {
  try {
    const saved = await invokeShell<unknown>("saved_server");
    return typeof saved === "string" && saved !== "" ? saved : null;
  } catch {
    return null;
  }
}

/** The first peer whose port 8000 answers through the relay, as its server address. */
export async function discoverServer(): Promise<string | null> {
  try {
    const peers = await invokeShell<unknown>("peers");
    if (!Array.isArray(peers)) return null;
    // Each peer is a pair: its name, then its address.
    for (const entry of peers) {
      if (!Array.isArray(entry)) continue;
      const [name, address] = entry.map((part) => (typeof part === "string" ? part : ""));
      if (!address) continue;
      const relay = await invokeShell<unknown>("bridge_to", { host: address, port: DEFAULT_SERVER_PORT });
      if (typeof relay !== "string") continue;
      if (await probeHealth(relay)) {
        return `http://${name || address}:${DEFAULT_SERVER_PORT}`;
      }
    }
  } catch {
    // Nothing found.
  }
  return null;
}

function announceNetworkRestored(): void {
  offlineSeen = false;
  window.dispatchEvent(new Event(NETWORK_RESTORED_EVENT));
}

export function serverUrlFromOutcome(outcome: Outcome): string | null {
  let url = "";
  if (outcome.server_url) url = outcome.server_url;
  else if (outcome.server_host) url = `http://${outcome.server_host}`;
  if (url === "") return null;
  return /:\d+$/.test(url) ? url : `${url}:${DEFAULT_SERVER_PORT}`;
}

function hostAndPort(address: string): { host: string; port: number } {
  const bare = address.replace(/^https?:\/\//i, "");
  const match = /:(\d+)$/.exec(bare);
  return match ? { host: bare.slice(0, match.index), port: Number(match[1]) } : { host: bare, port: DEFAULT_SERVER_PORT };
}

export async function ensureReachable(): Promise<void> {
  if (!isInsideShell()) return;
  try {
    let address = storedServerAddress();
    if (isRelayAddress(address)) {
      const found = (await askSavedServer()) ?? (await discoverServer());
      if (!found) return;
      saveServerAddress(found);
      address = storedServerAddress();
    }
    if (isLoopbackAddress(address) || (await probeHealth(address))) return;
    const { host, port } = hostAndPort(address);
    const peer = await findPeerAddress(host);
    if (!peer) return;
    const relay = await invokeShell<unknown>("bridge_to", { host: peer, port });
    if (typeof relay === "string" && relay !== "" && (await probeRelay(relay))) setRelayAddress(relay);
  } catch {
    // The request layer shows its connection message when nothing answers.
  }
}

export function recoverReachability(): Promise<boolean> {
  if (!isPhoneShell()) return Promise.resolve(false);
  if (recoveryInFlight) return recoveryInFlight;
  recoveryInFlight = (async () => {
    try {
      setRelayAddress(null);
      await invokeShell("restart_private_network");
      await ensureReachable();
      const reachable = await probeHealth(apiBase());
      if (reachable) announceNetworkRestored();
      return reachable;
    } catch {
      return false;
    } finally {
      recoveryInFlight = null;
    }
  })();
  return recoveryInFlight;
}

/** On a phone coming back to the foreground: checks the link, at most once per 5 s. */
export function reconnectOnResume(): Promise<void> {
  if (!isPhoneShell() || !readAccessKey()) return Promise.resolve();
  if (resumeCheckInFlight) return resumeCheckInFlight;
  if (Date.now() - lastResumeCheck < RESUME_CHECK_SPACING_MS) return Promise.resolve();
  lastResumeCheck = Date.now();
  resumeCheckInFlight = (async () => {
    try {
      if (await probeHealth(apiBase())) {
        if (offlineSeen) announceNetworkRestored();
        return;
      }
      await recoverReachability();
    } catch {
      // Never fails.
    } finally {
      resumeCheckInFlight = null;
    }
  })();
  return resumeCheckInFlight;
}

/** Forgets the module's state; for tests. */
export function resetReachabilityState(): void {
  recoveryInFlight = null;
  resumeCheckInFlight = null;
  lastResumeCheck = 0;
  offlineSeen = false;
}
