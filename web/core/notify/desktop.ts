// One routine for every desktop notification: the shell's notification
// facility inside the shell (it also places a Notifications API object on the
// page), the browser's Notifications API elsewhere.
import { invokeShell, isInsideShell } from "../shell/bridge.ts";

/** True when the notification was handed on to the system. */
export async function notifyDesktop(title: string, body: string): Promise<boolean> {
  if (typeof Notification === "undefined" || Notification.permission === "denied") return false;
  if (Notification.permission !== "granted") {
    try {
      if ((await Notification.requestPermission()) !== "granted") return false;
    } catch {
      return false;
    }
  }
  if (isInsideShell()) {
    try {
      await invokeShell("notification:show", { options: { title, body } });
      return true;
    } catch {
      return false;
    }
  }
  try {
    new Notification(title, { body });
    return true;
  } catch {
    return false;
  }
}
