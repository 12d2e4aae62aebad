// Writing the user has not sent yet (a reply, a new letter, a forward's note)
// holds the page: while any block holds some, the mail list's keys do not
// move to another letter and a reconnect does not rebuild the page, since
// either would throw the writing away. Each block says whether it holds any;
// the root element carries the mark while at least one does.
import { useLayoutEffect } from "react";
import { UNSENT_WRITING_ATTRIBUTE } from "../names.ts";

const holders = new Set<symbol>();

function showMark(): void {
  if (holders.size > 0) document.documentElement.setAttribute(UNSENT_WRITING_ATTRIBUTE, "");
  else document.documentElement.removeAttribute(UNSENT_WRITING_ATTRIBUTE);
}

/** True while some block holds text or files not yet sent. */
export function hasUnsentWriting(): boolean {
  return holders.size > 0;
}

/** Holds the page while `holds` is true and the calling block is shown. */
export function useUnsentWriting(holds: boolean): void {
  // Held before the next event arrives (Preact runs plain effects only after the next frame).
  useLayoutEffect(() => {
    if (!holds) return;
    const holder = Symbol("unsent writing");
    holders.add(holder);
    showMark();
    return () => {
      holders.delete(holder);
      showMark();
    };
  }, [holds]);
}
