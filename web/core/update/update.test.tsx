// The update prompt and the notification test card with a fake desktop shell.
import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, IPHONE_AGENT, removeFakeBridge, type FakeBridge } from "../../test/fakeBridge.ts";
import { NotificationTestCard } from "../notify/NotificationTestCard.tsx";
import { UpdatePrompt } from "./UpdatePrompt.tsx";

afterEach(() => {
  removeFakeBridge();
  vi.unstubAllGlobals();
});

function showPrompt(path = "/") {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <UpdatePrompt />
    </MemoryRouter>,
  );
}

const status = (availableVersion: string | null) => ({ currentVersion: "1.2.0", availableVersion });

describe("UpdatePrompt", () => {
  it("offers the available version, installs it and shows the shell's answer", async () => {
    const user = userEvent.setup();
    let finish: (text: string) => void = () => {};
    const bridge = installFakeBridge({
      get_update_status: () => status("1.3.0"),
      install_update: () => new Promise((resolve) => (finish = resolve)),
    });
    showPrompt();
    const region = await screen.findByRole("region", { name: "Доступно обновление" });
    expect(region).toHaveClass("update-prompt");
    expect(region).toHaveAttribute("aria-live", "polite");
    expect(region).toHaveTextContent("Доступно обновление 1.3.0");
    await user.click(screen.getByRole("button", { name: "Обновить" }));
    expect(screen.getByRole("button", { name: /Устанавливаю…/ })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Позже" })).toBeDisabled();
    expect(bridge.callsOf("install_update")).toEqual([{ version: "1.3.0" }]);
    await act(async () => finish("Обновление 1.3.0 установлено. Перезапускаю…"));
    expect(await screen.findByText("Обновление 1.3.0 установлено. Перезапускаю…")).toBeInTheDocument();
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("shows a failed installation and lets the user try again", async () => {
    const user = userEvent.setup();
    installFakeBridge({
      get_update_status: () => status("1.3.0"),
      install_update: () => {
        throw "Доступная версия изменилась. Проверьте обновления ещё раз.";
      },
    });
    showPrompt();
    await user.click(await screen.findByRole("button", { name: "Обновить" }));
    await screen.findByText("Доступная версия изменилась. Проверьте обновления ещё раз.");
    expect(screen.getByRole("button", { name: "Обновить" })).toBeEnabled();
  });

  it("tells a copy of the system's packages of the new version and offers no install", async () => {
    const user = userEvent.setup();
    const bridge = installFakeBridge({ get_update_status: () => ({ ...status("1.3.0"), systemManaged: true }) });
    showPrompt();
    const region = await screen.findByRole("region", { name: "Доступно обновление" });
    expect(region).toHaveTextContent("Доступно обновление 1.3.0");
    expect(region).toHaveTextContent("Обновления этой копии приходят вместе с пакетами системы.");
    expect(region).not.toHaveTextContent("Установить сейчас?");
    expect(screen.queryByRole("button", { name: "Обновить" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "Позже" }));
    expect(screen.queryByRole("region")).toBeNull();
    expect(bridge.callsOf("install_update")).toEqual([]);
  });

  it("puts a version off until a later one arrives, and disappears when a check finds nothing", async () => {
    const user = userEvent.setup();
    const bridge: FakeBridge = installFakeBridge({ get_update_status: () => status("1.3.0") });
    showPrompt();
    await user.click(await screen.findByRole("button", { name: "Позже" }));
    expect(screen.queryByRole("region")).toBeNull();
    act(() => bridge.emit("app-update-status", status("1.3.0")));
    expect(screen.queryByRole("region")).toBeNull();
    act(() => bridge.emit("app-update-status", status("1.4.0")));
    expect(screen.getByRole("region")).toHaveTextContent("1.4.0");
    act(() => bridge.emit("app-update-status", status(null)));
    expect(screen.queryByRole("region")).toBeNull();
  });

  it.each([
    ["on the settings page", "/settings", undefined],
    ["in a phone shell", "/", IPHONE_AGENT],
  ])("is hidden %s", async (_name, path, agent) => {
    const bridge = installFakeBridge({ get_update_status: () => status("1.3.0") }, agent);
    showPrompt(path);
    await act(async () => {});
    expect(screen.queryByRole("region")).toBeNull();
    if (agent) expect(bridge.calls).toEqual([]);
  });

  it("is hidden outside the shell and unsubscribes when it goes away", async () => {
    showPrompt();
    expect(screen.queryByRole("region")).toBeNull();
    const bridge = installFakeBridge({ get_update_status: () => status(null) });
    const { unmount } = showPrompt();
    await waitFor(() => expect(bridge.listenerCount("app-update-status")).toBe(1));
    unmount();
    expect(bridge.listenerCount("app-update-status")).toBe(0);
  });
});

describe("NotificationTestCard", () => {
  class ShellNotification {
    static permission: NotificationPermission = "default";
    static requestPermission = async () => (ShellNotification.permission = "granted");
  }

  it.each([
    [true, "Разрешены"],
    [false, "Запрещены в системе"],
    [null, "Разрешение ещё не запрошено"],
  ])("reads the facility's permission %s as '%s'", async (answer, text) => {
    installFakeBridge({ "notification:permission": () => answer });
    render(<NotificationTestCard />);
    expect(screen.getByText("Проверяем разрешение…")).toBeInTheDocument();
    await screen.findByText(text);
  });

  it("sends a test notification and reports it", async () => {
    const user = userEvent.setup();
    vi.stubGlobal("Notification", ShellNotification);
    const bridge = installFakeBridge({ "notification:permission": () => null, "notification:show": () => null });
    render(<NotificationTestCard />);
    await screen.findByText("Разрешение ещё не запрошено");
    await user.click(screen.getByRole("button", { name: "Разрешить и проверить" }));
    await screen.findByText("Проверочное уведомление отправлено в систему.");
    expect(screen.getByText("Разрешены")).toBeInTheDocument();
    expect(bridge.callsOf("notification:show")).toEqual([{ options: { title: "Mirovela", body: "Проверка системных уведомлений" } }]);
  });

  it("reports refused notifications as an error", async () => {
    const user = userEvent.setup();
    ShellNotification.permission = "denied";
    vi.stubGlobal("Notification", ShellNotification);
    installFakeBridge({ "notification:permission": () => false });
    render(<NotificationTestCard />);
    await user.click(screen.getByRole("button", { name: "Разрешить и проверить" }));
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("Уведомления не разрешены или система не приняла их. Проверьте настройки уведомлений для Mirovela.");
  });

  it("is not shown outside a shell", () => {
    const { container } = render(<NotificationTestCard />);
    expect(container).toBeEmptyDOMElement();
  });
});
