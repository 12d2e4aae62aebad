import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CalendarEvent } from "../../core/api/types.ts";
import { DialogProvider } from "../../core/ui/confirm.tsx";
import CalendarPage from "./CalendarPage.tsx";

const apiRequest = vi.hoisted(() => vi.fn<(path: string, init?: RequestInit) => Promise<unknown>>());
vi.mock("../../core/api/client.ts", () => ({ apiRequest }));

function at(hour: number): string {
  const date = new Date();
  date.setHours(hour, 0, 0, 0);
  return date.toISOString();
}

function meeting(fields: Partial<CalendarEvent>): CalendarEvent {
  return {
    uid: "u1",
    href: "/cal/u1.ics",
    start: at(9),
    end: at(10),
    all_day: false,
    summary: "Планёрка",
    location: null,
    organizer: null,
    attendees: [],
    note: null,
    optional: false,
    overlap: null,
    recurring: false,
    recurrence_id: null,
    ...fields,
  };
}

const sent = () => apiRequest.mock.calls.filter(([, init]) => init?.method === "POST").map(([path, init]) => [path, JSON.parse(String(init?.body))]);

async function openCalendar(events: CalendarEvent[]) {
  apiRequest.mockImplementation((_path, init) => Promise.resolve(init?.method === "POST" ? undefined : { ok: true, events }));
  render(
    <MemoryRouter>
      <DialogProvider>
        <CalendarPage />
      </DialogProvider>
    </MemoryRouter>,
  );
  return screen.findByRole("article", { name: events[0].summary });
}

beforeEach(() => {
  apiRequest.mockReset();
  // Midday of a fixed Tuesday: the day view opens on it.
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2026, 11, 15, 12));
});
afterEach(() => vi.useRealTimers());

describe("calendar actions", () => {
  it("sends no preference for a meeting without uid and leaves it as it is", async () => {
    const card = await openCalendar([meeting({ uid: null, href: null })]);
    fireEvent.click(within(card).getByRole("button", { name: "Во вспомогательные" }));
    await act(async () => {});
    expect(sent()).toEqual([]);
    expect(within(card).getByRole("button", { name: "Во вспомогательные" })).toBeInTheDocument();
    expect(within(card).queryByRole("button", { name: "Удалить" })).toBeNull();
  });

  it("merges a saved note into the meeting", async () => {
    const card = await openCalendar([meeting({})]);
    fireEvent.click(within(card).getByRole("button", { name: "Заметка" }));
    const text = within(card).getByRole("textbox", { name: "Что помнить об этой встрече" });
    fireEvent.input(text, { target: { value: "Взять график" } });
    fireEvent.keyDown(text, { key: "Enter", ctrlKey: true });
    await within(card).findByRole("button", { name: "Взять график" });
    expect(sent()).toEqual([["/api/calendar/prefs", { uid: "u1", start: at(9), note: "Взять график" }]]);
  });

  it.each([
    ["a meeting without uid", { uid: null }, null, "У этой встречи нет идентификатора в календаре — заметку к ней сохранить нельзя"],
    ["a save that fails", {}, new Error("Нет связи с сервером"), "Нет связи с сервером"],
  ])("keeps the note editor open with its text and the error for %s", async (_case, fields, failure, message) => {
    const event = meeting(fields);
    const card = await openCalendar([event]);
    if (failure)
      apiRequest.mockImplementation((_path, init) => (init?.method === "POST" ? Promise.reject(failure) : Promise.resolve({ ok: true, events: [event] })));
    fireEvent.click(within(card).getByRole("button", { name: "Заметка" }));
    const text = within(card).getByRole("textbox", { name: "Что помнить об этой встрече" });
    fireEvent.input(text, { target: { value: "Взять график" } });
    fireEvent.click(within(card).getByRole("button", { name: "Сохранить" }));
    expect(await within(card).findByText(message)).toBeInTheDocument();
    expect(within(card).getByRole("textbox", { name: "Что помнить об этой встрече" })).toHaveValue("Взять график");
    expect(within(card).getByRole("button", { name: "Сохранить" })).toBeEnabled();
  });

  it("shows a failed deletion, keeps the meeting, and clears the message on moving to another day", async () => {
    const event = meeting({});
    const card = await openCalendar([event]);
    apiRequest.mockImplementation((path, init) =>
      init?.method === "POST"
        ? Promise.reject(new Error("Календарь не принял удаление"))
        : Promise.resolve({ ok: true, events: path.includes("2026-12-15") ? [event] : [] }),
    );
    fireEvent.click(within(card).getByRole("button", { name: "Удалить" }));
    fireEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: /Удалить/ }));
    expect(await screen.findByText("Календарь не принял удаление")).toBeInTheDocument();
    expect(screen.getByRole("article", { name: "Планёрка" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Вперёд" }));
    await screen.findByText("Встреч нет");
    expect(screen.queryByText("Календарь не принял удаление")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Назад" }));
    await screen.findByRole("article", { name: "Планёрка" });
    expect(screen.queryByText("Календарь не принял удаление")).toBeNull();
  });

  it.each([
    ["Всю серию", true],
    ["Только этот раз", false],
  ])("deletes a repeating meeting with %j as series %j", async (answer, series) => {
    const card = await openCalendar([meeting({ recurring: true, recurrence_id: "20261215T090000Z" })]);
    fireEvent.click(within(card).getByRole("button", { name: "Удалить" }));
    fireEvent.click(await screen.findByRole("button", { name: answer }));
    await waitFor(() => expect(sent()).toHaveLength(1));
    expect(sent()[0]).toEqual(["/api/calendar/events/delete", { href: "/cal/u1.ics", start: at(9), recurrence_id: "20261215T090000Z", series }]);
  });

  it("sends nothing when the question is closed", async () => {
    const card = await openCalendar([meeting({ recurring: true })]);
    fireEvent.click(within(card).getByRole("button", { name: "Удалить" }));
    fireEvent.click(await screen.findByRole("button", { name: "Отмена" }));
    await act(async () => {});
    expect(sent()).toEqual([]);
  });

  it("shows five attendees as three names and the rest behind a button; unfolded, counts the nameless too", async () => {
    const attendees = ["Анна", "Борис", "Вера", "Глеб", "Дина", null].map((name) => ({ name, status: "ACCEPTED" }));
    const card = await openCalendar([meeting({ attendees })]);
    expect(within(card).getByText("Анна, Борис, Вера")).toBeInTheDocument();
    fireEvent.click(within(card).getByRole("button", { name: "ещё 2" }));
    expect(within(card).getByText("Участники · 6")).toBeInTheDocument();
    expect(within(card).getByText("— · идёт")).toBeInTheDocument();
  });
});

describe("the reload after a deletion", () => {
  it("loads the day shown when the deletion answers, not the day it began on", async () => {
    const tomorrow = new Date(2026, 11, 16, 11).toISOString();
    let deleted: (value: unknown) => void = () => {};
    apiRequest.mockImplementation((path, init) => {
      if (init?.method === "POST") return new Promise((resolve) => (deleted = resolve));
      const events = path.includes("start=2026-12-16") ? [meeting({ uid: "u2", start: tomorrow, end: null, summary: "Педсовет" })] : [meeting({})];
      return Promise.resolve({ ok: true, events });
    });
    render(
      <MemoryRouter>
        <DialogProvider>
          <CalendarPage />
        </DialogProvider>
      </MemoryRouter>,
    );
    const card = await screen.findByRole("article", { name: "Планёрка" });
    fireEvent.click(within(card).getByRole("button", { name: "Удалить" }));
    fireEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Удалить" }));
    await waitFor(() => expect(sent()).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "Вперёд" }));
    await screen.findByRole("article", { name: "Педсовет" });
    await act(async () => deleted(undefined));
    const loads = apiRequest.mock.calls.filter(([, init]) => init?.method !== "POST").map(([path]) => path);
    expect(loads.at(-1)).toContain("start=2026-12-16");
    expect(screen.getByRole("article", { name: "Педсовет" })).toBeInTheDocument();
  });
});
