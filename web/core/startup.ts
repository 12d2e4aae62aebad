// What happens before anything is drawn, in this order: theme, language,
// service worker, desktop class, then inside the shell the phone resume hooks
// and reachability (at most 4 seconds before the interface is drawn anyway; the
// reachability module loads only inside the shell).
import { applyDocumentLanguage, languageReady } from "./i18n/language.ts";
import { applyTheme, followSystemTheme } from "./frame/theme.ts";
import { loadReachability } from "./reach/load.ts";
import { hasPhoneAgent, isDesktopShell, isInsideShell, listenShell } from "./shell/bridge.ts";
import { DESKTOP_CLASS, SHELL_APP_RESUMED } from "./names.ts";

export const REACHABILITY_WAIT_MS = 4_000;
export const RESUME_CHECK_INTERVAL_MS = 45_000;

function registerServiceWorker(): void {
  if (isInsideShell() || !("serviceWorker" in navigator)) return;
  const register = () => void navigator.serviceWorker.register("/sw.js").catch(() => {});
  if (document.readyState === "complete") register();
  else window.addEventListener("load", register, { once: true });
}

function watchPhoneResume(reconnectOnResume: () => Promise<void>): void {
  if (!hasPhoneAgent()) return;
  const check = () => {
    if (document.visibilityState === "visible") void reconnectOnResume();
  };
  window.addEventListener("focus", check);
  window.addEventListener("online", check);
  document.addEventListener("visibilitychange", check);
  window.setInterval(check, RESUME_CHECK_INTERVAL_MS);
  listenShell(SHELL_APP_RESUMED, check);
}

export async function startUp(): Promise<void> {
  applyTheme();
  followSystemTheme();
  applyDocumentLanguage();
  // The English table, when needed, loads while reachability is checked.
  const language = languageReady().catch(() => {});
  registerServiceWorker();
  // Outside the shell the service is reached as it is: nothing to check or repair.
  const reachable = isInsideShell()
    ? loadReachability().then(({ ensureReachable, reconnectOnResume }) => {
        watchPhoneResume(reconnectOnResume);
        return ensureReachable();
      })
    : Promise.resolve();
  if (isDesktopShell()) document.documentElement.classList.add(DESKTOP_CLASS);
  await Promise.race([reachable.catch(() => {}), new Promise<void>((resolve) => window.setTimeout(resolve, REACHABILITY_WAIT_MS))]);
  await language;
}
