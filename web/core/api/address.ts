// Where requests go: the relay address (in memory, set by the reachability
// routines), else the saved server address (local storage "kestrova_api"),
// else the default for the environment.
import { isInsideShell, isPhoneShell } from "../shell/bridge.ts";
import { SERVER_ADDRESS_KEY } from "../names.ts";

const DESKTOP_DEFAULT_ADDRESS = "http://127.0.0.1:8000";

let relayAddress = "";

function stripTrailingSlashes(text: string): string {
  return text.replace(/\/+$/, "");
}

function readSaved(): string | null {
  try {
    return localStorage.getItem(SERVER_ADDRESS_KEY);
  } catch {
    return null;
  }
}

function defaultServerAddress(): string {
  if (isPhoneShell()) return "";
  if (isInsideShell()) return DESKTOP_DEFAULT_ADDRESS;
  if (location.protocol.startsWith("http")) return "";
  return DESKTOP_DEFAULT_ADDRESS;
}

export function storedServerAddress(): string {
  const address = stripTrailingSlashes(readSaved() ?? defaultServerAddress());
  return address.replace(/^(https?:\/\/)localhost(?=[:/]|$)/i, "$1127.0.0.1");
}

/** Read anew for every request. */
export function apiBase(): string {
  return relayAddress || storedServerAddress();
}

export function saveServerAddress(text: string): void {
  const address = stripTrailingSlashes(text.trim());
  try {
    if (address === "") localStorage.removeItem(SERVER_ADDRESS_KEY);
    else localStorage.setItem(SERVER_ADDRESS_KEY, address);
  } catch {
    // Without storage the address cannot outlive the page; nothing else to do.
  }
}

export function hasSavedServerAddress(): boolean {
  return Boolean(readSaved());
}

export function isLoopbackAddress(text: string): boolean {
  return /^(https?:\/\/)?(localhost|127\.0\.0\.1|\[::1\])(?=[:/]|$)/i.test(text.trim());
}

export function setRelayAddress(address: string | null | undefined): void {
  relayAddress = address ? stripTrailingSlashes(address) : "";
}

export function currentRelayAddress(): string {
  return relayAddress;
}
