// For the stand-in's own tests: a server listening on a free loopback port, and
// a client that signs every request with the server's access key.
import type { Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, expect } from "vitest";
import { createDemoServer, type DemoServerOptions } from "./server.ts";

async function listenOnFreePort(server: Server): Promise<{ base: string; close: () => Promise<void> }> {
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", () => resolve()));
  const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  const close = () =>
    new Promise<void>((done) => {
      server.close(() => done());
      server.closeAllConnections();
    });
  return { base, close };
}

export interface SignedClient {
  /** The server's address, once it listens. */
  base(): string;
  /** The raw answer; a string body is sent as JSON. */
  call(path: string, init?: RequestInit): Promise<Response>;
  /** The parsed body of an answer that must succeed. */
  json<T>(path: string, init?: RequestInit): Promise<T>;
}

/** Starts a stand-in for the file's tests (stopped after them) and returns a client signed with its key. */
export function serveForTests(options: DemoServerOptions): SignedClient {
  let base = "";
  let close: () => Promise<void> = async () => {};
  beforeAll(async () => {
    ({ base, close } = await listenOnFreePort(createDemoServer(options).server));
  });
  afterAll(() => close());

  const call = (path: string, init: RequestInit = {}) => {
    const headers = new Headers(init.headers);
    headers.set("Authorization", `Bearer ${options.accessKey}`);
    if (typeof init.body === "string") headers.set("Content-Type", "application/json");
    return fetch(base + path, { ...init, headers });
  };
  const json = async <T>(path: string, init: RequestInit = {}): Promise<T> => {
    const answer = await call(path, init);
    expect(answer.ok, `${path}: ${answer.status} ${await answer.clone().text()}`).toBe(true);
    return (await answer.json()) as T;
  };
  return { base: () => base, call, json };
}
