/** Chromium switches every benchmark starts its browser with: no background traffic or updates to blur the figures. */
export const QUIET_BROWSER_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
