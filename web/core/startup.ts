// What happens before anything is drawn, in this order: theme, language,
// service worker, phone resume hooks, desktop class, then reachability (at
// most 4 seconds before the interface is drawn anyway).
import { applyDocumentLanguage, languageReady } from "./i18n/language.ts";
import { applyTheme, followSystemTheme } from "./frame/theme.ts";
import { ensureReachable, reconnectOnResume } from "./reach/index.ts";
import { hasPhoneAgent, isDesktopShell, isInsideShell, listenShell } from "./shell/bridge.ts";

export const REACHABILITY_WAIT_MS = 4_000;
export const RESUME_CHECK_INTERVAL_MS = 45_000;

function registerServiceWorker(): void {
  if (isInsideShell() || !("serviceWorker" in navigator)) return;
  const register = () => void navigator.serviceWorker.register("/sw.js").catch(() => {});
  if (document.readyState === "complete") register();
  else window.addEventListener("load", register, { once: true });
}

function watchPhoneResume(): void {
  if (!isInsideShell() || !hasPhoneAgent()) return;
  const check = () => {
    if (document.visibilityState === "visible") void reconnectOnResume();
  };
  window.addEventListener("focus", check);
  window.addEventListener("online", check);
  document.addEventListener("visibilitychange", check);
  window.setInterval(check, RESUME_CHECK_INTERVAL_MS);
  listenShell("app-resumed", check);
}

export async function startUp(): Promise<void> {
  applyTheme();
  followSystemTheme();
  applyDocumentLanguage();
  // The English table, when needed, loads while reachability is checked.
  const language = languageReady().catch(() => {});
  registerServiceWorker();
  watchPhoneResume();
  if (isDesktopShell()) document.documentElement.classList.add("is-desktop");
  await Promise.race([
    ensureReachable().catch(() => {}),
    new Promise<void>((resolve) => window.setTimeout(resolve, REACHABILITY_WAIT_MS)),
  ]);
  await language;
}
