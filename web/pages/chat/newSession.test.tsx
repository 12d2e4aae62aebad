import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { ChatView } from "./ChatView.tsx";
import { ASK_WINDOW, CHAT_PAGE, MAIL_SEARCH, type ChatPlace } from "./places.ts";

const apiRequest = vi.hoisted(() => vi.fn<(path: string, init?: RequestInit) => Promise<unknown>>());
vi.mock("../../core/api/client.ts", () => ({ apiRequest }));

const creates = () => apiRequest.mock.calls.filter(([path, init]) => path === "/api/chat/sessions" && init?.method === "POST");

beforeEach(() => {
  apiRequest.mockReset();
});

describe("a new session", () => {
  it.each<[string, ChatPlace, number]>([
    ["the session list's button", CHAT_PAGE, 0],
    ["the empty state's button", CHAT_PAGE, 1],
    ["mail search's button", MAIL_SEARCH, 0],
  ])("is made once for a double press of %s", async (_case, place, which) => {
    let made: (session: unknown) => void = () => {};
    apiRequest.mockImplementation((path, init) => {
      if (init?.method === "POST") return new Promise((resolve) => (made = resolve));
      return Promise.resolve(path.startsWith("/api/chat/sessions?") || path === "/api/models" ? [] : null);
    });
    render(
      <MemoryRouter>
        <ChatView place={place} />
      </MemoryRouter>,
    );
    const button = (await screen.findAllByRole("button", { name: place.newLabel }))[which];
    fireEvent.click(button);
    fireEvent.click(button);
    expect(creates()).toHaveLength(1);
    await act(async () => made({ id: "s1", title: "Новый разговор", updated_at: "2026-12-15T09:00:00Z", model: "qwen3:8b" }));
    await waitFor(() => expect(screen.getByRole("textbox")).toHaveFocus());
    expect(creates()).toHaveLength(1);
  });

  it("is made once by the ask window itself", async () => {
    apiRequest.mockImplementation((_path, init) =>
      Promise.resolve(init?.method === "POST" ? { id: "s1", title: "Новый разговор", updated_at: "2026-12-15T09:00:00Z", model: "qwen3:8b" } : []),
    );
    render(
      <MemoryRouter>
        <ChatView place={ASK_WINDOW} />
      </MemoryRouter>,
    );
    await waitFor(() => expect(screen.getByRole("textbox")).toHaveFocus());
    expect(creates()).toHaveLength(1);
  });
});
