import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import SettingsPage from "./SettingsPage.tsx";

interface Call {
  method: string;
  path: string;
  body: unknown;
}

let calls: Call[];
let stored: Record<string, unknown>;
let account: Record<string, unknown> | null;
let models: { name: string; provider?: string }[];
/** Answers held back until the test lets them go, by "METHOD path". */
let held: Record<string, Promise<unknown>>;

const answer = (value: unknown, status = 200) => new Response(JSON.stringify(value), { status, headers: { "Content-Type": "application/json" } });

beforeEach(() => {
  localStorage.setItem("kestrova_token", "demo-key");
  calls = [];
  stored = {
    "profile.about": "Завуч",
    "mail.signature_html": "",
    "draft.instructions": "",
    "ui.nav_order": ["/mail"],
    "cases.source_addresses": ["info@school.ru"],
    "ollama.chat_model": "qwen2.5:7b",
    "ollama.embed_model": "bge-m3",
    "sync.enabled": true,
    "sync.interval_seconds": 300,
    "rag.top_k": 8,
    "rag.sent_boost": 1.5,
  };
  account = null;
  models = [{ name: "qwen2.5:7b" }, { name: "bge-m3" }, { name: "nomic-embed-text" }];
  held = {};
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string, init: RequestInit = {}) => {
      const path = input.replace(/^https?:\/\/[^/]+/, "");
      const method = init.method ?? "GET";
      const body = typeof init.body === "string" ? JSON.parse(init.body) : undefined;
      calls.push({ method, path, body });
      await held[`${method} ${path}`];
      if (path === "/api/settings" && method === "GET") return answer({ settings: stored, account });
      if (path === "/api/settings" && method === "PUT") {
        stored = body;
        return answer({ settings: stored });
      }
      if (path === "/api/settings/account" && method === "PUT") {
        account = { ...body, password: undefined, smtp_password: undefined, has_password: true, has_smtp_password: false };
        return answer(account);
      }
      if (path === "/api/models") return answer(models);
      return answer({ detail: "Не найдено" }, 404);
    }),
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const puts = (path: string) => calls.filter((call) => call.method === "PUT" && call.path === path);
const cardOf = (title: string) => screen.getByRole("heading", { name: title }).closest(".settings-card") as HTMLElement;

async function openPage() {
  render(<SettingsPage />);
  await screen.findByRole("heading", { name: "Модели и синхронизация" });
}

describe("settings page", () => {
  it("saves an unsaved edit of one card with another card's save, the shared mailboxes as a list", async () => {
    await openPage();
    const user = userEvent.setup();
    const about = within(cardOf("О себе")).getByRole("textbox");
    fireEvent.input(about, { target: { value: "Директор" } });
    const sources = within(cardOf("Общие ящики с обращениями")).getByRole("textbox");
    fireEvent.input(sources, { target: { value: " a@school.ru, ,b@school.ru ," } });
    await user.click(within(cardOf("Общие ящики с обращениями")).getByRole("button", { name: "Сохранить" }));
    await screen.findByText("Настройки сохранены");
    expect(puts("/api/settings")).toHaveLength(1);
    expect(puts("/api/settings")[0].body).toMatchObject({
      "profile.about": "Директор",
      "cases.source_addresses": ["a@school.ru", "b@school.ru"],
      "ui.nav_order": ["/mail"],
      "rag.top_k": 8,
    });
    expect(sources).toHaveValue("a@school.ru, b@school.ru");
  });

  it("does not send the models form while a number is out of bounds or off its step", async () => {
    await openPage();
    const models = cardOf("Модели и синхронизация");
    const save = within(models).getByRole("button", { name: "Сохранить" });
    const topK = models.querySelector<HTMLInputElement>('input[name="rag.top_k"]')!;
    const boost = models.querySelector<HTMLInputElement>('input[name="rag.sent_boost"]')!;
    for (const [input, bad] of [
      [topK, "31"],
      [boost, "1.25"],
    ] as const) {
      fireEvent.input(input, { target: { value: bad } });
      fireEvent.click(save);
      expect(puts("/api/settings")).toHaveLength(0);
    }
    fireEvent.input(topK, { target: { value: "30" } });
    fireEvent.input(boost, { target: { value: "1.3" } });
    fireEvent.click(save);
    await screen.findByText("Настройки сохранены");
    expect(puts("/api/settings")[0].body).toMatchObject({ "rag.top_k": 30, "rag.sent_boost": 1.3 });
  });

  it("offers only local models for work on letters, keeping a cloud value marked", async () => {
    models = [{ name: "qwen2.5:7b", provider: "local" }, { name: "openrouter::gpt-4o", provider: "openrouter" }, { name: "bge-m3" }];
    stored = { ...stored, "ollama.draft_model": "openrouter::gpt-4o", "ollama.summary_model": "polza::claude" };
    await openPage();
    const card = cardOf("Модели и синхронизация");
    const options = (key: string) => [...card.querySelector<HTMLSelectElement>(`select[name="${key}"]`)!.options].map((option) => option.textContent);
    expect(options("ollama.chat_model")).toEqual(["qwen2.5:7b", "openrouter::gpt-4o", "bge-m3"]);
    expect(options("ollama.draft_model")).toEqual(["openrouter::gpt-4o · не локальная модель", "qwen2.5:7b", "bge-m3"]);
    expect(options("ollama.summary_model")).toEqual(["polza::claude · не локальная модель", "qwen2.5:7b", "bge-m3"]);
    for (const key of ["ollama.categorize_model", "ollama.embed_model", "ollama.rerank_model"]) {
      expect(options(key), key).not.toContain("openrouter::gpt-4o");
    }
  });

  it("warns while the embedding model differs from the saved one", async () => {
    await openPage();
    const select = cardOf("Модели и синхронизация").querySelector<HTMLSelectElement>('select[name="ollama.embed_model"]')!;
    expect([...select.options].map((option) => option.value)).toEqual(["qwen2.5:7b", "bge-m3", "nomic-embed-text"]);
    fireEvent.change(select, { target: { value: "nomic-embed-text" } });
    expect(screen.getByText(/весь архив придётся переиндексировать/)).toBeInTheDocument();
    fireEvent.change(select, { target: { value: "bge-m3" } });
    expect(screen.queryByText(/весь архив придётся переиндексировать/)).toBeNull();
  });

  it("saves the menu order at once and announces it to the frame", async () => {
    const announced: unknown[] = [];
    const listener = (event: Event) => announced.push((event as CustomEvent).detail);
    window.addEventListener("kestrova:nav-order", listener);
    try {
      await openPage();
      const menu = cardOf("Порядок пунктов меню");
      expect(within(menu).getByRole("button", { name: "Выше: Почта" })).toBeDisabled();
      expect(within(menu).getByRole("button", { name: "Ниже: Настройки" })).toBeDisabled();
      fireEvent.click(within(menu).getByRole("button", { name: "Ниже: Почта" }));
      await within(menu).findByText("Сохранено");
      const order = ["/", "/mail", "/chat", "/search", "/cases", "/board", "/calendar", "/jobs", "/settings"];
      expect(puts("/api/settings")[0].body).toMatchObject({ "ui.nav_order": order });
      expect(announced).toEqual([order]);
    } finally {
      window.removeEventListener("kestrova:nav-order", listener);
    }
  });

  it("needs a password for a new account, then keeps the stored one when the field is empty", async () => {
    await openPage();
    const mailbox = cardOf("Почтовый ящик");
    const test = within(mailbox).getByRole("button", { name: "Проверить подключение" });
    expect(test).toBeDisabled();
    expect(test).toHaveAttribute("title", "Сначала сохрани аккаунт с паролем");
    const user = userEvent.setup();
    fireEvent.input(within(mailbox).getByPlaceholderText("name@yandex.ru"), { target: { value: "anna@school.ru" } });
    fireEvent.input(within(mailbox).getByPlaceholderText("imap.yandex.ru"), { target: { value: "imap.school.ru" } });
    fireEvent.input(within(mailbox).getByPlaceholderText("smtp.yandex.ru"), { target: { value: "smtp.school.ru" } });
    const save = within(mailbox).getByRole("button", { name: "Сохранить" });
    await user.click(save);
    expect(puts("/api/settings/account")).toHaveLength(0);

    const password = mailbox.querySelector<HTMLInputElement>('input[name="mail-password"]')!;
    fireEvent.input(password, { target: { value: "secret-1" } });
    await user.click(save);
    await screen.findByText("Почтовый аккаунт сохранён");
    expect(password).toHaveValue("");
    expect(password).toHaveAttribute("placeholder", "••••••••••");
    expect(test).toBeEnabled();
    await user.click(save);
    await waitFor(() => expect(puts("/api/settings/account")).toHaveLength(2));
    expect(puts("/api/settings/account").map((call) => (call.body as { password: unknown }).password)).toEqual(["secret-1", null]);
  });
});

/** A promise the test settles. */
function gate() {
  let open: (value?: unknown) => void = () => {};
  const promise = new Promise((resolve) => (open = resolve));
  return { promise, open };
}

describe("nothing typed is lost", () => {
  it("keeps what was typed into the mailbox form before the settings arrived", async () => {
    const late = gate();
    held["GET /api/settings"] = late.promise;
    account = {
      username: "old@school.ru",
      imap_host: "imap.old.ru",
      imap_port: 993,
      imap_use_ssl: true,
      smtp_host: "smtp.old.ru",
      smtp_port: 465,
      smtp_mode: "ssl",
      smtp_username: null,
      sync_folders: ["INBOX"],
      backfill_window_days: 30,
      has_password: true,
      has_smtp_password: false,
    };
    render(<SettingsPage />);
    const mailbox = cardOf("Почтовый ящик");
    fireEvent.input(within(mailbox).getByPlaceholderText("name@yandex.ru"), { target: { value: "anna@school.ru" } });
    fireEvent.input(within(mailbox).getByRole("spinbutton", { name: "IMAP Порт" }), { target: { value: "143" } });
    late.open();
    await screen.findByRole("heading", { name: "Модели и синхронизация" });
    expect(within(mailbox).getByPlaceholderText("name@yandex.ru")).toHaveValue("anna@school.ru");
    expect(within(mailbox).getByRole("spinbutton", { name: "IMAP Порт" })).toHaveValue(143);
    expect(within(mailbox).getByPlaceholderText("imap.yandex.ru")).toHaveValue("imap.old.ru");
    expect(within(mailbox).getByRole("spinbutton", { name: "SMTP Порт" })).toHaveValue(465);
  });

  it.each([
    ["IMAP Порт", ""],
    ["IMAP Порт", "0"],
    ["SMTP Порт", "65536"],
  ])("does not send the account with %s at %j, and names the field in its card", async (field, value) => {
    account = {
      username: "anna@school.ru",
      imap_host: "imap.school.ru",
      imap_port: 993,
      imap_use_ssl: true,
      smtp_host: "smtp.school.ru",
      smtp_port: 587,
      smtp_mode: "starttls",
      smtp_username: null,
      sync_folders: ["INBOX"],
      backfill_window_days: null,
      has_password: true,
      has_smtp_password: false,
    };
    await openPage();
    const mailbox = cardOf("Почтовый ящик");
    fireEvent.input(within(mailbox).getByRole("spinbutton", { name: field }), { target: { value } });
    fireEvent.click(within(mailbox).getByRole("button", { name: "Сохранить" }));
    expect(within(mailbox).getByText(`Проверьте поля: ${field}`)).toBeInTheDocument();
    expect(puts("/api/settings/account")).toHaveLength(0);
  });

  it("names a cleared number in the models card, and another card's save sends the stored value in its place", async () => {
    await openPage();
    const models = cardOf("Модели и синхронизация");
    fireEvent.input(models.querySelector('input[name="rag.top_k"]')!, { target: { value: "" } });
    fireEvent.click(within(models).getByRole("button", { name: "Сохранить" }));
    expect(within(models).getByText("Проверьте поля: Писем в контексте ответа")).toBeInTheDocument();
    expect(puts("/api/settings")).toHaveLength(0);

    const about = cardOf("О себе");
    fireEvent.input(within(about).getByRole("textbox"), { target: { value: "Директор" } });
    fireEvent.click(within(about).getByRole("button", { name: "Сохранить" }));
    await screen.findByText("Настройки сохранены");
    expect(puts("/api/settings")[0].body).toMatchObject({ "profile.about": "Директор", "rag.top_k": 8 });
    // The half-done edit stays on the page to be finished.
    expect(models.querySelector('input[name="rag.top_k"]')).toHaveValue(null);
  });
});

describe("one at a time", () => {
  it.each([
    ["Подпись в письмах", "Изменить"],
    ["Методичка для черновиков", "Редактировать"],
  ])("the %s card's save waits while the account is being saved", async (card, edit) => {
    account = {
      username: "anna@school.ru",
      imap_host: "imap.school.ru",
      imap_port: 993,
      imap_use_ssl: true,
      smtp_host: "smtp.school.ru",
      smtp_port: 587,
      smtp_mode: "starttls",
      smtp_username: null,
      sync_folders: ["INBOX"],
      backfill_window_days: null,
      has_password: true,
      has_smtp_password: false,
    };
    const slow = gate();
    held["PUT /api/settings/account"] = slow.promise;
    await openPage();
    fireEvent.click(within(cardOf(card)).getByRole("button", { name: edit }));
    fireEvent.click(within(cardOf("Почтовый ящик")).getByRole("button", { name: "Сохранить" }));
    await waitFor(() => expect(puts("/api/settings/account")).toHaveLength(1));
    const save = within(cardOf(card)).getByRole("button", { name: "Сохранить" });
    expect(save).toBeDisabled();
    slow.open();
    await screen.findByText("Почтовый аккаунт сохранён");
    expect(save).toBeEnabled();
    expect(puts("/api/settings")).toHaveLength(0);
  });

  it("sends a menu change after a settings save on its way, so the newer order is the one stored and shown", async () => {
    const slow = gate();
    held["PUT /api/settings"] = slow.promise;
    await openPage();
    fireEvent.click(within(cardOf("О себе")).getByRole("button", { name: "Сохранить" }));
    await waitFor(() => expect(puts("/api/settings")).toHaveLength(1));
    const menu = cardOf("Порядок пунктов меню");
    fireEvent.click(within(menu).getByRole("button", { name: "Ниже: Почта" }));
    await act(async () => {});
    expect(puts("/api/settings")).toHaveLength(1);
    slow.open();
    await within(menu).findByText("Сохранено");
    const order = ["/", "/mail", "/chat", "/search", "/cases", "/board", "/calendar", "/jobs", "/settings"];
    expect(puts("/api/settings").map((call) => (call.body as Record<string, unknown>)["ui.nav_order"])).toEqual([["/mail"], order]);
    expect(stored["ui.nav_order"]).toEqual(order);
    expect([...menu.querySelectorAll(".menu-order-label")].map((label) => label.textContent)[1]).toBe("Почта");
  });
});

describe("Enter in a provider's form", () => {
  it.each([
    ["the key field saves the provider", "API-ключ OpenRouter", 1],
    ["the catalogue's search box never does, half-typed key and all", "Поиск моделей OpenRouter", 0],
  ])("in %s", async (_case, field, saves) => {
    const providers = [{ provider: "openrouter", title: "OpenRouter", has_key: true, models: [] }];
    const fetch = vi.mocked(globalThis.fetch);
    const inner = fetch.getMockImplementation()!;
    fetch.mockImplementation(async (input, init) => {
      const path = String(input).replace(/^https?:\/\/[^/]+/, "");
      if (path === "/api/settings/ai-providers") {
        calls.push({ method: init?.method ?? "GET", path, body: undefined });
        return answer({ providers });
      }
      if (path === "/api/settings/ai-providers/openrouter/models") return answer({ models: [] });
      return inner(input, init);
    });
    await openPage();
    fireEvent.input(await screen.findByLabelText("API-ключ OpenRouter"), { target: { value: "sk-or-hal" } });
    const user = userEvent.setup();
    await user.type(screen.getByLabelText(field), "code{Enter}");
    await waitFor(() => expect(screen.getByRole("button", { name: "Удалить ключ" })).toBeEnabled());
    await act(async () => {});
    expect(puts("/api/settings/ai-providers")).toHaveLength(saves);
  });
});
