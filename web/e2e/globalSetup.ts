import { existsSync } from "node:fs";
import { join } from "node:path";
import type { TestProject } from "vitest/node";
import { DIST_DIR, startBackend, type RunningBackend } from "./backend.ts";

declare module "vitest" {
  export interface ProvidedContext {
    baseUrl: string;
  }
}

let backend: RunningBackend | undefined;

export async function setup(project: TestProject): Promise<void> {
  if (!existsSync(join(DIST_DIR, "index.html"))) {
    throw new Error(`${DIST_DIR} is missing: run "npm run e2e", which builds it first`);
  }
  backend = await startBackend();
  project.provide("baseUrl", backend.baseUrl);
}

export async function teardown(): Promise<void> {
  await backend?.stop();
}
