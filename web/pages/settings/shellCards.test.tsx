import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BackgroundCard } from "./BackgroundCard.tsx";
import { UpdatesCard } from "./UpdatesCard.tsx";

type Answer = unknown | Error | string;

/** A stand-in of the shell's bridge answering commands from a table; a plain string rejects like the shell. */
function fakeShell(answers: Record<string, Answer[]>) {
  const calls: [string, unknown][] = [];
  window.__MIROVELA__ = {
    invoke: vi.fn(async (name: string, args?: Record<string, unknown>) => {
      calls.push([name, args]);
      const next = answers[name]?.shift();
      if (typeof next === "string") throw next;
      return next;
    }),
    listen: () => () => {},
  };
  return calls;
}

afterEach(() => {
  delete window.__MIROVELA__;
});

describe("updates card", () => {
  it("is not shown outside the desktop shell", () => {
    const { container } = render(<UpdatesCard />);
    expect(container).toBeEmptyDOMElement();
  });

  it("checks, says when nothing is newer, and shows a failure as the shell wrote it", async () => {
    fakeShell({
      get_update_status: [{ currentVersion: "1.2.3", availableVersion: null }],
      check_update_now: [{ currentVersion: "1.2.3", availableVersion: null }, "Проверка не удалась: timeout"],
    });
    render(<UpdatesCard />);
    await screen.findByText("Установлена версия 1.2.3");
    expect(screen.queryByRole("button", { name: "Обновить" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Проверить обновления" }));
    await screen.findByText("Установлена последняя версия");
    fireEvent.click(screen.getByRole("button", { name: "Проверить обновления" }));
    await screen.findByText("Проверка не удалась: timeout");
    expect(screen.queryByText("Установлена последняя версия")).toBeNull();
  });

  it("installs the available version and shows the shell's answer", async () => {
    const calls = fakeShell({
      get_update_status: [{ currentVersion: "1.2.3", availableVersion: "1.2.4" }],
      install_update: ["Доступная версия изменилась. Проверьте обновления ещё раз.", "Обновление 1.2.4 установлено. Перезапускаю…"],
    });
    render(<UpdatesCard />);
    await screen.findByText("Доступно обновление 1.2.4");
    fireEvent.click(screen.getByRole("button", { name: "Обновить" }));
    await screen.findByText("Доступная версия изменилась. Проверьте обновления ещё раз.");
    fireEvent.click(screen.getByRole("button", { name: "Обновить" }));
    await screen.findByText("Обновление 1.2.4 установлено. Перезапускаю…");
    expect(calls.filter(([name]) => name === "install_update")).toEqual([
      ["install_update", { version: "1.2.4" }],
      ["install_update", { version: "1.2.4" }],
    ]);
  });

  it("for a copy of the system's packages checks and tells, and never offers an install", async () => {
    const calls = fakeShell({
      get_update_status: [{ currentVersion: "1.2.3", availableVersion: null, systemManaged: true }],
      check_update_now: [{ currentVersion: "1.2.3", availableVersion: "1.2.4", systemManaged: true }],
    });
    render(<UpdatesCard />);
    await screen.findByText("Обновления этой копии приходят вместе с пакетами системы.");
    fireEvent.click(screen.getByRole("button", { name: "Проверить обновления" }));
    await screen.findByText("Доступно обновление 1.2.4");
    expect(screen.getByText("Обновления этой копии приходят вместе с пакетами системы.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Обновить" })).toBeNull();
    expect(calls.map(([name]) => name)).not.toContain("install_update");
  });
});

describe("background card", () => {
  it("shows the setting, switches it with the shell's answer, and shows a refusal", async () => {
    const calls = fakeShell({
      launch_at_login_enabled: [true],
      set_launch_at_login: [false, "Автозапуск доступен в установленном приложении"],
    });
    render(<BackgroundCard />);
    const toggle = screen.getByRole("button", { name: "Запускать Mirovela при входе в macOS" });
    await vi.waitFor(() => expect(toggle).toHaveAttribute("aria-pressed", "true"));
    fireEvent.click(toggle);
    await vi.waitFor(() => expect(toggle).toHaveAttribute("aria-pressed", "false"));
    fireEvent.click(toggle);
    await screen.findByText("Автозапуск доступен в установленном приложении");
    expect(toggle).toHaveAttribute("aria-pressed", "false");
    expect(calls.filter(([name]) => name === "set_launch_at_login").map(([, args]) => args)).toEqual([{ enabled: false }, { enabled: true }]);
  });

  it("is not shown inside a phone shell", () => {
    fakeShell({});
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X)");
    const { container } = render(<BackgroundCard />);
    expect(container).toBeEmptyDOMElement();
  });
});
