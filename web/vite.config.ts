/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { pureRouterParts } from "./tools/pureRouterParts.ts";
import { serviceWorkerFiles } from "./tools/serviceWorkerFiles.ts";
import { contentPolicy } from "./tools/contentPolicy.ts";

// The dev server answers /api through the stand-in backend so that the page and
// the service share one origin, as they do when the backend serves the build.
const backend = process.env.MIROVELA_DEV_BACKEND ?? "http://127.0.0.1:8000";

// The router's package names only its development build (warnings, checks and
// their texts, about 40 % larger); built files use its production build beside it,
// which exports the same names.
const routerProduction = fileURLToPath(import.meta.resolve("react-router")).replace(/([\\/])development([\\/])/, "$1production$2");

// Pages are written against React's interface and drawn by Preact's, a tenth of
// React DOM's size: the first script is what a phone waits for before anything shows.
const reactOnPreact = [
  { find: /^react\/jsx-runtime$/, replacement: "preact/compat/jsx-runtime" },
  { find: /^react\/jsx-dev-runtime$/, replacement: "preact/compat/jsx-dev-runtime" },
  { find: /^react-dom\/client$/, replacement: "preact/compat/client" },
  { find: /^react-dom\/test-utils$/, replacement: "preact/test-utils" },
  { find: /^react-dom$/, replacement: "preact/compat" },
  { find: /^react$/, replacement: "preact/compat" },
];

function esmBuild(name: string, file: string): string {
  const packageJson = fileURLToPath(import.meta.resolve(`${name}/package.json`));
  return packageJson.replace(/package\.json$/, file);
}

export default defineConfig(({ command, mode }) => ({
  root: import.meta.dirname,
  plugins: [react(), pureRouterParts(), contentPolicy(), serviceWorkerFiles()],
  resolve: {
    alias: [...(command === "build" ? [{ find: /^react-router$/, replacement: routerProduction }] : []), ...reactOnPreact],
  },
  server: {
    host: "127.0.0.1",
    port: 5173,
    proxy: { "/api": { target: backend, changeOrigin: false } },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    // Module preloading is only a head start: an engine without it loads the
    // same files when they are imported, so the first script carries no polyfill.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      // The router looks for React's useOptimistic and falls back to its own when the renderer has none.
      onLog(level, log, handler) {
        if (log.code === "IMPORT_IS_UNDEFINED" && log.message.includes("useOptimistic")) return;
        handler(level, log);
      },
      // Imported constants are written where they are used, so a shared name
      // (core/names.ts) that only a page needs stays out of the first script.
      optimization: { inlineConst: { mode: "all", pass: 1 } },
      // The browser tests build one extra page, the harness of shared components (e2e/harness.tsx).
      ...(mode === "e2e" ? { input: { main: "index.html", harness: "e2e/harness.html" } } : {}),
    },
    ...(mode === "e2e" ? { outDir: "dist-e2e" } : {}),
  },
  test: {
    environment: "jsdom",
    include: ["core/**/*.test.{ts,tsx}", "pages/**/*.test.{ts,tsx}", "tools/**/*.test.ts"],
    setupFiles: ["./test/setup.ts"],
    restoreMocks: true,
    // The testing library is compiled with the pages so that it draws through the same renderer.
    // Node's conditions pick these packages' CommonJS builds, whose require("react") no alias reaches.
    alias: [
      { find: /^@testing-library\/react$/, replacement: esmBuild("@testing-library/react", "dist/@testing-library/react.esm.js") },
      { find: /^react-router$/, replacement: esmBuild("react-router", "dist/development/index.mjs") },
      { find: /^lucide-react$/, replacement: esmBuild("lucide-react", "dist/esm/lucide-react.mjs") },
    ],
    server: { deps: { inline: [/@testing-library\/react/, /react-router/, /react-markdown/, /lucide-react/, /hast-util-to-jsx-runtime/] } },
    pool: "threads",
    maxWorkers: 2,
    // CI machines have two cores shared with the shell's build; a slow frame is not a failure.
    testTimeout: 60000,
  },
}));
