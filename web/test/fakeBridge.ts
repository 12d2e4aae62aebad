// A stand-in for the desktop or phone shell's bridge: commands answered by a
// table of handlers, every call recorded, events sent by the test.
import { vi } from "vitest";
import type { ShellEvent } from "../core/shell/bridge.ts";

// Handlers name the arguments they read; the bridge hands them over unchecked.
export type CommandHandler = (args: never) => unknown;

export const IPHONE_AGENT = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148";
export const ANDROID_AGENT = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36";

export interface FakeBridge {
  calls: { name: string; args: Record<string, unknown> | undefined }[];
  handlers: Map<string, CommandHandler>;
  emit(name: string, payload: unknown): void;
  listenerCount(name: string): number;
  callsOf(name: string): (Record<string, unknown> | undefined)[];
}

/** Installs the bridge; `userAgent` makes it a phone shell. Removed by `removeFakeBridge`. */
export function installFakeBridge(handlers: Record<string, CommandHandler> = {}, userAgent?: string): FakeBridge {
  const listeners = new Map<string, Set<(event: ShellEvent) => void>>();
  const fake: FakeBridge = {
    calls: [],
    handlers: new Map(Object.entries(handlers)),
    emit(name, payload) {
      for (const listener of listeners.get(name) ?? []) listener({ payload });
    },
    listenerCount: (name) => listeners.get(name)?.size ?? 0,
    callsOf: (name) => fake.calls.filter((call) => call.name === name).map((call) => call.args),
  };
  window.__MIROVELA__ = {
    async invoke(name, args) {
      fake.calls.push({ name, args });
      const handler = fake.handlers.get(name);
      if (!handler) throw `unknown command ${name}`;
      return handler(args as never);
    },
    listen(name, callback) {
      const set = listeners.get(name) ?? new Set();
      set.add(callback);
      listeners.set(name, set);
      return () => set.delete(callback);
    },
  };
  if (userAgent) vi.spyOn(navigator, "userAgent", "get").mockReturnValue(userAgent);
  return fake;
}

export function removeFakeBridge(): void {
  delete window.__MIROVELA__;
}
