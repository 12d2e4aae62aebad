import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Task } from "../../core/api/types.ts";
import { DialogProvider } from "../../core/ui/confirm.tsx";
import BoardPage from "./BoardPage.tsx";

const apiRequest = vi.hoisted(() => vi.fn<(path: string, init?: RequestInit) => Promise<unknown>>());
vi.mock("../../core/api/client.ts", () => ({ apiRequest }));

const REMINDED: Task = {
  id: "t1",
  title: "Сдать отчёт",
  details: null,
  due_at: null,
  due_text: null,
  status: "inbox",
  category: "medium",
  personal: false,
  source_email_id: null,
  source_subject: null,
  created_at: "2026-12-14T09:00:00.000Z",
  done_at: null,
  calendar_uid: null,
  remind_at: "2026-12-15T18:00:00.000Z",
  remind_id: "old-reminder",
};

/** Answers the list with the task, and the given outcome for everything else; records what was sent. */
function backend(change: (path: string) => Promise<unknown>) {
  apiRequest.mockImplementation((path, init) => (!init?.method || init.method === "GET" ? Promise.resolve([REMINDED]) : change(path)));
}

const sent = () => apiRequest.mock.calls.map(([path, init]) => `${init?.method ?? "GET"} ${path}${init?.body ? ` ${String(init.body)}` : ""}`);

async function openBoard() {
  render(
    <MemoryRouter>
      <DialogProvider>
        <BoardPage />
      </DialogProvider>
    </MemoryRouter>,
  );
  await screen.findByText("Сдать отчёт");
}

beforeEach(() => apiRequest.mockReset());

describe("a second reminder", () => {
  it("is created first, then the old one is deleted, then the list reloads", async () => {
    backend(() => Promise.resolve({}));
    await openBoard();
    fireEvent.click(screen.getByRole("button", { name: "Ещё одно напоминание" }));
    fireEvent.click(screen.getByRole("button", { name: "завтра утром" }));
    await waitFor(() => expect(sent()).toHaveLength(4));
    expect(sent()).toEqual([
      "GET /api/tasks",
      'POST /api/tasks/t1/reminder {"when":"завтра утром"}',
      "DELETE /api/reminders/old-reminder",
      "GET /api/tasks",
    ]);
  });

  it("leaves the old one when creating fails, and shows why", async () => {
    backend(() => Promise.reject(new Error("Не понял, когда напомнить: «когда-нибудь»")));
    await openBoard();
    fireEvent.click(screen.getByRole("button", { name: "Ещё одно напоминание" }));
    const words = screen.getByRole("textbox", { name: "или своими словами" });
    fireEvent.change(words, { target: { value: "когда-нибудь" } });
    fireEvent.keyDown(words, { key: "Enter" });
    await screen.findByText("Не понял, когда напомнить: «когда-нибудь»");
    expect(sent()).toEqual(["GET /api/tasks", 'POST /api/tasks/t1/reminder {"when":"когда-нибудь"}']);
    // The picker stays open with the words, for another try.
    expect(screen.getByRole("textbox", { name: "или своими словами" })).toHaveValue("когда-нибудь");
  });

  it("sends nothing for blank words", async () => {
    backend(() => Promise.resolve({}));
    await openBoard();
    fireEvent.click(screen.getByRole("button", { name: "Ещё одно напоминание" }));
    fireEvent.keyDown(screen.getByRole("textbox", { name: "или своими словами" }), { key: "Enter" });
    await act(async () => {});
    expect(sent()).toEqual(["GET /api/tasks"]);
  });
});

describe("an optimistic move", () => {
  it("shows the card in its new column at once and puts it back when the backend refuses", async () => {
    let refuse: (failure: Error) => void = () => {};
    backend(() => new Promise((_, reject) => (refuse = reject)));
    await openBoard();
    fireEvent.click(screen.getByRole("button", { name: "В «Перспективное»" }));
    const later = document.querySelector('[data-task-category="later"]')!;
    expect(later.textContent).toContain("Сдать отчёт");
    await act(async () => refuse(new Error("Задача не найдена")));
    await screen.findByText("Задача не найдена");
    await waitFor(() => expect(document.querySelector('[data-task-category="medium"]')!.textContent).toContain("Сдать отчёт"));
  });
});
