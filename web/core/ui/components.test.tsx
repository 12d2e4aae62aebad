import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { setLanguage } from "../i18n/language.ts";
import { Alert } from "./Alert.tsx";
import { avatarHue, Avatar } from "./Avatar.tsx";
import { CrashScreen } from "./CrashScreen.tsx";
import { EmptyState } from "./EmptyState.tsx";
import { ICON_NAMES, Icon } from "./Icon.tsx";
import { JobProgress, jobPercent } from "./JobProgress.tsx";
import { LogoMark, LogoTile } from "./Logo.tsx";
import { varyingWidth } from "./Skeleton.tsx";

describe("Icon", () => {
  it("has the 33 names, each drawn unfilled with rounded strokes and hidden from assistive technology", () => {
    expect(ICON_NAMES).toHaveLength(33);
    const { container } = render(
      <>
        {ICON_NAMES.map((name) => (
          <Icon key={name} name={name} />
        ))}
      </>,
    );
    const drawings = container.querySelectorAll("svg");
    expect(drawings).toHaveLength(33);
    for (const svg of drawings) {
      expect(svg.getAttribute("aria-hidden")).toBe("true");
      expect(svg.getAttribute("stroke-width")).toBe("1.7");
      expect(svg.getAttribute("fill")).toBe("none");
      expect(svg.getAttribute("stroke-linecap")).toBe("round");
      expect(svg.getAttribute("width")).toBe("16");
    }
  });
});

describe("logo", () => {
  it.each([
    [20, "2.9"],
    [21, "2.6"],
  ])("strokes a %i-pixel mark with width %s", (size, stroke) => {
    const { container } = render(<LogoMark size={size} />);
    expect(container.querySelector("path")?.getAttribute("stroke-width")).toBe(stroke);
    expect(container.querySelector("circle")?.getAttribute("r")).toBe("2.3");
  });

  it("labels the mark through translate and rounds the tile's mark to whole pixels", () => {
    setLanguage("en");
    const { container } = render(<LogoTile size={45} />);
    expect(screen.getByRole("img", { name: "Mirovela" })).toBeInTheDocument();
    expect(container.querySelector("svg")?.getAttribute("width")).toBe(String(Math.round(45 * 0.52)));
  });
});

describe("Alert", () => {
  it("is an alert for errors and a status otherwise", () => {
    render(
      <>
        <Alert kind="error">Плохо</Alert>
        <Alert kind="success">Хорошо</Alert>
      </>,
    );
    expect(screen.getByRole("alert")).toHaveTextContent("Плохо");
    expect(screen.getByRole("status")).toHaveTextContent("Хорошо");
  });
});

describe("EmptyState", () => {
  it("translates the title and a text given as text, and shows other content unchanged", () => {
    setLanguage("en");
    render(<EmptyState icon="mail" title="Писем нет" text={<em>Своими словами</em>} action={<button type="button">go</button>} />);
    expect(screen.getByText("No mail")).toBeInTheDocument();
    expect(screen.getByText("Своими словами").tagName).toBe("EM");
  });
});

describe("JobProgress", () => {
  it.each([
    [{ status: "done", progress_current: 3, progress_total: 10 }, 100],
    [{ status: "running", progress_current: 5, progress_total: 8 }, 63],
    [{ status: "running", progress_current: 12, progress_total: 10 }, 100],
    [{ status: "running", progress_current: 3, progress_total: 0 }, null],
    [{ status: "failed", progress_current: 3, progress_total: null }, null],
  ] as const)("%j is %s per cent", (job, expected) => {
    expect(jobPercent(job)).toBe(expected);
  });

  it("moves indeterminately for a running job without a total and shows a dash", () => {
    const { container } = render(<JobProgress job={{ type: "email_index", status: "running", progress_current: 0, progress_total: 0 }} showValue />);
    expect(container.querySelector(".progress")).toHaveClass("running", "indeterminate");
    expect(screen.getByText("—")).toBeInTheDocument();
  });

  it.each([
    ["ru", { type: "email_index", status: "running" }, undefined, "Индексация писем · Выполняется"],
    ["ru", { type: "reply_cases", status: "queued" }, undefined, "Сборка базы обращений · В очереди"],
    ["ru", { type: "email_reindex", status: "done" }, "Переиндексация с нуля", "Переиндексация с нуля · Готово"],
    ["ru", { type: "mystery_job", status: "failed" }, undefined, "mystery_job · Ошибка"],
    ["en", { type: "email_index", status: "running" }, undefined, "Mail indexing · Running"],
  ] as const)("in %s names the bar of %j (label %s) %s", (language, job, label, name) => {
    setLanguage(language);
    render(<JobProgress job={{ ...job, progress_current: 1, progress_total: 4 }} label={label} />);
    expect(screen.getByRole("progressbar", { name })).toBeInTheDocument();
  });

  it("fills a finished job to 100 % whatever the counters", () => {
    const { container } = render(<JobProgress job={{ type: "email_index", status: "done", progress_current: 1, progress_total: 50 }} showValue />);
    expect(container.querySelector(".progress-fill")).toHaveStyle({ width: "100%" });
    expect(container.querySelector(".progress")).not.toHaveClass("indeterminate");
    expect(screen.getByText("100%")).toBeInTheDocument();
  });
});

describe("Avatar", () => {
  it("shows the initials, the address as tooltip and a hue from the address", () => {
    render(<Avatar name="Анна Белова" address="belova@school.ru" />);
    const avatar = screen.getByTitle("belova@school.ru");
    expect(avatar).toHaveTextContent("АБ");
    expect(avatarHue("Анна Белова", "belova@school.ru")).toBeGreaterThanOrEqual(186);
    expect(avatarHue("Анна Белова", "belova@school.ru")).toBeLessThan(240);
    expect(avatarHue(null, null)).toBe(186 + ("?".charCodeAt(0) % 54));
  });
});

describe("loading placeholders", () => {
  it.each([
    [0, 30, 25, "30%"],
    [1, 30, 25, "42%"],
    [2, 55, 30, "69%"],
  ])("row %i with base %i and spread %i is %s wide", (row, base, spread, expected) => {
    expect(varyingWidth(row, base, spread)).toBe(expected);
  });
});

describe("CrashScreen", () => {
  function Fragile({ broken }: { broken: boolean }) {
    if (broken) throw new Error("Нельзя прочитать поле subject");
    return <p>страница</p>;
  }

  function Host() {
    const [broken, setBroken] = useState(true);
    return (
      <>
        <button type="button" onClick={() => setBroken(false)}>
          fix
        </button>
        <CrashScreen>
          <Fragile broken={broken} />
        </CrashScreen>
      </>
    );
  }

  it("reports the failure, shows its message and draws the page again on retry", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<Host />);
    expect(await screen.findByRole("heading", { name: "Страница не открылась" })).toBeInTheDocument();
    expect(screen.getByText("Нельзя прочитать поле subject")).toBeInTheDocument();
    expect(logged.mock.calls.some((call) => call[0] === "Ошибка отрисовки:")).toBe(true);
    await userEvent.click(screen.getByRole("button", { name: "fix" }));
    await userEvent.click(screen.getByRole("button", { name: "Попробовать снова" }));
    expect(screen.getByText("страница")).toBeInTheDocument();
  });
});
