import { act, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import CasesPage from "./CasesPage.tsx";

const apiRequest = vi.hoisted(() => vi.fn<(path: string, init?: RequestInit) => Promise<unknown>>());
vi.mock("../../core/api/client.ts", () => ({ apiRequest }));

const STATS = { incoming: 3, usable: 1, total: 1, hidden: 0, sources: ["info@school.ru"], min_reply_chars: 40 };

beforeEach(() => {
  apiRequest.mockReset();
});

describe("the request base", () => {
  it("sends one start for «Пересобрать примеры» pressed twice, then links to its progress", async () => {
    let started: (value: unknown) => void = () => {};
    apiRequest.mockImplementation((path, init) => {
      if (init?.method === "POST") return new Promise((resolve) => (started = resolve));
      return Promise.resolve(path === "/api/cases/stats" ? STATS : []);
    });
    render(
      <MemoryRouter>
        <CasesPage />
      </MemoryRouter>,
    );
    fireEvent.click(await screen.findByRole("tab", { name: /Примеры ответов/ }));
    const rebuild = await screen.findByRole("button", { name: "Пересобрать примеры" });
    fireEvent.click(rebuild);
    fireEvent.click(rebuild);
    const starts = () => apiRequest.mock.calls.filter(([, init]) => init?.method === "POST").map(([path]) => path);
    expect(starts()).toEqual(["/api/jobs/reply_cases/start"]);
    expect(rebuild).toBeDisabled();
    await act(async () => started({}));
    expect(screen.getByRole("link", { name: "Операция запущена — посмотреть ход" })).toHaveAttribute("href", "/jobs");
    expect(rebuild).toBeEnabled();
    expect(starts()).toHaveLength(1);
  });
});
