import { defineConfig } from "vitest/config";

// Browser tests: the built interface served by the stand-in backend, driven in
// Debian's Chromium through playwright-core.
export default defineConfig({
  test: {
    root: import.meta.dirname,
    include: ["**/*.e2e.ts"],
    environment: "node",
    globalSetup: ["./globalSetup.ts"],
    testTimeout: 60_000,
    // A poll waits for its condition as long as a page element wait does; a loaded two-core
    // machine can take longer than the default second to get there.
    expect: { poll: { timeout: 15_000 } },
    hookTimeout: 60_000,
    fileParallelism: false,
    pool: "forks",
    maxWorkers: 1,
  },
});
