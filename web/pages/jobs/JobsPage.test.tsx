import { act, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Job } from "../../core/api/types.ts";
import { setLanguage } from "../../core/i18n/language.ts";
import { DialogProvider } from "../../core/ui/confirm.tsx";
import JobsPage, { POLL_MS } from "./JobsPage.tsx";

const apiRequest = vi.hoisted(() => vi.fn<(path: string, init?: RequestInit) => Promise<unknown>>());
vi.mock("../../core/api/client.ts", () => ({ apiRequest }));

function job(id: string, status: Job["status"], message: string): Job {
  return {
    id,
    type: "style_profile",
    status,
    message,
    error: null,
    progress_current: 0,
    progress_total: 0,
    created_at: "2026-12-15T09:00:00.000Z",
    started_at: null,
    finished_at: null,
  };
}

/** The job list is answered by hand; the rest at once. */
function backend(start: () => Promise<unknown> = () => Promise.resolve({})) {
  const lists: ((jobs: Job[]) => void)[] = [];
  apiRequest.mockImplementation((path, init) => {
    if (init?.method === "POST") return start();
    if (path === "/api/jobs/types") return Promise.resolve(["imap_sync", "email_reindex"]);
    if (path.startsWith("/api/jobs?")) return new Promise((resolve) => lists.push(resolve as (jobs: Job[]) => void));
    return Promise.resolve(null);
  });
  return lists;
}

const asked = (prefix: string) => apiRequest.mock.calls.filter(([path, init]) => path.startsWith(prefix) && (init?.method ?? "GET") === "GET").length;
const starts = () => apiRequest.mock.calls.filter(([, init]) => init?.method === "POST").map(([path]) => path);

async function openJobs(title = "Синхронизация почты") {
  render(
    <MemoryRouter>
      <DialogProvider>
        <JobsPage />
      </DialogProvider>
    </MemoryRouter>,
  );
  await screen.findByText(title);
}

// Only the poll's interval is faked; waitFor rechecks on that interval, so the
// tests settle promises with act and then look.
beforeEach(() => {
  apiRequest.mockReset();
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
});
afterEach(() => {
  vi.useRealTimers();
  setLanguage("ru");
});

describe("the operations' polls", () => {
  it("ask again only once the last answer came, and never let an older answer replace a newer one", async () => {
    const lists = backend();
    await openJobs();
    expect(asked("/api/jobs?")).toBe(1);
    // A slow link: three ticks pass while the first list is on its way.
    await act(async () => void vi.advanceTimersByTime(POLL_MS * 3));
    expect(asked("/api/jobs?")).toBe(1);
    await act(async () => lists[0]([job("j1", "running", "Папка INBOX")]));
    await act(async () => void vi.advanceTimersByTime(POLL_MS));
    expect(asked("/api/jobs?")).toBe(2);
    // A start's reload overtakes the poll still on its way.
    const [sync] = screen.getAllByRole("button", { name: "Запустить" });
    fireEvent.click(sync);
    await act(async () => {});
    expect(asked("/api/jobs?")).toBe(3);
    await act(async () => lists[2]([job("j2", "queued", "новый запуск")]));
    await act(async () => lists[1]([job("j1", "running", "старый ответ")]));
    expect(screen.getByText("новый запуск")).toBeInTheDocument();
    expect(screen.queryByText("старый ответ")).toBeNull();
  });
});

describe("starting an operation", () => {
  it("sends one start for a double press of Запустить", async () => {
    let started: (value: unknown) => void = () => {};
    const lists = backend(() => new Promise((resolve) => (started = resolve)));
    await openJobs();
    await act(async () => lists[0]([]));
    const [sync] = screen.getAllByRole("button", { name: "Запустить" });
    fireEvent.click(sync);
    fireEvent.click(sync);
    expect(starts()).toEqual(["/api/jobs/imap_sync/start"]);
    await act(async () => started({}));
    expect(asked("/api/jobs?")).toBe(2);
    expect(starts()).toHaveLength(1);
  });

  it("asks its question in the interface's language", async () => {
    const lists = backend();
    await act(async () => setLanguage("en"));
    await openJobs("Full reindex");
    await act(async () => lists[0]([]));
    const runs = screen.getAllByRole("button", { name: "Run" });
    fireEvent.click(runs[1]);
    const dialog = await screen.findByRole("alertdialog");
    expect(dialog).toHaveTextContent("Run this operation?");
    expect(dialog).not.toHaveTextContent("Запустить");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await act(async () => {});
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(starts()).toEqual([]);
  });
});
