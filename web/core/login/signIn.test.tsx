// The sign-in page and the network panel with a fake shell bridge.
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, IPHONE_AGENT, removeFakeBridge, type CommandHandler, type FakeBridge } from "../../test/fakeBridge.ts";
import { ACCESS_KEY_STORAGE_KEY, SERVER_ADDRESS_KEY } from "../names.ts";
import { AuthProvider } from "../api/auth.tsx";
import SignInPage from "./SignInPage.tsx";

const fetchMock = vi.fn<(input: string, init: RequestInit) => Promise<Response>>();

function showPage() {
  return render(
    <AuthProvider>
      <MemoryRouter initialEntries={["/login"]}>
        <Routes>
          <Route path="/login" element={<SignInPage />} />
          <Route path="/" element={<p>Сводка открыта</p>} />
        </Routes>
      </MemoryRouter>
    </AuthProvider>,
  );
}

beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => {
  removeFakeBridge();
  vi.unstubAllGlobals();
});

describe("SignInPage", () => {
  it("sends one sign-in for two submits in the same moment", async () => {
    fetchMock.mockResolvedValue(new Response('{"ok":true}'));
    showPage();
    fireEvent.input(screen.getByLabelText("Ключ доступа"), { target: { value: "demo-key" } });
    const form = screen.getByRole("button", { name: "Войти" }).closest("form")!;
    fireEvent.submit(form);
    fireEvent.submit(form);
    await screen.findByText("Сводка открыта");
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it("saves the typed address, refuses a wrong key and signs in with the right one", async () => {
    const user = userEvent.setup();
    showPage();
    expect(screen.queryByLabelText("Адрес сервера")).toBeNull();
    expect(screen.getByLabelText("Ключ доступа")).toHaveFocus();
    expect(screen.getByRole("button", { name: "Войти" })).toBeDisabled();
    await user.click(screen.getByRole("button", { name: "Указать другой сервер" }));
    await user.clear(screen.getByLabelText("Адрес сервера"));
    await user.type(screen.getByLabelText("Адрес сервера"), "http://macmini:8000/");
    fetchMock.mockResolvedValueOnce(new Response('{"detail":"Неверный ключ доступа"}', { status: 401 }));
    await user.type(screen.getByLabelText("Ключ доступа"), "wrong");
    await user.click(screen.getByRole("button", { name: "Войти" }));
    await screen.findByText("Неверный ключ доступа");
    expect(localStorage.getItem(SERVER_ADDRESS_KEY)).toBe("http://macmini:8000");
    expect(fetchMock.mock.calls[0][0]).toBe("http://macmini:8000/api/auth/login");

    let answer: (response: Response) => void = () => {};
    fetchMock.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    await user.clear(screen.getByLabelText("Ключ доступа"));
    await user.type(screen.getByLabelText("Ключ доступа"), "demo-key");
    await user.click(screen.getByRole("button", { name: "Войти" }));
    expect(await screen.findByRole("button", { name: /Проверка/ })).toBeDisabled();
    answer(new Response('{"ok":true}'));
    await screen.findByText("Сводка открыта");
    expect(localStorage.getItem(ACCESS_KEY_STORAGE_KEY)).toBe("demo-key");
  });

  it("shows the connection message when the server does not answer", async () => {
    const user = userEvent.setup();
    localStorage.setItem(SERVER_ADDRESS_KEY, "http://192.168.1.10:8000");
    installFakeBridge({});
    showPage();
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    await user.type(screen.getByLabelText("Ключ доступа"), "demo-key");
    await user.click(screen.getByRole("button", { name: "Войти" }));
    await screen.findByText(/Нет связи с сервером http:\/\/192\.168\.1\.10:8000/);
  });

  it("on a phone puts the address first with its hint, warning about an address of the phone itself", async () => {
    const user = userEvent.setup();
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue(IPHONE_AGENT);
    showPage();
    expect(screen.getByText("Ничего не уходит наружу · ИИ работает на вашем Маке")).toBeInTheDocument();
    const address = screen.getByLabelText("Адрес сервера");
    expect(address).toHaveAttribute("placeholder", "http://192.168.1.10");
    expect(screen.getByLabelText("Ключ доступа")).not.toHaveFocus();
    await user.type(address, "http://localhost:8000");
    expect(screen.getByText(/Этот адрес ведёт в сам телефон/)).toHaveClass("login-hint", "login-hint-warn");
    await user.clear(address);
    await user.type(address, "http://macmini:8000");
    expect(screen.getByText(/Адрес получен из QR/)).not.toHaveClass("login-hint-warn");
  });
});

describe("SignInPage: the access key as typed", () => {
  it.each<[string, string, boolean]>([
    ["with blanks around it", "  demo-key  ", true],
    ["made of blanks only", "   ", true],
    ["empty", "", false],
  ])("a key %s: the button is enabled %s and the key goes out unchanged", async (_name, typed, enabled) => {
    const user = userEvent.setup();
    fetchMock.mockResolvedValue(new Response('{"ok":true}'));
    showPage();
    if (typed !== "") await user.type(screen.getByLabelText("Ключ доступа"), typed);
    const button = screen.getByRole("button", { name: "Войти" });
    expect(button.hasAttribute("disabled")).toBe(!enabled);
    if (!enabled) return;
    await user.click(button);
    await screen.findByText("Сводка открыта");
    expect(JSON.parse(fetchMock.mock.calls[0][1].body as string)).toEqual({ token: typed });
    expect(localStorage.getItem(ACCESS_KEY_STORAGE_KEY)).toBe(typed);
  });
});

describe("where the phone layout applies", () => {
  // The sign-in page follows the phone's user agent, in the phone shell and in a
  // phone's browser alike; the network panel and its camera exist only in a shell.
  it.each<[string, string | undefined, boolean, boolean, boolean]>([
    ["a computer's browser", undefined, false, false, false],
    ["a phone's browser", IPHONE_AGENT, false, true, false],
    ["the phone shell", IPHONE_AGENT, true, true, true],
    ["the desktop shell", undefined, true, false, false],
  ])("in %s", async (_name, agent, shell, phoneLayout, camera) => {
    if (agent) vi.spyOn(navigator, "userAgent", "get").mockReturnValue(agent);
    if (shell) installFakeBridge({});
    showPage();
    if (shell) await panelLoaded();
    const address = screen.queryByLabelText("Адрес сервера");
    expect(address !== null).toBe(phoneLayout);
    if (address) {
      expect(address.compareDocumentPosition(screen.getByLabelText("Ключ доступа")) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
      expect(screen.getByText(/Адрес получен из QR/)).toBeInTheDocument();
    }
    expect(screen.queryByText("Частная сеть") !== null).toBe(shell);
    expect(screen.queryByRole("button", { name: "Снять QR камерой" }) !== null).toBe(camera);
  });
});

/** The network panel loads on demand inside the shell. */
const panelLoaded = () => screen.findByText("Частная сеть");

describe("NetworkPanel", () => {
  let bridge: FakeBridge;
  const file = (text: string) => new File([text], "office.mirovela", { type: "text/plain" });

  it("is not shown outside the shell", () => {
    showPage();
    expect(screen.queryByText("Частная сеть")).toBeNull();
  });

  it("joins with a connection file, shows progress, fills the address and key and shows the success view", async () => {
    const user = userEvent.setup();
    let finish: (outcome: unknown) => void = () => {};
    bridge = installFakeBridge({
      accept_enrollment: () => new Promise((resolve) => (finish = resolve)),
      peer_address: () => "",
    });
    fetchMock.mockResolvedValue(new Response("{}"));
    showPage();
    await panelLoaded();
    expect(screen.getByTestId("enrollment-file")).toHaveAttribute("accept", ".mirovela,text/plain");
    await user.type(screen.getByLabelText("Название устройства — необязательно"), "Рабочий Мак");
    await user.upload(screen.getByTestId("enrollment-file"), file("mirovela-enroll:abc"));
    expect(await screen.findByRole("button", { name: "Подключаюсь к сети…" })).toBeDisabled();
    bridge.emit("enroll-progress", "Вхожу в сеть по коду…");
    await screen.findByRole("button", { name: "Вхожу в сеть по коду…" });
    finish({ title: "Офис", host: "work-mac", others: [], server_host: "macmini", server_url: null, token: "tok-123", next_step: "Готово: войдите." });
    await screen.findByText("Готово: войдите.");
    expect(bridge.callsOf("accept_enrollment")).toEqual([{ text: "mirovela-enroll:abc", name: "Рабочий Мак" }]);
    expect(screen.getByLabelText("Адрес сервера")).toHaveValue("http://macmini:8000");
    expect(localStorage.getItem(SERVER_ADDRESS_KEY)).toBe("http://macmini:8000");
    expect(screen.getByLabelText("Ключ доступа")).toHaveValue("tok-123");
    expect(screen.getByText("Офис").tagName).toBe("STRONG");
    expect(screen.getByText("Адрес сервера и ключ доступа заполнены.")).toBeInTheDocument();
    expect(bridge.listenerCount("enroll-progress")).toBe(0);
  });

  it("shows only the next step for an outcome with a host and no URL or token", async () => {
    const user = userEvent.setup();
    installFakeBridge({
      accept_enrollment: () => ({ title: "Дом", host: "h", others: [], server_host: "mac-mini", server_url: null, token: null, next_step: "Дальше." }),
      peer_address: () => "",
    });
    fetchMock.mockResolvedValue(new Response("{}"));
    showPage();
    await panelLoaded();
    await user.upload(screen.getByTestId("enrollment-file"), file("code"));
    await screen.findByText("Дальше.");
    expect(screen.getByLabelText("Адрес сервера")).toHaveValue("http://mac-mini:8000");
    expect(screen.queryByText(/заполнен/)).toBeNull();
  });

  it("shows the shell's error text unchanged and runs the join again for the same file", async () => {
    const user = userEvent.setup();
    bridge = installFakeBridge({
      accept_enrollment: () => {
        throw "Код подключения просрочен";
      },
    });
    showPage();
    await panelLoaded();
    const chooser = screen.getByTestId("enrollment-file") as HTMLInputElement;
    const same = file("code");
    await user.upload(chooser, same);
    await screen.findByText("Код подключения просрочен");
    expect(chooser.value).toBe("");
    await user.upload(chooser, same);
    await waitFor(() => expect(bridge.callsOf("accept_enrollment")).toHaveLength(2));
  });

  it.each<[string, Record<string, CommandHandler>, string | null]>([
    [
      "a cancelled scan shows nothing",
      {
        "barcode-scanner:check_permissions": () => "granted",
        "barcode-scanner:scan": () => {
          throw "User cancelled the scan";
        },
      },
      null,
    ],
    [
      "a refused camera",
      { "barcode-scanner:check_permissions": () => "prompt", "barcode-scanner:request_permissions": () => "denied" },
      "Нет доступа к камере. Разрешить можно в настройках телефона.",
    ],
    [
      "another scan error",
      {
        "barcode-scanner:check_permissions": () => ({ camera: "granted" }),
        "barcode-scanner:scan": () => {
          throw "Камера занята";
        },
      },
      "Камера занята",
    ],
  ])("on a phone: %s", async (_name, handlers, message) => {
    const user = userEvent.setup();
    bridge = installFakeBridge(handlers, IPHONE_AGENT);
    showPage();
    await panelLoaded();
    expect(screen.getByText(/На компьютере откройте «Устройства»/)).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Снять QR камерой" }));
    await waitFor(() => expect(bridge.calls.length).toBeGreaterThanOrEqual(2));
    if (message) await screen.findByText(message);
    else expect(screen.queryByRole("alert")).toBeNull();
    expect(bridge.callsOf("accept_enrollment")).toEqual([]);
  });

  it("on a phone joins with the scanned QR code", async () => {
    const user = userEvent.setup();
    bridge = installFakeBridge(
      {
        "barcode-scanner:check_permissions": () => "granted",
        "barcode-scanner:scan": () => ({ content: "qr-code-text" }),
        accept_enrollment: () => ({ title: "Офис", host: "iphone", others: [], server_host: null, server_url: null, token: "t", next_step: "Ок." }),
      },
      IPHONE_AGENT,
    );
    showPage();
    await panelLoaded();
    await user.click(screen.getByRole("button", { name: "Снять QR камерой" }));
    await screen.findByText("Ок.");
    expect(bridge.callsOf("accept_enrollment")).toEqual([{ text: "qr-code-text", name: "" }]);
    expect(bridge.callsOf("barcode-scanner:scan")).toEqual([{ windowed: false, formats: ["QR_CODE"] }]);
  });
});
