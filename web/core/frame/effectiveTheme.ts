// The effective look as a value that follows the root element's data-theme; only
// letters are restyled with it, so it loads with the mail page, not with the frame.
import { useSyncExternalStore } from "react";
import { THEME_ATTRIBUTE } from "../names.ts";
import type { EffectiveTheme } from "./theme.ts";

function readEffectiveTheme(): EffectiveTheme {
  return document.documentElement.getAttribute(THEME_ATTRIBUTE) === "light" ? "light" : "dark";
}

function subscribeEffectiveTheme(onChange: () => void): () => void {
  const observer = new MutationObserver(onChange);
  observer.observe(document.documentElement, { attributes: true, attributeFilter: [THEME_ATTRIBUTE] });
  return () => observer.disconnect();
}

/** The effective look, following changes of the data-theme attribute. */
export function useEffectiveTheme(): EffectiveTheme {
  return useSyncExternalStore(subscribeEffectiveTheme, readEffectiveTheme, readEffectiveTheme);
}
