// Which of the frame's two navigations the screen shows: the sidebar on wide
// screens, the tab bar (with its sheet) on phones. The stylesheet hides the
// other one with the same query; the frame also leaves it undrawn, so a phone's
// first draw does not build a sidebar nobody sees.
import { useSyncExternalStore } from "react";

/** Keep in step with the phone block of styles/app.css. */
export const PHONE_LAYOUT_QUERY = "(max-width: 860px), (max-height: 520px) and (pointer: coarse)";

function phoneQuery(): MediaQueryList | null {
  return typeof window.matchMedia === "function" ? window.matchMedia(PHONE_LAYOUT_QUERY) : null;
}

function subscribe(onChange: () => void): () => void {
  const query = phoneQuery();
  query?.addEventListener("change", onChange);
  return () => query?.removeEventListener("change", onChange);
}

/** True on a phone's layout, false on a wide one, null when the browser cannot tell (both are drawn). */
function readPhoneLayout(): boolean | null {
  return phoneQuery()?.matches ?? null;
}

export function usePhoneLayout(): boolean | null {
  return useSyncExternalStore(subscribe, readPhoneLayout, readPhoneLayout);
}
