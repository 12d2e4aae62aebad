import { render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { describe, expect, it } from "vitest";
import type { Dashboard, DashboardEvent } from "../../core/api/types.ts";
import { isRunningNow, relevantEvents } from "./overview.ts";
import { OverviewView } from "./OverviewView.tsx";

const NOW = new Date(2026, 11, 15, 12, 0).getTime();
const MINUTE = 60_000;

function event(summary: string, startOffsetMin: number, fields: Partial<DashboardEvent> = {}): DashboardEvent {
  return {
    uid: summary,
    start: new Date(NOW + startOffsetMin * MINUTE).toISOString(),
    end: null,
    all_day: false,
    summary,
    location: null,
    overlap: null,
    optional: false,
    ...fields,
  };
}

function summary(fields: Partial<Dashboard>): Dashboard {
  return { mail: { unanswered: 3, unread: 7, days: 14 }, urgent: [], reminders_due: [], events: [], calendar_error: null, ...fields };
}

function show(dashboard: Dashboard) {
  render(
    <MemoryRouter>
      <OverviewView summary={dashboard} error={null} now={NOW} />
    </MemoryRouter>,
  );
}

describe("today's plan on the overview", () => {
  it("keeps an endless event that started 59 minutes ago, running now, and drops one that started 61 minutes ago", () => {
    const recent = event("recent", -59);
    const gone = event("gone", -61);
    const allDay = event("all day", -12 * 60, { all_day: true, end: new Date(NOW + 12 * 60 * MINUTE).toISOString() });
    expect(relevantEvents([recent, gone, allDay], NOW).map((item) => item.summary)).toEqual(["recent", "all day"]);
    expect(isRunningNow(recent, NOW)).toBe(true);
    expect(isRunningNow(allDay, NOW)).toBe(false);
  });

  it("with only optional events says no more meetings and lists them under the secondary plan with their count", () => {
    show(summary({ events: [event("Кафедра", 30, { optional: true }), event("Звонок", 90, { optional: true })] }));
    expect(screen.getByText("Встреч на сегодня больше нет.")).toBeInTheDocument();
    expect(screen.getByText("Второй план · 2")).toBeInTheDocument();
  });

  it("shows the calendar's error instead of the empty-plan text", () => {
    show(summary({ calendar_error: "Календарь не подключён" }));
    expect(screen.getByText("Календарь не подключён")).toBeInTheDocument();
    expect(screen.queryByText("Встреч на сегодня больше нет.")).toBeNull();
  });
});

describe("counters and urgent tasks", () => {
  it("reads 14 days when the summary has none, and links the tiles on", () => {
    show(summary({ mail: { unanswered: 2, unread: 5 } as Dashboard["mail"] }));
    expect(screen.getByText("за 14 дней, мне лично")).toBeInTheDocument();
    const tiles = screen.getAllByRole("link").filter((link) => link.classList.contains("dash-tile"));
    expect(tiles.map((link) => link.getAttribute("href"))).toEqual(["/mail", "/mail", "/board"]);
  });

  it.each([
    [1, "1 задача"],
    [2, "2 задачи"],
    [5, "5 задач"],
  ])("%i urgent tasks read %j in the footer", (count, words) => {
    const urgent = Array.from({ length: count }, (_, index) => ({
      id: `t${index}`,
      title: `Задача ${index}`,
      overdue: index === 0,
      due_at: null,
      due_text: null,
    }));
    show(summary({ urgent }));
    expect(screen.getByText(`Всего в работе: ${words}`)).toBeInTheDocument();
    expect(screen.getByText("просрочено: 1")).toBeInTheDocument();
  });
});
