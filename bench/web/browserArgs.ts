import { LAUNCH_ARGS } from "../../web/e2e/browser.ts";

/**
 * Chromium switches every benchmark starts its browser with: the browser tests' quiet set (no
 * background traffic or updates to blur the figures); each benchmark chooses headless itself.
 */
export const QUIET_BROWSER_ARGS = LAUNCH_ARGS.filter((arg) => arg !== "--headless");
