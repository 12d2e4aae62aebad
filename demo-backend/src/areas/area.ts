// What an area of the stand-in backend (mail, work screens, chat, settings, ...)
// gets to register its endpoints and keep its own sample data.
import type { IncomingMessage, ServerResponse } from "node:http";
import type { DemoStore } from "../store.ts";

export interface RouteContext {
  request: IncomingMessage;
  /** Set when a handler wants to write the answer itself (files, event streams). */
  response: ServerResponse;
  url: URL;
  params: string[];
  /** The JSON body (undefined when empty); refuses malformed bodies and those over the limit (1 MB unless given). */
  body: (limit?: number) => Promise<unknown>;
}

export type Handler = (context: RouteContext) => Promise<unknown> | unknown;

/** Returned by a handler: answer 204 with no body. */
export const NO_CONTENT = Symbol("no content");
/** Returned by a handler that has written the whole answer to `response` itself. */
export const ANSWERED = Symbol("answered");

export interface AreaContext {
  /** Registers an endpoint; `pattern` is matched against the path only. */
  on: (method: string, pattern: RegExp, handler: Handler) => void;
  /** Registers an endpoint under /api/__test/ (only in test mode). */
  onTest: (method: string, pattern: RegExp, handler: Handler) => void;
  /** Called on POST /api/__test/reset so every area starts over. */
  onReset: (reset: () => void) => void;
  store: DemoStore;
  clock: () => number;
  testMode: boolean;
}

/** An area registers its routes once, when the server is created. */
export type Area = (context: AreaContext) => void;
