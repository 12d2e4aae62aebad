// Seam for desktop notifications. This is the plain form: the shell's
// notification facility inside the shell, the browser's Notifications API
// outside it when permission was already given. The agenda and new-mail
// watchers replace the loops below when they are built.
import { invokeShell, isInsideShell } from "../shell/bridge.ts";

export async function notifyDesktop(title: string, body: string): Promise<void> {
  try {
    if (isInsideShell()) {
      await invokeShell("notification:show", { options: { title, body } });
      return;
    }
    if (typeof Notification !== "undefined" && Notification.permission === "granted") {
      new Notification(title, { body });
    }
  } catch {
    // A notification that cannot be shown is not worth interrupting the page for.
  }
}

/** Starts the new-mail watcher; returns its stop function. */
export function startMailWatcher(): () => void {
  return () => {};
}

/** Starts the agenda watcher; returns its stop function. */
export function startAgendaWatcher(): () => void {
  return () => {};
}
