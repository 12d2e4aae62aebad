import { render, screen } from "@testing-library/react";
import { MemoryRouter, useLocation } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { AuthProvider } from "../api/auth.tsx";
import { AppRoutes } from "./routes.tsx";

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
});
