import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useEffectiveTheme } from "./effectiveTheme.ts";
import { applyTheme, followSystemTheme, storedThemePreference } from "./theme.ts";
import { ThemeSwitch } from "./ThemeSwitch.tsx";

function fakeSystemScheme(light: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return light;
    },
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  vi.stubGlobal(
    "matchMedia",
    vi.fn(() => query),
  );
  return {
    change(nowLight: boolean) {
      light = nowLight;
      listeners.forEach((listener) => listener());
    },
  };
}

afterEach(() => {
  vi.unstubAllGlobals();
  document.head.innerHTML = "";
});

function EffectiveProbe() {
  return <output>{useEffectiveTheme()}</output>;
}

describe("theme", () => {
  it.each([
    ["light", "light"],
    ["dark", "dark"],
    ["system", "light"],
    ["sepia", "light"],
  ])("stored %j applies %j with a light system scheme", (stored, effective) => {
    fakeSystemScheme(true);
    localStorage.setItem("kestrova_theme", stored);
    applyTheme();
    expect(document.documentElement.dataset.theme).toBe(effective);
  });

  it("writes the theme colour into the first theme-color element", () => {
    document.head.innerHTML = '<meta name="theme-color" content="#0e1013"><meta name="theme-color" content="#f4f6f9">';
    fakeSystemScheme(false);
    applyTheme("light");
    const metas = document.querySelectorAll('meta[name="theme-color"]');
    expect(metas[0].getAttribute("content")).toBe("#f6f3ec");
    expect(metas[1].getAttribute("content")).toBe("#f4f6f9");
    applyTheme("dark");
    expect(metas[0].getAttribute("content")).toBe("#0d0c0a");
  });

  it("follows the system scheme only while the preference is system", () => {
    const system = fakeSystemScheme(false);
    const stop = followSystemTheme();
    applyTheme();
    expect(document.documentElement.dataset.theme).toBe("dark");
    system.change(true);
    expect(document.documentElement.dataset.theme).toBe("light");
    localStorage.setItem("kestrova_theme", "dark");
    applyTheme();
    system.change(false);
    system.change(true);
    expect(document.documentElement.dataset.theme).toBe("dark");
    stop();
  });

  it("switches, stores, presses the chosen button and updates observers of the effective look", async () => {
    fakeSystemScheme(false);
    applyTheme();
    render(
      <>
        <ThemeSwitch />
        <EffectiveProbe />
      </>,
    );
    expect(screen.getByRole("button", { name: "Как в системе" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByRole("status")).toHaveTextContent("dark");
    await userEvent.click(screen.getByRole("button", { name: "Светлая тема" }));
    expect(storedThemePreference()).toBe("light");
    expect(screen.getByRole("button", { name: "Светлая тема" })).toHaveAttribute("aria-pressed", "true");
    await act(async () => {});
    expect(screen.getByRole("status")).toHaveTextContent("light");
  });
});
