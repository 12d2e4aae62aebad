import "@testing-library/jest-dom/vitest";
import { afterEach, beforeEach, vi } from "vitest";
import { cleanup } from "@testing-library/react";
import { loadEnglishTable } from "../core/i18n/language.ts";

// In the interface the English table loads before English is shown; tests
// switch languages at will, so it is there from the start.
await loadEnglishTable();

beforeEach(() => {
  // The interface's own language is the default for tests; tests of the
  // language choice override it.
  vi.spyOn(navigator, "language", "get").mockReturnValue("ru-RU");
});

afterEach(() => {
  cleanup();
  localStorage.clear();
  document.documentElement.removeAttribute("data-theme");
  document.documentElement.className = "";
});
