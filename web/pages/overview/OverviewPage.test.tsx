import { act, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Dashboard } from "../../core/api/types.ts";
import { OVERVIEW_REFRESH_MS } from "./overview.ts";
import OverviewPage from "./OverviewPage.tsx";

const apiRequest = vi.hoisted(() => vi.fn<(path: string) => Promise<unknown>>());
vi.mock("../../core/api/client.ts", () => ({ apiRequest }));
const takeArrived = vi.hoisted(() => vi.fn<(...paths: string[]) => unknown[] | null>(() => null));
vi.mock("../../core/api/earlyReads.ts", () => ({ readOnOpen: (path: string) => apiRequest(path), takeArrived }));

function summary(unread: number): Dashboard {
  return { mail: { unanswered: 1, unread, days: 14 }, urgent: [], reminders_due: [], events: [], calendar_error: null };
}

/** Answers the loads one by one, each when the test says so. */
function answersByHand() {
  const waiting: { resolve(value: unknown): void; reject(failure: unknown): void }[] = [];
  apiRequest.mockImplementation(() => new Promise((resolve, reject) => waiting.push({ resolve, reject })));
  return waiting;
}

const unreadTile = () => document.querySelectorAll(".dash-num")[1]?.textContent;

function openOverview() {
  return render(
    <MemoryRouter>
      <OverviewPage />
    </MemoryRouter>,
  );
}

beforeEach(() => {
  apiRequest.mockReset();
  takeArrived.mockReset().mockReturnValue(null);
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
});
afterEach(() => vi.useRealTimers());

describe("the overview page", () => {
  it("keeps the summary it shows when a refresh fails, with the error above it", async () => {
    const loads = answersByHand();
    openOverview();
    await act(async () => loads[0].resolve(summary(7)));
    expect(unreadTile()).toBe("7");
    act(() => void window.dispatchEvent(new Event("focus")));
    await act(async () => loads[1].reject(new Error("Нет связи с сервером")));
    expect(screen.getByText("Нет связи с сервером")).toBeInTheDocument();
    expect(unreadTile()).toBe("7");
  });

  it("after a first failure shows the error alone: no placeholders, no empty-list texts", async () => {
    const loads = answersByHand();
    openOverview();
    expect(document.querySelector("[aria-busy='true']")).not.toBeNull();
    await act(async () => loads[0].reject(new Error("Сервер ответил 502")));
    expect(screen.getByText("Сервер ответил 502")).toBeInTheDocument();
    expect(document.querySelector("[aria-busy='true'], .skeleton")).toBeNull();
    expect(screen.queryByText("Срочного нет.")).toBeNull();
    expect(screen.queryByText("Встреч на сегодня больше нет.")).toBeNull();
  });

  it("shows the newest load's answer when an older one arrives after it", async () => {
    const loads = answersByHand();
    openOverview();
    act(() => void window.dispatchEvent(new Event("focus")));
    expect(loads).toHaveLength(2);
    await act(async () => loads[1].resolve(summary(5)));
    await act(async () => loads[0].resolve(summary(9)));
    expect(unreadTile()).toBe("5");
    // An older failure arriving last is no news either.
    act(() => void window.dispatchEvent(new Event("focus")));
    act(() => void window.dispatchEvent(new Event("focus")));
    await act(async () => loads[3].resolve(summary(4)));
    await act(async () => loads[2].reject(new Error("Нет связи с сервером")));
    expect(unreadTile()).toBe("4");
    expect(screen.queryByText("Нет связи с сервером")).toBeNull();
  });

  it("loads every two minutes and on focus while shown, and neither once left", async () => {
    apiRequest.mockResolvedValue(summary(1));
    const page = openOverview();
    expect(apiRequest).toHaveBeenCalledTimes(1);
    await act(async () => void vi.advanceTimersByTime(OVERVIEW_REFRESH_MS));
    act(() => void window.dispatchEvent(new Event("focus")));
    expect(apiRequest).toHaveBeenCalledTimes(3);
    page.unmount();
    await act(async () => void vi.advanceTimersByTime(OVERVIEW_REFRESH_MS * 3));
    window.dispatchEvent(new Event("focus"));
    expect(apiRequest).toHaveBeenCalledTimes(3);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("draws a summary that arrived with the page's code at once and does not ask for it again", () => {
    takeArrived.mockReturnValue([summary(6)]);
    apiRequest.mockResolvedValue(summary(1));
    openOverview();
    expect(takeArrived).toHaveBeenCalledWith("/api/dashboard");
    expect(unreadTile()).toBe("6");
    expect(apiRequest).not.toHaveBeenCalled();
    act(() => void window.dispatchEvent(new Event("focus")));
    expect(apiRequest).toHaveBeenCalledWith("/api/dashboard");
  });
});
