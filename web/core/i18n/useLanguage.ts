import { useSyncExternalStore } from "react";
import { currentLanguage, LANGUAGE_EVENT, type Language } from "./language.ts";

function subscribe(onChange: () => void): () => void {
  window.addEventListener(LANGUAGE_EVENT, onChange);
  window.addEventListener("storage", onChange);
  return () => {
    window.removeEventListener(LANGUAGE_EVENT, onChange);
    window.removeEventListener("storage", onChange);
  };
}

/** Follows "kestrova:lang" so that a switch redraws the subscriber at once. */
export function useLanguage(): Language {
  return useSyncExternalStore(subscribe, currentLanguage, currentLanguage);
}
