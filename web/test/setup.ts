import "@testing-library/jest-dom/vitest";
import { afterEach, beforeEach, vi } from "vitest";
import { cleanup, configure } from "@testing-library/react";
import { options } from "preact";
import { loadEnglishTable } from "../core/i18n/language.ts";
import { THEME_ATTRIBUTE } from "../core/names.ts";

// In the interface the English table loads before English is shown; tests
// switch languages at will, so it is there from the start.
await loadEnglishTable();

// findBy… and waitFor wait for a condition; on a loaded two-core machine a lazily
// loaded page can take longer than the library's one second to appear.
configure({ asyncUtilTimeout: 10_000 });

// A browser runs a component's effects after the next frame is painted. jsdom
// paints nothing and its frames follow the clock, so a test could see a page
// between its drawing and its effects depending on the machine's load; here
// the effects run right after the drawing that scheduled them.
options.requestAnimationFrame = (runEffects) => queueMicrotask(runEffects);

beforeEach(() => {
  // The interface's own language is the default for tests; tests of the
  // language choice override it.
  vi.spyOn(navigator, "language", "get").mockReturnValue("ru-RU");
});

afterEach(() => {
  cleanup();
  localStorage.clear();
  document.documentElement.removeAttribute(THEME_ATTRIBUTE);
  document.documentElement.className = "";
});
