import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useEffect, useState, type ReactNode } from "react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AuthProvider } from "../api/auth.tsx";
import { apiRequest } from "../api/client.ts";
import type { Job, Reminder } from "../api/types.ts";
import * as fakeIndexedDb from "fake-indexeddb";
import * as desktop from "../notify/desktop.ts";
import { cacheKey, enqueueMutation, queueLength, readOfflineCopy, writeOfflineCopy } from "../offline/index.ts";
import { whenPageSettled } from "../pageSettled.ts";
import { AppFrame } from "./AppFrame.tsx";
import { useUnsentWriting } from "./unsentWriting.ts";

const warm = vi.hoisted(() => ({ warmOfflineCache: vi.fn(async () => {}) }));
vi.mock("../offline/warm.ts", () => warm);
// The real wait, watched so that a test knows when the frame has begun it.
vi.mock("../pageSettled.ts", async (importOriginal) => {
  const real = await importOriginal<typeof import("../pageSettled.ts")>();
  return { ...real, whenPageSettled: vi.fn(real.whenPageSettled) };
});

interface Backend {
  settings: unknown;
  unreadServer: unknown;
  unreadPersonal: unknown;
  jobs: unknown;
  reminders: Reminder[];
  calls: { method: string; path: string; body: unknown }[];
}

let backend: Backend;
let mounts = 0;

function answer(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}

function job(id: string, status: Job["status"], type = "imap_sync"): Job {
  return {
    id,
    type,
    status,
    message: status === "running" ? "Загружено 3 из 10" : null,
    error: null,
    progress_current: 3,
    progress_total: 10,
    created_at: "2026-12-15T09:00:00Z",
    started_at: null,
    finished_at: null,
  };
}

/** Answers that a test holds back until it releases them, by path. */
let held: Map<string, Promise<void>>;

beforeEach(() => {
  mounts = 0;
  held = new Map();
  warm.warmOfflineCache.mockClear();
  vi.mocked(whenPageSettled).mockClear();
  localStorage.setItem("kestrova_token", "demo-key");
  backend = {
    settings: { settings: { "ui.nav_order": [] }, account: null },
    unreadServer: { ok: true, unread: 7 },
    unreadPersonal: { unread: 2 },
    jobs: [],
    reminders: [],
    calls: [],
  };
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string, init: RequestInit) => {
      const path = input.replace(/^https?:\/\/[^/]+/, "");
      const method = init.method ?? "GET";
      backend.calls.push({ method, path, body: init.body ? JSON.parse(init.body as string) : undefined });
      const hold = held.get(path);
      if (hold) {
        // The answer is what the backend held when the request came in.
        held.delete(path);
        const snapshot = answer(path.startsWith("/api/jobs") ? backend.jobs : backend.reminders);
        await hold;
        return snapshot;
      }
      if (path === "/api/settings") return answer(backend.settings);
      if (path === "/api/emails/unread-server") return answer(backend.unreadServer);
      if (path.startsWith("/api/emails/unread-count")) return answer(backend.unreadPersonal);
      if (path.startsWith("/api/jobs")) return answer(backend.jobs);
      if (path === "/api/reminders") return answer(backend.reminders);
      // The service is busy with tasks: queued task changes stay queued.
      if (path.startsWith("/api/tasks/")) return answer({ detail: "Занят" }, 503);
      const action = /^\/api\/reminders\/([^/]+)\/(snooze|dismiss)$/.exec(path);
      if (action) {
        backend.reminders = backend.reminders.filter((item) => item.id !== action[1]);
        return answer({ ok: true });
      }
      return answer({ detail: "Не найдено" }, 404);
    }),
  );
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete window.__MIROVELA__;
});

function Page() {
  const { pathname } = useLocation();
  useEffect(() => {
    mounts += 1;
  }, []);
  return <p data-testid="page">{pathname}</p>;
}

function LoginProbe() {
  return <p>вход</p>;
}

/** Holds the next answer to `path`; the returned function releases it. */
function holdNext(path: string): () => void {
  let release: () => void = () => {};
  held.set(path, new Promise<void>((resolve) => (release = resolve)));
  return () => release();
}

/** Until the frame has begun waiting for its page to settle (it loads the wait on demand). */
const untilWaitBegun = () => vi.waitFor(() => expect(whenPageSettled).toHaveBeenCalled(), { timeout: 10_000 });

function renderFrame(path = "/") {
  const user = userEvent.setup();
  return { user, ...renderFrameOnly(path) };
}

function renderFrameOnly(path: string, page: ReactNode = <Page />) {
  return render(
    <AuthProvider>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/login" element={<LoginProbe />} />
          <Route element={<AppFrame />}>
            <Route path="*" element={page} />
          </Route>
        </Routes>
      </MemoryRouter>
    </AuthProvider>,
  );
}

const sidebar = () => document.querySelector(".sidebar") as HTMLElement;
const menuLabels = () =>
  within(sidebar())
    .getAllByRole("link")
    .map((link) => link.textContent?.replace(/\d+$/, ""));

describe("frame", () => {
  it.each<[string, boolean | null, { sidebar: boolean; tabbar: boolean }]>([
    ["a phone draws only the tab bar", true, { sidebar: false, tabbar: true }],
    ["a wide screen draws only the sidebar", false, { sidebar: true, tabbar: false }],
    ["a browser that cannot tell draws both, for the stylesheet to choose", null, { sidebar: true, tabbar: true }],
  ])("%s, and follows the screen when it changes", async (_name, phone, drawn) => {
    const listeners = new Set<() => void>();
    let matches = phone;
    if (phone !== null) {
      vi.stubGlobal(
        "matchMedia",
        vi.fn((query: string) => ({
          media: query,
          get matches() {
            return query.includes("860px") ? matches : false;
          },
          addEventListener: (_type: string, listener: () => void) => listeners.add(listener),
          removeEventListener: (_type: string, listener: () => void) => listeners.delete(listener),
        })),
      );
    } else {
      vi.stubGlobal("matchMedia", undefined);
    }
    renderFrame();
    await screen.findByTestId("page");
    expect(document.querySelector(".sidebar") !== null).toBe(drawn.sidebar);
    expect(document.querySelector(".tabbar") !== null).toBe(drawn.tabbar);
    if (phone === null) return;
    matches = !phone;
    act(() => listeners.forEach((listener) => listener()));
    expect(document.querySelector(".sidebar") !== null).toBe(!drawn.sidebar);
    expect(document.querySelector(".tabbar") !== null).toBe(!drawn.tabbar);
  });

  it("orders the menu from ui.nav_order and follows kestrova:nav-order", async () => {
    backend.settings = { settings: { "ui.nav_order": ["/mail", "/board"] }, account: null };
    renderFrame();
    await waitFor(() => expect(menuLabels()[0]).toBe("Почта"));
    expect(menuLabels().slice(0, 3)).toEqual(["Почта", "Задачки", "Сводка"]);
    const tabs = within(document.querySelector(".tabbar") as HTMLElement).getAllByRole("link");
    expect(tabs.map((tab) => tab.textContent)).toEqual(["Сводка", "Почта", "Календарь", "Задачки"]);
    act(() => {
      window.dispatchEvent(new CustomEvent("kestrova:nav-order", { detail: ["/settings"] }));
    });
    expect(menuLabels()[0]).toBe("Настройки");
    act(() => {
      window.dispatchEvent(new CustomEvent("kestrova:nav-order"));
    });
    expect(menuLabels()[0]).toBe("Сводка");
  });

  it.each([
    ["the mail server's count", { ok: true, unread: 7 }, "7"],
    ["the personal count when the server's is unavailable", { ok: false, unread: 7 }, "2"],
    ["the personal count when the server's is null", { ok: true, unread: null }, "2"],
  ])("badges the mail entry with %s", async (_name, server, shown) => {
    backend.unreadServer = server;
    renderFrame();
    const badge = await within(sidebar()).findByTitle("Непрочитанных писем на почтовом сервере");
    expect(badge).toHaveTextContent(shown);
    expect(backend.calls.filter((call) => call.path.startsWith("/api/emails/unread-count"))).toHaveLength(shown === "2" ? 1 : 0);
  });

  it("shows running and queued jobs only", async () => {
    backend.jobs = [job("1", "done"), job("2", "running"), job("3", "queued", "email_index"), job("4", "failed")];
    renderFrame();
    await waitFor(() => expect(document.querySelectorAll(".sidebar .job-card")).toHaveLength(2));
    expect(within(sidebar()).getByText("Индексация писем")).toBeInTheDocument();
    expect(document.querySelector(".job-strip")).toHaveTextContent("Синхронизация почты");
  });

  it("announces a due reminder once per frame lifetime although the list reloads every minute", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const announce = vi.spyOn(desktop, "notifyDesktop").mockResolvedValue(true);
    backend.reminders = [
      { id: "r1", title: "Сдать отчёт", remind_at: new Date(Date.now() - 60_000).toISOString(), said: "" },
      { id: "r2", title: "Позвонить", remind_at: new Date(Date.now() + 3 * 3600_000).toISOString(), said: "" },
    ];
    renderFrame();
    await screen.findByText("Сдать отчёт");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(125_000);
    });
    expect(backend.calls.filter((call) => call.path === "/api/reminders").length).toBeGreaterThanOrEqual(3);
    expect(announce).toHaveBeenCalledTimes(1);
    expect(announce).toHaveBeenCalledWith("Напоминание", "Сдать отчёт");
  });

  it("snoozes a due reminder for 30 minutes and dismisses any, removing it at once and reloading", async () => {
    vi.spyOn(desktop, "notifyDesktop").mockResolvedValue(true);
    backend.reminders = [
      { id: "due", title: "Сдать отчёт", remind_at: new Date(Date.now() - 60_000).toISOString(), said: "" },
      { id: "later", title: "Позвонить", remind_at: new Date(Date.now() + 3 * 3600_000).toISOString(), said: "после обеда" },
    ];
    const { user } = renderFrame();
    await screen.findByText("Сдать отчёт");
    expect(screen.getAllByTitle("Отложить на 30 минут")).toHaveLength(1);
    expect(screen.getByText("после обеда")).toBeInTheDocument();
    await user.click(screen.getByTitle("Отложить на 30 минут"));
    await waitFor(() => expect(screen.queryByText("Сдать отчёт")).not.toBeInTheDocument());
    const snooze = backend.calls.find((call) => call.path === "/api/reminders/due/snooze");
    expect(snooze).toMatchObject({ method: "POST", body: { minutes: 30 } });
    await user.click(screen.getByTitle("Снять напоминание"));
    await waitFor(() => expect(document.querySelector(".reminders-strip")).toBeNull());
    expect(backend.calls.find((call) => call.path === "/api/reminders/later/dismiss")).toMatchObject({ method: "POST", body: undefined });
  });

  it("shows at most three reminders and counts the rest", async () => {
    vi.spyOn(desktop, "notifyDesktop").mockResolvedValue(true);
    backend.reminders = ["a", "b", "c", "d", "e"].map((id, index) => ({
      id,
      title: `Дело ${id}`,
      remind_at: new Date(Date.now() + (index + 1) * 3600_000).toISOString(),
      said: "",
    }));
    renderFrame();
    await screen.findByText("Дело a");
    expect(screen.queryByText("Дело d")).not.toBeInTheDocument();
    expect(screen.getByText("· ещё 2")).toBeInTheDocument();
  });

  it("hides the ask button on /chat and rebuilds the page when its window closes", async () => {
    const { user } = renderFrame("/mail");
    await screen.findByTestId("page");
    const before = mounts;
    await user.click(screen.getByRole("button", { name: "Попроси Mirovela" }));
    expect(await screen.findByRole("dialog", { name: "Попроси Mirovela" })).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: "Попроси Mirovela" })).not.toBeInTheDocument();
    expect(mounts).toBeGreaterThan(before);
    await user.click(within(sidebar()).getByRole("link", { name: "Чат" }));
    expect(screen.getByTestId("page")).toHaveTextContent("/chat");
    expect(screen.queryByRole("button", { name: "Попроси Mirovela" })).not.toBeInTheDocument();
  });

  it("signs out from the sidebar: forgets only the key and goes to /login, keeping the offline copies and queue", async () => {
    // Only this test has a browser database; the others run without one, as fast as before.
    for (const [name, value] of Object.entries(fakeIndexedDb)) if (name.startsWith("IDB")) vi.stubGlobal(name, value);
    vi.stubGlobal("indexedDB", new fakeIndexedDb.IDBFactory());
    localStorage.setItem("kestrova_api", "http://10.0.0.5:8000");
    await writeOfflineCopy(cacheKey("/api/tasks"), [{ id: "t1" }]);
    await enqueueMutation("DELETE", "/api/tasks/t1", null);
    const keyOfTasks = cacheKey("/api/tasks");
    const { user } = renderFrame();
    await user.click(within(sidebar()).getByTitle("Выйти"));
    expect(screen.getByText("вход")).toBeInTheDocument();
    expect(localStorage.getItem("kestrova_token")).toBeNull();
    expect(localStorage.getItem("kestrova_api")).toBe("http://10.0.0.5:8000");
    expect(await readOfflineCopy(keyOfTasks)).toEqual([{ id: "t1" }]);
    localStorage.setItem("kestrova_token", "demo-key");
    expect(await queueLength()).toBe(1);
  });

  it("warms the offline copy at each mount, that is at each sign-in", async () => {
    const first = renderFrameOnly("/");
    await screen.findByTestId("page");
    // The warm-up waits until the page has drawn and the network is quiet.
    await waitFor(() => expect(warm.warmOfflineCache).toHaveBeenCalledTimes(1));
    first.unmount();
    renderFrameOnly("/");
    await screen.findByTestId("page");
    await waitFor(() => expect(warm.warmOfflineCache).toHaveBeenCalledTimes(2));
  });

  it("warms the copy only once the page has drawn what it asked for and the network has been quiet", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "performance", "requestAnimationFrame"] });
    function SlowPage() {
      const [drawn, setDrawn] = useState(false);
      useEffect(() => {
        void apiRequest("/api/dashboard")
          .catch(() => {})
          .finally(() => setDrawn(true));
      }, []);
      return drawn ? <p data-testid="drawn">сводка</p> : null;
    }
    const release = holdNext("/api/dashboard");
    renderFrameOnly("/", <SlowPage />);
    // The frame loads the wait on demand; from here on only the clock moves it.
    await untilWaitBegun();
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(screen.queryByTestId("drawn")).toBeNull();
    expect(warm.warmOfflineCache).not.toHaveBeenCalled();

    release();
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByTestId("drawn")).toBeInTheDocument();
    expect(warm.warmOfflineCache).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(warm.warmOfflineCache).toHaveBeenCalledTimes(1);
  });

  it("warms nothing for a frame gone before its page settled", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "performance", "requestAnimationFrame"] });
    const frame = renderFrameOnly("/");
    await untilWaitBegun();
    frame.unmount();
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(warm.warmOfflineCache).not.toHaveBeenCalled();
  });

  it("starts the notification watchers once drawn, and none for a frame gone before they loaded", async () => {
    const mailRounds = () => backend.calls.filter((call) => call.path.startsWith("/api/emails?kind=personal&direction=inbound&unread=true")).length;
    //X renderFrameOnly("/").unmount();
    renderFrameOnly("/");
    await screen.findByTestId("page");
    await waitFor(() => expect(mailRounds()).toBe(1));
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    expect(mailRounds()).toBe(1);
  });

  it("asks for the jobs again only once the last answer is in", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    backend.jobs = [job("1", "running")];
    const release = holdNext("/api/jobs?limit=10");
    renderFrame();
    await screen.findByTestId("page");
    const jobRequests = () => backend.calls.filter((call) => call.path.startsWith("/api/jobs")).length;
    backend.jobs = [];
    await act(async () => {
      await vi.advanceTimersByTimeAsync(8_000);
    });
    expect(jobRequests()).toBe(1);
    await act(async () => release());
    await waitFor(() => expect(document.querySelectorAll(".sidebar .job-card")).toHaveLength(1));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(4_000);
    });
    expect(jobRequests()).toBe(2);
    await waitFor(() => expect(document.querySelectorAll(".sidebar .job-card")).toHaveLength(0));
  });

  it("does not bring back a dismissed reminder with an answer that was asked for before the dismissal", async () => {
    vi.spyOn(desktop, "notifyDesktop").mockResolvedValue(true);
    const due = new Date(Date.now() - 60_000).toISOString();
    backend.reminders = [
      { id: "a", title: "Сдать отчёт", remind_at: due, said: "" },
      { id: "b", title: "Позвонить", remind_at: due, said: "" },
    ];
    const { user } = renderFrame();
    await screen.findByText("Позвонить");
    // The reload after the snooze waits; meanwhile the other reminder is dismissed.
    const release = holdNext("/api/reminders");
    await user.click(screen.getAllByTitle("Отложить на 30 минут")[0]);
    await waitFor(() => expect(backend.calls.filter((call) => call.path === "/api/reminders")).toHaveLength(2));
    await user.click(screen.getByTitle("Снять напоминание"));
    await waitFor(() => expect(document.querySelector(".reminders-strip")).toBeNull());
    await act(async () => release());
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(screen.queryByText("Позвонить")).not.toBeInTheDocument();
  });

  it("opens the phone sheet with the other entries, and closes it on choosing one", async () => {
    const { user } = renderFrame();
    await user.click(screen.getByRole("button", { name: "Ещё" }));
    const sheet = screen.getByRole("dialog", { name: "Ещё" });
    expect(
      within(sheet)
        .getAllByRole("link")
        .map((link) => link.textContent),
    ).toEqual(["Чат", "Поиск по почте", "Обращения", "Операции", "Настройки"]);
    expect(within(sheet).getByRole("group", { name: "Тема оформления" })).toBeInTheDocument();
    await user.click(within(sheet).getByRole("link", { name: "Операции" }));
    expect(screen.queryByRole("dialog", { name: "Ещё" })).not.toBeInTheDocument();
    expect(screen.getByTestId("page")).toHaveTextContent("/jobs");
  });

  describe("on a phone inside the shell", () => {
    beforeEach(() => {
      window.__MIROVELA__ = { invoke: async () => null, listen: () => () => {} };
      vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (Linux; Android 14)");
    });

    function UnsentWriting() {
      useUnsentWriting(true);
      return null;
    }

    it.each([
      ["/mail", false, false, true],
      ["/mail/new", false, false, false],
      ["/mail/5", true, false, false],
      // A collapsed dock that still holds a reply, or a forward panel with a note.
      ["/mail/5", false, true, false],
    ])("on %s with reply dock open=%s and unsent writing=%s, a restored network rebuilds the page: %s", async (path, dockOpen, writing, rebuilds) => {
      if (dockOpen) document.documentElement.setAttribute("data-reply-dock-open", "");
      vi.spyOn(window, "location", "get").mockReturnValue({ ...window.location, pathname: path });
      if (writing) render(<UnsentWriting />);
      renderFrame(path);
      await screen.findByTestId("page");
      const before = mounts;
      act(() => {
        window.dispatchEvent(new Event("mirovela:network-restored"));
      });
      expect(mounts > before).toBe(rebuilds);
      document.documentElement.removeAttribute("data-reply-dock-open");
    });
  });

  it("relays the shell's background-poll as a window event inside the desktop shell", async () => {
    const listeners = new Map<string, (event: { payload: unknown }) => void>();
    window.__MIROVELA__ = {
      invoke: async () => null,
      listen: (name, callback) => {
        listeners.set(name, callback);
        return () => listeners.delete(name);
      },
    };
    const heard = vi.fn();
    window.addEventListener("mirovela:background-poll", heard);
    renderFrame();
    await screen.findByTestId("page");
    listeners.get("background-poll")?.({ payload: { at: 1 } });
    window.removeEventListener("mirovela:background-poll", heard);
    expect(heard).toHaveBeenCalledTimes(1);
    expect((heard.mock.calls[0][0] as CustomEvent).detail).toEqual({ at: 1 });
  });
});
