// The stand-in backend of the browser tests: started as a child process in test
// mode on a free port, and spoken to the way every test file does (requests
// signed with its key, and its test doors).
import { spawn, type ChildProcess } from "node:child_process";
import { join } from "node:path";
import type { LetterSummary } from "../core/api/types.ts";

export const REPO_ROOT = join(import.meta.dirname, "..", "..");
export const DIST_DIR = join(REPO_ROOT, "web", "dist-e2e");
export const DEMO_KEY = "demo-key";
/** Within the tests' own 60-second limit, so a hung start is reported with its output. */
const START_DEADLINE_MS = 55_000;

export interface RunningBackend {
  baseUrl: string;
  stop(): Promise<void>;
}

/** `compress: false` makes it send every answer uncompressed, as some backends do. */
export function startBackend(staticDir: string = DIST_DIR, { compress = true }: { compress?: boolean } = {}): Promise<RunningBackend> {
  const child: ChildProcess = spawn(process.execPath, ["--import", "tsx", join(REPO_ROOT, "demo-backend", "src", "main.ts")], {
    cwd: REPO_ROOT,
    env: {
      ...process.env,
      MIROVELA_DEMO_PORT: "0",
      MIROVELA_DEMO_HOST: "127.0.0.1",
      MIROVELA_DEMO_TEST: "1",
      MIROVELA_DEMO_KEY: DEMO_KEY,
      MIROVELA_DEMO_STATIC: staticDir,
      MIROVELA_DEMO_COMPRESS: compress ? "1" : "0",
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  const exited = new Promise<void>((resolve) => child.once("exit", () => resolve()));
  // It is ready when it says where it listens, and failed when it exits first. The deadline only
  // catches one that hangs: a loaded machine can take many seconds just to load the TypeScript.
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`the stand-in backend did not start:\n${output}`));
    }, START_DEADLINE_MS);
    const onData = (chunk: Buffer) => {
      output += chunk.toString();
      const match = /listening on (http:\/\/[^\s]+)/.exec(output);
      if (!match) return;
      clearTimeout(timer);
      child.stdout?.off("data", onData);
      child.stdout?.resume();
      resolve({
        baseUrl: match[1],
        async stop() {
          if (child.exitCode === null) child.kill("SIGTERM");
          const forced = setTimeout(() => child.kill("SIGKILL"), 5_000);
          await exited;
          clearTimeout(forced);
        },
      });
    };
    child.stdout?.on("data", onData);
    child.stderr?.on("data", (chunk: Buffer) => (output += chunk.toString()));
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`the stand-in backend exited with ${code}:\n${output}`));
    });
  });
}

/** A request signed with the key; a string body goes as JSON. An error status throws, naming the path. */
export async function backendRequest(baseUrl: string, path: string, init: RequestInit = {}): Promise<Response> {
  const headers = new Headers(init.headers);
  headers.set("Authorization", `Bearer ${DEMO_KEY}`);
  if (typeof init.body === "string") headers.set("Content-Type", "application/json");
  const answer = await fetch(baseUrl + path, { ...init, headers });
  if (!answer.ok) throw new Error(`${path}: ${answer.status}`);
  return answer;
}

/** The same, read as JSON; an answer without content gives `undefined`. */
export async function backendCall<T>(baseUrl: string, path: string, init: RequestInit = {}): Promise<T> {
  const answer = await backendRequest(baseUrl, path, init);
  return (answer.status === 204 ? undefined : await answer.json()) as T;
}

const post = (body: unknown): RequestInit => ({ method: "POST", body: JSON.stringify(body) });

/** Back to the seeded data, reachable, with empty records. */
export async function resetBackend(baseUrl: string): Promise<void> {
  await backendRequest(baseUrl, "/api/__test/reset", { method: "POST" });
}

/** While unreachable, every other request loses its connection, as with a server out of reach. */
export async function setReachable(baseUrl: string, reachable: boolean): Promise<void> {
  await backendCall(baseUrl, "/api/__test/state", post({ offline: !reachable }));
}

/** Every request other than a read since the reset, as "METHOD /path". */
export const changesReceived = (baseUrl: string) => backendCall<string[]>(baseUrl, "/api/__test/changes");

/** The paths asked for under /remote, which stands for other people's servers. */
export const remoteRequests = (baseUrl: string) => backendCall<string[]>(baseUrl, "/api/__test/remote-requests");

/** A new inbound letter, with the given fields laid over the defaults. */
export const deliverLetter = (baseUrl: string, fields: Record<string, unknown>) => backendCall<LetterSummary>(baseUrl, "/api/__test/letters", post(fields));

/** How the chat's next answers come: their text, the pause between pieces. */
export async function chatBehaviour(baseUrl: string, behaviour: { piece_ms?: number; answer?: string }): Promise<void> {
  await backendCall(baseUrl, "/api/__test/chat", post(behaviour));
}

/** How sending mail behaves from now on (failures, delays). */
export async function composeBehaviour(baseUrl: string, behaviour: Record<string, unknown>): Promise<void> {
  await backendCall(baseUrl, "/api/__test/compose", post(behaviour));
}

/** One letter as the stand-in received it. */
export interface SentRecord {
  kind: "compose" | "reply" | "forward";
  letter_id: string | null;
  fields: { name: string; value: string }[];
  files: { name: string; filename: string; content_type: string | null; size: number; text: string }[];
}

export const sentRecords = (baseUrl: string) => backendCall<SentRecord[]>(baseUrl, "/api/__test/sent");
