// The one typed client of the desktop shell's bridge. Inside the shell the page
// finds `window.__MIROVELA__` defined before any of its scripts run; everything
// that talks to the shell goes through this module.

export interface ShellEvent {
  payload: unknown;
}

export interface ShellBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(name: string, callback: (event: ShellEvent) => void): () => void;
}

declare global {
  interface Window {
    __MIROVELA__?: ShellBridge;
  }
}

const PHONE_AGENT = /iPhone|iPad|Android/i;
/** The frame's desktop test also counts iPod as a phone. */
const PHONE_AGENT_WITH_IPOD = /iPhone|iPad|iPod|Android/i;

function bridge(): ShellBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__MIROVELA__;
}

export function isInsideShell(): boolean {
  return bridge() !== undefined;
}

export function isPhoneShell(): boolean {
  return isInsideShell() && PHONE_AGENT.test(navigator.userAgent);
}

/** Inside the shell on a computer: the title bar and `is-desktop` apply. */
export function isDesktopShell(): boolean {
  return isInsideShell() && !PHONE_AGENT_WITH_IPOD.test(navigator.userAgent);
}

/** A phone user agent, whether or not inside the shell. */
export function hasPhoneAgent(): boolean {
  return PHONE_AGENT_WITH_IPOD.test(navigator.userAgent);
}

class ShellUnavailableError extends Error {
  constructor() {
    super("Команда доступна только в приложении");
    this.name = "ShellUnavailableError";
  }
}

/**
 * Calls a shell command. The shell rejects with its error text as a plain
 * string; this turns it into an Error carrying that text as its message.
 */
export async function invokeShell<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T> {
  const shell = bridge();
  if (!shell) throw new ShellUnavailableError();
  try {
    return (await shell.invoke(name, args)) as T;
  } catch (failure) {
    if (failure instanceof Error) throw failure;
    throw new Error(typeof failure === "string" ? failure : JSON.stringify(failure), { cause: failure });
  }
}

/** Subscribes to a shell event; outside the shell it does nothing. */
export function listenShell(name: string, callback: (payload: unknown) => void): () => void {
  const shell = bridge();
  if (!shell) return () => {};
  return shell.listen(name, (event) => callback(event?.payload));
}
