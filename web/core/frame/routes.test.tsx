import { render, screen } from "@testing-library/react";
import { MemoryRouter, useLocation } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { AuthProvider } from "../api/auth.tsx";
import { AppRoutes, preloadPage } from "./routes.tsx";

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function renderAt(path: string) {
  render(
    <AuthProvider>
      <MemoryRouter initialEntries={[path]}>
        <AppRoutes />
        <Where />
      </MemoryRouter>
    </AuthProvider>,
  );
}

beforeEach(() => {
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => new Response("[]", { status: 200 })),
  );
});

describe("routes", () => {
  it.each([
    ["/nowhere/at/all", "/"],
    ["/mail/5f0c-1", "/mail/5f0c-1"],
    ["/mail/new", "/mail/new"],
    ["/settings", "/settings"],
  ])("with a key, %s shows %s inside the frame", async (path, shown) => {
    localStorage.setItem("kestrova_token", "demo-key");
    renderAt(path);
    expect((await screen.findAllByRole("navigation", { name: "Mirovela" }))[0]).toBeInTheDocument();
    expect(screen.getByTestId("where")).toHaveTextContent(shown);
  });

  it.each(["/", "/board", "/nowhere"])("without a key, %s goes to the sign-in page without the frame", async (path) => {
    renderAt(path);
    expect(await screen.findByLabelText("Ключ доступа")).toBeInTheDocument();
    expect(screen.getByTestId("where")).toHaveTextContent("/login");
    expect(document.querySelector(".frame")).toBeNull();
  });

  it.each([
    ["/", "/api/dashboard", () => document.querySelectorAll(".dash-num")[1]?.textContent === "7"],
    [
      "/mail",
      "/api/emails?limit=100&offset=0&kind=personal&direction=inbound",
      () => screen.queryByText("Писем нет. Проверь фильтр или запусти синхронизацию.") !== null,
    ],
  ])("a page opened at start-up asks for its opening read once: %s", async (path, read, drawn) => {
    const dashboard = { mail: { unanswered: 1, unread: 7, days: 14 }, urgent: [], reminders_due: [], events: [], calendar_error: null };
    const asked = vi.fn(async (url: string) => new Response(JSON.stringify(url === "/api/dashboard" ? dashboard : []), { status: 200 }));
    vi.stubGlobal("fetch", asked);
    localStorage.setItem("kestrova_token", "demo-key");
    preloadPage(path);
    // Asked for before anything is drawn, the page's read is already on its way.
    expect(asked.mock.calls.map(([url]) => url).filter((url) => url === read)).toHaveLength(1);
    renderAt(path);
    await vi.waitFor(() => expect(drawn()).toBe(true), { timeout: 20_000 });
    // The page took that answer instead of asking again with the same or another query (the
    // offline copy's warm-up, once the page has settled, asks for the same lists on its own).
    const urls = asked.mock.calls.map(([url]) => url);
    const warmedUp = urls.includes("/api/emails/offline?per_direction=100") ? 1 : 0;
    expect(urls.filter((url) => url === read)).toHaveLength(1 + warmedUp);
  });
});
