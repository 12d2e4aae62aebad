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

beforeEach(() => {
  apiRequest.mockReset();
});

describe("a second reminder", () => {
  it("is created first, then the old one is deleted, then the list reloads", async () => {
    backend(() => Promise.resolve({}));
    await openBoard();
    fireEvent.click(screen.getByRole("button", { name: "Ещё одно напоминание" }));
    fireEvent.click(screen.getByRole("button", { name: "завтра утром" }));
    await waitFor(() => expect(sent()).toHaveLength(4));
    expect(sent()).toEqual(["GET /api/tasks", 'POST /api/tasks/t1/reminder {"when":"завтра утром"}', "DELETE /api/reminders/old-reminder", "GET /api/tasks"]);
  });

  it("leaves the old one when creating fails, and shows why", async () => {
    backend(() => Promise.reject(new Error("Не понял, когда напомнить: «когда-нибудь»")));
    await openBoard();
    fireEvent.click(screen.getByRole("button", { name: "Ещё одно напоминание" }));
    const words = screen.getByRole("textbox", { name: "или своими словами" });
    fireEvent.input(words, { target: { value: "когда-нибудь" } });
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

describe("the add-task form", () => {
  const title = () => screen.getByRole("textbox", { name: "Добавить задачу вручную" });
  const due = () => screen.getByRole("textbox", { name: "срок, если есть" });

  async function fillAndAdd(presses: number) {
    await openBoard();
    fireEvent.input(title(), { target: { value: "Позвонить в РОНО" } });
    fireEvent.input(due(), { target: { value: "до пятницы" } });
    fireEvent.change(screen.getByRole("combobox", { name: "В какую колонку доски" }), { target: { value: "urgent" } });
    for (let press = 0; press < presses; press += 1) fireEvent.click(screen.getByRole("button", { name: "Добавить" }));
  }

  const creates = () => apiRequest.mock.calls.filter(([path, init]) => path === "/api/tasks" && init?.method === "POST");

  it("sends one task for a double press, then empties the words and keeps the column", async () => {
    let answer: (value: unknown) => void = () => {};
    backend(() => new Promise((resolve) => (answer = resolve)));
    await fillAndAdd(2);
    expect(creates()).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Добавить" })).toBeDisabled();
    const body = JSON.parse(String(creates()[0][1]?.body)) as Record<string, unknown>;
    expect(body).toMatchObject({ title: "Позвонить в РОНО", due_text: "до пятницы", category: "urgent", personal: false });
    await act(async () => answer({}));
    await waitFor(() => expect(title()).toHaveValue(""));
    expect(due()).toHaveValue("");
    expect(screen.getByRole("combobox", { name: "В какую колонку доски" })).toHaveValue("urgent");
    expect(sent().at(-1)).toBe("GET /api/tasks");
  });

  it("keeps the words and shows why when the backend refuses", async () => {
    backend(() => Promise.reject(new Error("Название слишком длинное")));
    await fillAndAdd(1);
    await screen.findByText("Название слишком длинное");
    expect(title()).toHaveValue("Позвонить в РОНО");
    expect(due()).toHaveValue("до пятницы");
    expect(screen.getByRole("button", { name: "Добавить" })).toBeEnabled();
  });
});

describe("reloads after changes", () => {
  it("draw the newest answer even when an older one arrives last", async () => {
    const lists: ((tasks: Task[]) => void)[] = [];
    apiRequest.mockImplementation((_path, init) =>
      !init?.method || init.method === "GET"
        ? lists.length === 0
          ? (lists.push(() => {}), Promise.resolve([REMINDED]))
          : new Promise((resolve) => lists.push(resolve))
        : Promise.resolve({}),
    );
    await openBoard();
    // Two moves, each followed by its reload.
    fireEvent.click(screen.getByRole("button", { name: "В «Перспективное»" }));
    await waitFor(() => expect(lists).toHaveLength(2));
    fireEvent.click(screen.getByRole("button", { name: "В «Контроль»" }));
    await waitFor(() => expect(lists).toHaveLength(3));
    await act(async () => lists[2]([{ ...REMINDED, category: "control" }]));
    await act(async () => lists[1]([{ ...REMINDED, category: "later" }]));
    expect(document.querySelector('[data-task-category="control"]')!.textContent).toContain("Сдать отчёт");
    expect(document.querySelector('[data-task-category="later"]')!.textContent).not.toContain("Сдать отчёт");
  });

  it("after a new reminder whose old one cannot be deleted, reload the board and say why", async () => {
    backend((path) => (path.startsWith("/api/reminders/") ? Promise.reject(new Error("Напоминание не найдено")) : Promise.resolve({})));
    await openBoard();
    fireEvent.click(screen.getByRole("button", { name: "Ещё одно напоминание" }));
    fireEvent.click(screen.getByRole("button", { name: "завтра утром" }));
    await screen.findByText("Напоминание не найдено");
    await waitFor(() => expect(sent().at(-1)).toBe("GET /api/tasks"));
    expect(sent()).toEqual(["GET /api/tasks", 'POST /api/tasks/t1/reminder {"when":"завтра утром"}', "DELETE /api/reminders/old-reminder", "GET /api/tasks"]);
    expect(screen.queryByRole("textbox", { name: "или своими словами" })).toBeNull();
  });
});
