import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Task } from "../../core/api/types.ts";
import { setLanguage } from "../../core/i18n/language.ts";
import { createBody, editBody, editFieldsOf, isDueSoon, isOverdue, neighbour, overdueCount, partition } from "./board.ts";
import { ReminderPicker } from "./ReminderPicker.tsx";

const NOW = new Date(2026, 11, 15, 12, 0).getTime();
const DAY = 86_400_000;

function task(fields: Partial<Task>): Task {
  return {
    id: fields.title ?? "t",
    title: "t",
    details: null,
    due_at: null,
    due_text: null,
    status: "inbox",
    category: "medium",
    personal: false,
    source_email_id: null,
    source_subject: null,
    created_at: new Date(NOW - DAY).toISOString(),
    done_at: null,
    calendar_uid: null,
    remind_at: null,
    remind_id: null,
    ...fields,
  };
}
const due = (days: number) => new Date(NOW + days * DAY).toISOString();

describe("columns and counts", () => {
  const tasks = [
    task({ title: "u1", category: "urgent" }),
    task({ title: "m1" }),
    task({ title: "p-overdue", personal: true, due_at: due(-1) }),
    task({ title: "u2", category: "urgent", due_at: due(-0.5) }),
    task({ title: "done-late", status: "done", due_at: due(-3) }),
    task({ title: "done-personal", status: "done", personal: true }),
    task({ title: "odd", category: "someday" as Task["category"] }),
    task({ title: "c1", category: "control" }),
  ];

  it("puts open work tasks in their column in the backend's order, personal and done apart, unknown categories nowhere", () => {
    const { columns, personal, done } = partition(tasks);
    const titles = (list: Task[]) => list.map((item) => item.title);
    expect(titles(columns.urgent)).toEqual(["u1", "u2"]);
    expect(titles(columns.medium)).toEqual(["m1"]);
    expect(titles(columns.later)).toEqual([]);
    expect(titles(columns.control)).toEqual(["c1"]);
    expect(titles(personal)).toEqual(["p-overdue"]);
    expect(titles(done)).toEqual(["done-late", "done-personal"]);
  });

  it("counts overdue personal tasks in the header but not done ones", () => {
    expect(overdueCount(tasks, NOW)).toBe(2);
  });

  it.each([
    ["due in 2 days in a normal column", { due_at: due(2) }, true],
    ["the same in urgent", { due_at: due(2), category: "urgent" as const }, false],
    ["due in 3 days", { due_at: due(3) }, false],
    ["overdue", { due_at: due(-0.1) }, false],
    ["done", { due_at: due(1), status: "done" }, false],
    ["words only", { due_text: "до пятницы" }, false],
  ])("due soon: %s", (_, fields, expected) => {
    expect(isDueSoon(task(fields), NOW)).toBe(expected);
  });

  it("a done task past its due time is not overdue", () => {
    expect(isOverdue(task({ due_at: due(-2), status: "done" }), NOW)).toBe(false);
    expect(isOverdue(task({ due_at: due(-2) }), NOW)).toBe(true);
  });

  it("has no column before urgent and none after delegated", () => {
    expect(neighbour("urgent", -1)).toBeNull();
    expect(neighbour("control", 1)).toBeNull();
    expect(neighbour("medium", 1)?.key).toBe("later");
  });
});

describe("what the board sends", () => {
  it("creates with trimmed title and due words, null for blank words", () => {
    expect(createBody({ title: "  Позвонить  ", dueWords: "  до пятницы ", category: "later", personal: true }, "id-1")).toEqual({
      client_id: "id-1",
      title: "Позвонить",
      due_text: "до пятницы",
      category: "later",
      personal: true,
    });
    expect(createBody({ title: "Позвонить", dueWords: "   ", category: "medium", personal: false }, "id-2").due_text).toBeNull();
  });

  it.each([
    [
      "an exact due time wins over words",
      { title: " Отчёт ", details: "", dueWords: "", exactDue: "2026-12-20T09:30" },
      { title: "Отчёт", details: "", due_at: new Date(2026, 11, 20, 9, 30).toISOString(), due_text: null, clear_due: false },
    ],
    [
      "words without a time",
      { title: "Отчёт", details: "к среде", dueWords: "к педсовету", exactDue: "" },
      { title: "Отчёт", details: "к среде", due_at: null, due_text: "к педсовету", clear_due: false },
    ],
    [
      "both cleared",
      { title: "Отчёт", details: "", dueWords: "  ", exactDue: "" },
      { title: "Отчёт", details: "", due_at: null, due_text: "  ", clear_due: true },
    ],
    [
      "nothing at all",
      { title: "Отчёт", details: "", dueWords: "", exactDue: "" },
      { title: "Отчёт", details: "", due_at: null, due_text: "", clear_due: true },
    ],
  ])("edit: %s", (_, fields, body) => {
    expect(editBody(fields)).toEqual(body);
  });

  it("starts the editor from the words only when there is no exact time", () => {
    expect(editFieldsOf(task({ due_text: "к педсовету" }))).toMatchObject({ dueWords: "к педсовету", exactDue: "" });
    const timed = editFieldsOf(task({ due_at: new Date(2026, 11, 20, 9, 5).toISOString(), due_text: "когда-то" }));
    expect(timed).toMatchObject({ dueWords: "", exactDue: "2026-12-20T09:05" });
  });

  it("sends the Russian preset phrase whatever the interface language, and own words as typed", () => {
    setLanguage("en");
    const onPick = vi.fn();
    const props = { busy: false, hasReminder: false, onText: () => {}, onPick, onDismiss: () => {}, onClose: () => {} };
    const { rerender } = render(<ReminderPicker text="" {...props} />);
    fireEvent.click(screen.getByRole("button", { name: "in an hour" }));
    fireEvent.click(screen.getByRole("button", { name: "tomorrow morning" }));
    rerender(<ReminderPicker text="через 20 минут" {...props} />);
    fireEvent.keyDown(screen.getByRole("textbox"), { key: "Enter" });
    expect(onPick.mock.calls.map(([when]) => when)).toEqual(["через час", "завтра утром", "через 20 минут"]);
  });

  it("closes on Escape and keeps the presets disabled while the card is busy", () => {
    const onClose = vi.fn();
    render(<ReminderPicker text="" busy hasReminder onText={() => {}} onPick={() => {}} onDismiss={() => {}} onClose={onClose} />);
    expect(screen.getByRole("button", { name: "через час" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Снять напоминание" })).toBeDisabled();
    fireEvent.keyDown(screen.getByRole("textbox"), { key: "Escape" });
    expect(onClose).toHaveBeenCalled();
  });
});
