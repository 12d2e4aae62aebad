// Starts the stand-in backend as a child process in test mode on a free port.
import { spawn, type ChildProcess } from "node:child_process";
import { join } from "node:path";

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
