import { render, renderHook, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { describe, expect, it, vi } from "vitest";
import { AuthProvider, RequireAuth, useAuth } from "./auth.tsx";

function Guarded({ path }: { path: string }) {
  return (
    <AuthProvider>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/login" element={<p>вход</p>} />
          <Route
            path="/board"
            element={
              <RequireAuth>
                <p>доска</p>
              </RequireAuth>
            }
          />
        </Routes>
      </MemoryRouter>
    </AuthProvider>
  );
}

describe("sign-in state", () => {
  it("refuses to be read outside the provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(() => useAuth())).toThrow("useAuth must be used within AuthProvider");
  });

  it("starts signed in exactly when a key is stored, and signs in and out", () => {
    const { result } = renderHook(() => useAuth(), { wrapper: AuthProvider });
    expect(result.current.isAuthenticated).toBe(false);
    renderHook(() => result.current.signIn("demo-key"));
    expect(localStorage.getItem("kestrova_token")).toBe("demo-key");
    expect(result.current.isAuthenticated).toBe(true);
    renderHook(() => result.current.signOut());
    expect(localStorage.getItem("kestrova_token")).toBeNull();
    expect(result.current.isAuthenticated).toBe(false);
  });

  it("guards signed-in pages", () => {
    render(<Guarded path="/board" />);
    expect(screen.getByText("вход")).toBeInTheDocument();
  });

  it("shows the page with a stored key", () => {
    localStorage.setItem("kestrova_token", "demo-key");
    render(<Guarded path="/board" />);
    expect(screen.getByText("доска")).toBeInTheDocument();
  });
});
