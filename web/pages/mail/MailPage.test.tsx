import { act, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Job, LetterSummary } from "../../core/api/types.ts";
import { setLanguage } from "../../core/i18n/language.ts";
import { DialogProvider } from "../../core/ui/confirm.tsx";
import { SYNC_POLL_MS } from "./mailList.ts";
import MailPage from "./MailPage.tsx";
import { fullLetter, installBackend, summary, type FakeBackend } from "../../test/testBackend.ts";

const DEFAULT = "limit=100&offset=0&kind=personal&direction=inbound";
const takeArrived = vi.hoisted(() => vi.fn<(...paths: string[]) => unknown[] | null>());
vi.mock("../../core/api/earlyReads.ts", async (importOriginal) => {
  const original = await importOriginal<typeof import("../../core/api/earlyReads.ts")>();
  takeArrived.mockImplementation(original.takeArrived);
  return { ...original, takeArrived };
});
// A loaded machine answers slowly; wait for conditions longer than the default second.
configure({ asyncUtilTimeout: 8000 });

let backend: FakeBackend;
let pages: Record<string, LetterSummary[]>;

function Location() {
  return <div data-testid="location">{useLocation().pathname}</div>;
}

function renderPage(path = "/mail", width = 1280) {
  Object.defineProperty(window, "innerWidth", { value: width, configurable: true });
  return render(
    <DialogProvider>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/mail" element={<MailPage />} />
          <Route path="/mail/new" element={<MailPage />} />
          <Route path="/mail/:id" element={<MailPage />} />
        </Routes>
        <Location />
      </MemoryRouter>
    </DialogProvider>,
  );
}

function listCalls(): string[] {
  return backend.paths("GET").filter((path) => path.startsWith("/api/emails?"));
}

const location = () => screen.getByTestId("location").textContent;

const scrolled = vi.fn();

beforeEach(() => {
  scrolled.mockClear();
  Element.prototype.scrollIntoView = scrolled;
  backend = installBackend();
  pages = {};
  backend.on("GET", /^\/api\/emails\?/, (call) => pages[call.path.slice("/api/emails?".length)] ?? []);
  backend.on("GET", /^\/api\/emails\/unread-count\?/, { unread: 2 });
  backend.on("GET", "/api/jobs?limit=20", []);
  backend.on("GET", "/api/settings", { settings: {}, account: { sync_folders: ["INBOX", "Отправленные"] } });
  backend.on("GET", /^\/api\/emails\/[^/?]+$/, (call) => fullLetter(call.path.split("/").pop()!));
  backend.on("GET", /\/thread$/, []);
  backend.on("GET", /\/attachments$/, []);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the list", () => {
  it("asks for the default view and its unread count with the same query, and a narrow window opens nothing", async () => {
    pages[DEFAULT] = [summary("a"), summary("b")];
    renderPage("/mail", 800);
    expect(await screen.findByText("Письмо a")).toBeInTheDocument();
    expect(backend.paths("GET")).toEqual(
      expect.arrayContaining([`/api/emails?${DEFAULT}`, `/api/emails/unread-count?${DEFAULT}`, "/api/jobs?limit=20", "/api/settings"]),
    );
    expect(document.querySelector('[data-mail-row="a"]')).toHaveAttribute("href", "/mail/a");
    expect(screen.queryByRole("combobox", { name: "Папка" })).toBeNull();
    expect(screen.getByText("Выбери письмо слева")).toBeInTheDocument();
    expect(location()).toBe("/mail");
  });

  it("draws a first list and count that arrived with the page's code in its first pass, and asks again only for a new filter", async () => {
    takeArrived.mockReturnValueOnce([[summary("a"), summary("b")], { unread: 5 }]);
    pages["limit=100&offset=0&kind=noise&direction=inbound"] = [summary("n")];
    renderPage("/mail", 800);
    expect(takeArrived).toHaveBeenCalledWith(`/api/emails?${DEFAULT}`, `/api/emails/unread-count?${DEFAULT}`);
    expect(screen.getByText("Письмо a")).toBeInTheDocument();
    expect(document.querySelector(".skeleton-set")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Шум" }));
    expect(await screen.findByText("Письмо n")).toBeInTheDocument();
    expect(listCalls()).toEqual(["/api/emails?limit=100&offset=0&kind=noise&direction=inbound"]);
  });

  it("asks for a tab's list once, at the press, and draws all its rows", async () => {
    const noise = "limit=100&offset=0&kind=noise&direction=inbound";
    pages[DEFAULT] = [summary("a"), summary("b")];
    pages[noise] = Array.from({ length: 60 }, (_, index) => summary(`n${index}`, { kind: "bulk" }));
    renderPage("/mail", 800);
    await screen.findByText("Письмо a");
    fireEvent.click(screen.getByRole("button", { name: "Шум" }));
    // The press asks for the list; the placeholder and the rows follow.
    expect(listCalls().at(-1)).toBe(`/api/emails?${noise}`);
    await screen.findByText("Письмо n0");
    await waitFor(() => expect(document.querySelectorAll("[data-mail-row]")).toHaveLength(60));
    await act(async () => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(listCalls().filter((path) => path === `/api/emails?${noise}`)).toHaveLength(1);
    expect(backend.paths("GET").filter((path) => path === `/api/emails/unread-count?${noise}`)).toHaveLength(1);
  });

  it("waits 260 ms after the last key of a search, and leaves blank searches out", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    renderPage("/mail", 800);
    await act(async () => vi.advanceTimersByTimeAsync(0));
    const before = listCalls().length;
    const search = screen.getByRole("searchbox", { name: "Поиск по письмам" });
    fireEvent.input(search, { target: { value: "отч" } });
    await act(async () => vi.advanceTimersByTimeAsync(259));
    fireEvent.input(search, { target: { value: "отчёт " } });
    await act(async () => vi.advanceTimersByTimeAsync(259));
    expect(listCalls()).toHaveLength(before);
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(listCalls().slice(before)).toEqual([`/api/emails?${DEFAULT}&q=%D0%BE%D1%82%D1%87%D1%91%D1%82`]);
    fireEvent.input(search, { target: { value: "" } });
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(listCalls().at(-1)).toBe(`/api/emails?${DEFAULT}`);
  });

  it("loads more after a page of 100 and adds only the letters not held yet", async () => {
    pages[DEFAULT] = Array.from({ length: 100 }, (_, index) => summary(`p${index}`));
    pages["limit=100&offset=100&kind=personal&direction=inbound"] = [summary("p99"), summary("new1"), summary("p5"), summary("new2")];
    renderPage("/mail", 800);
    await userEvent.click(await screen.findByRole("button", { name: "Показать ещё" }));
    await screen.findByText("Письмо new2");
    expect(document.querySelectorAll("[data-mail-row]")).toHaveLength(102);
    expect(screen.queryByRole("button", { name: "Показать ещё" })).toBeNull();
  }, 60_000);

  it("redraws the kept rows in the new language on a switch", async () => {
    pages[DEFAULT] = [summary("a", { flags: [] }), summary("b")];
    renderPage("/mail", 800);
    const row = await screen.findByText("Письмо a");
    expect(within(row.closest("li")!).getByText("непрочитано")).toBeInTheDocument();
    try {
      await act(async () => setLanguage("en"));
      await waitFor(() => expect(within(row.closest("li")!).getByText("unread")).toBeInTheDocument());
      expect(within(row.closest("li")!).getByRole("button", { name: "Move to Trash on the mail server" })).toBeInTheDocument();
    } finally {
      act(() => setLanguage("ru"));
    }
  });

  it("shows the error in place of the list", async () => {
    backend.on("GET", /^\/api\/emails\?/, () => new Response(JSON.stringify({ detail: "Почтовый сервер недоступен" }), { status: 502 }));
    renderPage("/mail", 800);
    expect(await screen.findByText("Почтовый сервер недоступен")).toBeInTheDocument();
    expect(document.querySelector("[data-mail-row]")).toBeNull();
  });

  it("marks everything of the filter read after the question, without the search", async () => {
    pages[DEFAULT] = [summary("a", { flags: [] }), summary("b")];
    backend.on("POST", "/api/emails/seen-all", { ok: true });
    backend.on("GET", "/api/settings", { settings: {}, account: { sync_folders: ["INBOX", "Отправленные", "Школа"] } });
    pages["limit=100&offset=0&folder=%D0%A8%D0%BA%D0%BE%D0%BB%D0%B0&kind=personal&direction=inbound"] = [summary("a", { flags: [] }), summary("b")];
    renderPage("/mail", 800);
    await userEvent.selectOptions(await screen.findByRole("combobox", { name: "Папка" }), "Школа");
    await waitFor(() => expect(listCalls().at(-1)).toContain("folder="));
    await screen.findByText("Письмо a");
    await userEvent.click(screen.getByRole("button", { name: "Прочитать все письма в этом фильтре (2)" }));
    const question = await screen.findByRole("alertdialog", { name: "Прочитать все письма?" });
    expect(question).toHaveTextContent("Отметка поставится на почтовом сервере — в папке «Школа», фильтр «переписка». В списке сейчас непрочитанных: 1.");
    await userEvent.click(within(question).getByRole("button", { name: "Прочитать все" }));
    await waitFor(() =>
      expect(backend.calls.filter((call) => call.method === "POST")).toEqual([
        { method: "POST", path: "/api/emails/seen-all", body: { folder: "Школа", kind: "personal", direction: "inbound" } },
      ]),
    );
  });
});

describe("opening letters", () => {
  it("opens the first inbound letter by itself on a wide window, in place of /mail", async () => {
    pages[DEFAULT] = [summary("s", { direction: "sent" }), summary("a"), summary("b")];
    renderPage("/mail", 1280);
    await waitFor(() => expect(location()).toBe("/mail/a"));
  });

  it.each([
    ["Latin", "j", "k"],
    ["Russian", "о", "л"],
  ])("moves through the list with the keys of the %s layout, within its ends", async (_layout, next, previous) => {
    pages[DEFAULT] = [summary("a"), summary("b"), summary("c")];
    renderPage("/mail", 800);
    await screen.findByText("Письмо a");
    const press = (key: string) => fireEvent.keyDown(window, { key });
    press(next);
    await waitFor(() => expect(location()).toBe("/mail/a"));
    expect(scrolled).toHaveBeenLastCalledWith({ block: "nearest" });
    press(next);
    await waitFor(() => expect(location()).toBe("/mail/b"));
    press(next);
    press(next);
    await waitFor(() => expect(location()).toBe("/mail/c"));
    press(previous);
    await waitFor(() => expect(location()).toBe("/mail/b"));
    fireEvent.keyDown(screen.getByRole("searchbox"), { key: next });
    fireEvent.keyDown(window, { key: next, ctrlKey: true });
    await act(async () => {});
    expect(location()).toBe("/mail/b");
    expect(listCalls()).toHaveLength(1);
  });

  const editorOf = (name: RegExp) => {
    const area = screen.getByRole("textbox", { name });
    return (text: string) => {
      area.innerHTML = `<div>${text}</div>`;
      fireEvent.input(area);
    };
  };

  it.each<[string, string, () => Promise<void>]>([
    [
      "a reply written and its dock closed, the focus on a dock button",
      "/mail/a",
      async () => {
        await userEvent.click(await screen.findByRole("button", { name: /Просто ответить/ }));
        editorOf(/Текст ответа/)("Спасибо, буду.");
        await userEvent.click(screen.getByRole("button", { name: "Свернуть (Esc)" }));
        screen.getByRole("button", { name: /Просто ответить/ }).focus();
      },
    ],
    [
      "a forward with a recipient",
      "/mail/a",
      async () => {
        await userEvent.click(await screen.findByRole("button", { name: "Переслать", expanded: false }));
        await userEvent.type(screen.getByRole("combobox", { name: "Кому" }), "orlov@mail.ru,");
        screen.getByRole("button", { name: "Переслать", expanded: true }).focus();
      },
    ],
    [
      "a new letter with a subject",
      "/mail/new",
      async () => {
        await userEvent.type(await screen.findByRole("textbox", { name: "Тема" }), "Расписание");
        (document.activeElement as HTMLElement).blur();
      },
    ],
    [
      "a question open",
      "/mail/a",
      async () => {
        const row = (await screen.findAllByText("Письмо b"))[0].closest("li")!;
        await userEvent.click(within(row).getByRole("button", { name: "Убрать письмо в корзину на сервере" }));
        await screen.findByRole("alertdialog");
      },
    ],
  ])("keeps the letter while %s: the list keys do nothing", async (_case, path, prepare) => {
    pages[DEFAULT] = [summary("a"), summary("b"), summary("c")];
    renderPage(path, 800);
    await screen.findAllByText("Письмо b");
    await prepare();
    for (const key of ["j", "о"]) fireEvent.keyDown(document.activeElement ?? window, { key });
    await act(async () => {});
    expect(location()).toBe(path);
  });

  it("fetches the next and previous letters while one is read without marking them, and opening one marks it read without asking again", async () => {
    pages[DEFAULT] = [summary("a", { flags: [] }), summary("b", { flags: [] }), summary("c", { flags: [] })];
    for (const id of ["a", "b", "c"]) backend.on("GET", `/api/emails/${id}`, fullLetter(id, { flags: [], subject: `Тема ${id}` }));
    backend.on("POST", /\/seen$/, { flags: ["\\Seen"] });
    renderPage("/mail/b", 800);
    await waitFor(() =>
      expect(backend.paths("GET")).toEqual(expect.arrayContaining(["/api/emails/c", "/api/emails/c/thread", "/api/emails/a", "/api/emails/a/thread"])),
    );
    expect(backend.paths("POST")).toEqual(["/api/emails/b/seen"]);
    fireEvent.keyDown(window, { key: "j" });
    expect(await screen.findByRole("heading", { name: "Тема c" })).toBeInTheDocument();
    await waitFor(() => expect(backend.paths("POST")).toEqual(["/api/emails/b/seen", "/api/emails/c/seen"]));
    expect(backend.paths("GET").filter((path) => path === "/api/emails/c")).toHaveLength(1);
  });

  it("moves on from a letter whose reply dock is open but empty", async () => {
    pages[DEFAULT] = [summary("a"), summary("b")];
    renderPage("/mail/a", 800);
    await userEvent.click(await screen.findByRole("button", { name: /Просто ответить/ }));
    screen.getByRole("button", { name: "Свернуть (Esc)" }).focus();
    fireEvent.keyDown(document.activeElement!, { key: "j" });
    await waitFor(() => expect(location()).toBe("/mail/b"));
  });

  it("deletes the open letter from the list after the question and returns to /mail", async () => {
    pages[DEFAULT] = [summary("a"), summary("b", { subject: "" })];
    backend.on("POST", "/api/emails/b/delete", undefined);
    renderPage("/mail/b", 800);
    const row = (await screen.findAllByText("(без темы)"))[0].closest("li")!;
    await userEvent.click(within(row).getByRole("button", { name: "Убрать письмо в корзину на сервере" }));
    const question = await screen.findByRole("alertdialog", { name: "Убрать письмо в корзину?" });
    expect(question).toHaveTextContent("(без темы)");
    await userEvent.click(within(question).getByRole("button", { name: /Удалить/ }));
    await waitFor(() => expect(location()).toBe("/mail"));
    expect(backend.paths("POST")).toEqual(["/api/emails/b/delete"]);
  });
});

describe("synchronisation", () => {
  const job = (status: Job["status"]): Job => ({
    id: "sync-1",
    type: "imap_sync",
    status,
    message: "Папка INBOX",
    error: null,
    progress_current: 3,
    progress_total: 10,
    created_at: "2026-12-15T09:00:00.000Z",
    started_at: "2026-12-15T09:00:01.000Z",
    finished_at: null,
  });
  const lookups = () => backend.paths("GET").filter((path) => path === "/api/jobs?limit=20").length;
  const tick = (times = 1) => act(async () => void vi.advanceTimersByTime(SYNC_POLL_MS * times));
  // An answer arrives, and the page has a task's time to take it in before the clock moves on.
  const arrive = (deliver: () => void) =>
    act(async () => {
      deliver();
      await new Promise((resolve) => setTimeout(resolve, 0));
    });

  it("starts once for a double press, then looks the job up and reloads every 3 s, never piling up, until it ends", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    pages[DEFAULT] = [summary("a")];
    let started: (answer: Job) => void = () => {};
    backend.on("POST", "/api/jobs/imap_sync/start", () => new Promise<Job>((resolve) => (started = resolve)));
    renderPage("/mail", 800);
    await screen.findByText("Письмо a");
    const button = screen.getByRole("button", { name: "Синхронизировать почту" });
    fireEvent.click(button);
    fireEvent.click(button);
    await act(async () => {});
    expect(backend.paths("POST")).toEqual(["/api/jobs/imap_sync/start"]);
    expect(button).toBeDisabled();

    const answers: ((jobs: Job[]) => void)[] = [];
    backend.on("GET", "/api/jobs?limit=20", () => new Promise<Job[]>((resolve) => answers.push(resolve)));
    await act(async () => started(job("running")));
    expect(await screen.findByText("Папка INBOX")).toBeInTheDocument();
    const before = { lookups: lookups(), lists: listCalls().length };
    await tick();
    expect(lookups()).toBe(before.lookups + 1);
    expect(listCalls().length).toBe(before.lists + 1);
    // A slow link: ticks pass while the lookup is on its way.
    await tick(3);
    expect(lookups()).toBe(before.lookups + 1);
    await arrive(() => answers[0]([job("running")]));
    await tick();
    expect(lookups()).toBe(before.lookups + 2);
    await arrive(() => answers[1]([{ ...job("done"), finished_at: "2026-12-15T09:02:00.000Z" }]));
    await tick(3);
    expect(lookups()).toBe(before.lookups + 2);
    expect(screen.getByRole("button", { name: "Синхронизировать почту" })).toBeEnabled();
    expect(screen.queryByText("Папка INBOX")).toBeNull();
  });
});
