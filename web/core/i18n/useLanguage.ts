import { useSyncExternalStore } from "react";
import { applyDocumentLanguage, currentLanguage, languageReady, type Language } from "./language.ts";
import { LANGUAGE_EVENT, LANGUAGE_STORAGE_KEY } from "../names.ts";

function subscribe(onChange: () => void): () => void {
  // A choice made in another window of the same origin applies here too.
  const onStorage = (event: StorageEvent) => {
    if (event.key !== LANGUAGE_STORAGE_KEY && event.key !== null) return;
    applyDocumentLanguage();
    void languageReady().then(onChange, onChange);
  };
  window.addEventListener(LANGUAGE_EVENT, onChange);
  window.addEventListener("storage", onStorage);
  return () => {
    window.removeEventListener(LANGUAGE_EVENT, onChange);
    window.removeEventListener("storage", onStorage);
  };
}

/** Follows "kestrova:lang" so that a switch redraws the subscriber at once. */
export function useLanguage(): Language {
  return useSyncExternalStore(subscribe, currentLanguage, currentLanguage);
}
