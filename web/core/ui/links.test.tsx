import { fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation, useNavigationType } from "react-router";
import { describe, expect, it } from "vitest";
import { MenuLink } from "../frame/MenuLink.tsx";
import { AppLink, Redirect, type AppLinkProps } from "./links.tsx";

function Where() {
  const { pathname } = useLocation();
  return <output data-testid="where">{`${useNavigationType()} ${pathname}`}</output>;
}

function renderLink(props: AppLinkProps, at = "/mail") {
  render(
    <MemoryRouter initialEntries={[at]}>
      <AppLink {...props}>link</AppLink>
      <Where />
    </MemoryRouter>,
  );
  return screen.getByRole("link", { name: "link" });
}

describe("links inside the interface", () => {
  it("shows the real address and navigates in the page on a plain click", () => {
    const link = renderLink({ to: "/board", className: "x" });
    expect(link).toHaveAttribute("href", "/board");
    expect(link).toHaveClass("x");
    expect(fireEvent.click(link)).toBe(false);
    expect(screen.getByTestId("where")).toHaveTextContent("PUSH /board");
  });

  it("replaces the entry when asked", () => {
    fireEvent.click(renderLink({ to: "/board", replace: true }));
    expect(screen.getByTestId("where")).toHaveTextContent("REPLACE /board");
  });

  it.each([
    ["a Ctrl click", {}, { ctrlKey: true }],
    ["a Cmd click", {}, { metaKey: true }],
    ["a Shift click", {}, { shiftKey: true }],
    ["an Alt click", {}, { altKey: true }],
    ["a middle-button click", {}, { button: 1 }],
    ["a link to another tab", { target: "_blank" }, {}],
  ])("leaves %s to the browser", (_name, props, click) => {
    const link = renderLink({ to: "/board", ...props });
    expect(fireEvent.click(link, click)).toBe(true);
    expect(screen.getByTestId("where")).toHaveTextContent("POP /mail");
  });

  it("runs the caller's handler first and stays when it prevents the default", () => {
    const seen: string[] = [];
    const link = renderLink({
      to: "/board",
      onClick: (event) => {
        seen.push("handler");
        event.preventDefault();
      },
    });
    fireEvent.click(link);
    expect(seen).toEqual(["handler"]);
    expect(screen.getByTestId("where")).toHaveTextContent("POP /mail");
  });

  it("redirects by replacing the entry", async () => {
    render(
      <MemoryRouter initialEntries={["/nowhere"]}>
        <Routes>
          <Route path="/" element={<Where />} />
          <Route path="*" element={<Redirect to="/" />} />
        </Routes>
      </MemoryRouter>,
    );
    expect(await screen.findByTestId("where")).toHaveTextContent("REPLACE /");
  });
});

describe("menu links", () => {
  it.each([
    ["/", "/", true],
    ["/", "/mail", false],
    ["/mail", "/mail", true],
    ["/mail", "/mail/5f0c-1", true],
    ["/mail", "/mailbox", false],
    ["/board", "/mail", false],
  ])("an entry for %s at %s is current: %s", (to, at, current) => {
    render(
      <MemoryRouter initialEntries={[at]}>
        <MenuLink to={to} className={(active) => (active ? "menu-item active" : "menu-item")}>
          entry
        </MenuLink>
      </MemoryRouter>,
    );
    const link = screen.getByRole("link", { name: "entry" });
    expect(link.classList.contains("active")).toBe(current);
    expect(link.getAttribute("aria-current")).toBe(current ? "page" : null);
  });
});
