import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { MailEditor } from "./MailEditor.tsx";

function setUp(start = "Первая\n\nТретья", disabled = false) {
  const onChange = vi.fn<(text: string, html: string) => void>();
  let reset: (text: string) => void = () => {};
  function Host() {
    const [state, setState] = useState({ text: start, key: 0 });
    reset = (text) => setState((old) => ({ text, key: old.key + 1 }));
    return <MailEditor text={state.text} resetKey={state.key} onChange={onChange} placeholder="Текст ответа" disabled={disabled} />;
  }
  render(<Host />);
  return { area: screen.getByRole("textbox", { name: "Текст ответа" }), onChange, reset: (text: string) => reset(text) };
}

describe("mail editor", () => {
  it("shows the text as blocks, reports each edit as plain text and clean HTML, and shows a new text only on reset", () => {
    const { area, onChange, reset } = setUp();
    expect(area.innerHTML).toBe("<div>Первая</div><div><br></div><div>Третья</div>");
    area.innerHTML = '<div>Новое <b onclick="x()">слово</b></div>';
    fireEvent.input(area);
    expect(onChange).toHaveBeenLastCalledWith("Новое слово", "<div>Новое <b>слово</b></div>");
    act(() => reset("Сначала"));
    expect(area.innerHTML).toBe("<div>Сначала</div>");
  });

  it("shows the placeholder while empty and is not editable while disabled", () => {
    const { area } = setUp("", true);
    expect(area).toHaveClass("is-empty");
    expect(area).toHaveAttribute("data-placeholder", "Текст ответа");
    expect(area).toHaveAttribute("contenteditable", "false");
    expect(screen.getByRole("button", { name: "Жирный" })).toBeDisabled();
    expect(screen.getAllByRole("button").map((button) => button.getAttribute("title"))).toEqual([
      "Жирный",
      "Курсив",
      "Подчёркнутый",
      "Маркированный список",
      "Нумерованный список",
    ]);
  });

  it.each(["Жирный", "Курсив", "Подчёркнутый", "Маркированный список", "Нумерованный список"])(
    "names the tool %s and shows it as a drawing hidden from assistive technology, not as text",
    (label) => {
      setUp();
      const tool = screen.getByRole("button", { name: label });
      // A visible text that the name does not contain ("1." for a numbered list) misleads speech control.
      expect(tool.textContent).toBe("");
      expect(tool.querySelector("svg")).toHaveAttribute("aria-hidden", "true");
    },
  );

  it("pastes formatted text as plain text with its line breaks", () => {
    const { area, onChange } = setUp("");
    area.focus();
    const range = document.createRange();
    range.selectNodeContents(area);
    window.getSelection()?.removeAllRanges();
    window.getSelection()?.addRange(range);
    const data: Record<string, string> = { "text/plain": "Строка один\nСтрока два", "text/html": "<b style='color:red'>Строка один</b><script>x()</script>" };
    fireEvent.paste(area, { clipboardData: { getData: (type: string) => data[type] ?? "" } });
    expect(area.querySelector("b, script")).toBeNull();
    expect(onChange).toHaveBeenLastCalledWith("Строка один\nСтрока два", "Строка один<br>Строка два");
  });
});
