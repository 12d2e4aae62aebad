import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ContactSuggestion } from "../../../core/api/types.ts";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { RecipientField, SUGGEST_DELAY_MS } from "./RecipientField.tsx";

const CONTACTS: ContactSuggestion[] = [
  { address: "sokolova@school.ru", name: "Ирина Соколова", mine: true, letters: 12 },
  { address: "math@school.ru", name: "", mine: false, letters: 3 },
  { address: "orlov@mail.ru", name: "Дмитрий Орлов", mine: false, letters: 1 },
];

function setUp(start: string[] = [], suggest = vi.fn((query: string) => Promise.resolve(CONTACTS.filter((entry) => entry.address.includes(query))))) {
  let latest = start;
  function Field() {
    const [list, setList] = useState(start);
    return (
      <>
        <RecipientField
          label="Кому"
          recipients={list}
          onChange={(next) => {
            latest = next;
            setList(next);
          }}
          suggest={suggest}
        />
        <button type="button">снаружи</button>
      </>
    );
  }
  render(<Field />);
  return { user: userEvent.setup(), input: screen.getByRole("combobox", { name: "Кому" }), list: () => latest, suggest };
}

const chips = () => Array.from(document.querySelectorAll(".recipient-chip-text")).map((chip) => chip.textContent);

describe("recipient field", () => {
  it("adds a typed address in lower case on a comma or semicolon and adds it only once", async () => {
    const { user, input } = setUp(
      [],
      vi.fn(() => Promise.resolve([])),
    );
    await user.type(input, "Anna@School.RU,");
    expect(chips()).toEqual(["anna@school.ru"]);
    expect(input).toHaveValue("");
    await user.type(input, "anna@school.ru;");
    expect(chips()).toEqual(["anna@school.ru"]);
    expect(input).toHaveValue("");
  });

  it("adds a non-address by Enter without suggestions, but not by leaving the field", async () => {
    const { user, input } = setUp(
      [],
      vi.fn(() => Promise.resolve([])),
    );
    await user.type(input, "Бухгалтерия");
    await user.click(screen.getByRole("button", { name: "снаружи" }));
    expect(chips()).toEqual([]);
    await user.click(input);
    await user.keyboard("{Enter}");
    expect(chips()).toEqual(["бухгалтерия"]);
    await user.type(input, "b@c.ru");
    await user.click(screen.getByRole("button", { name: "снаружи" }));
    expect(chips()).toEqual(["бухгалтерия", "b@c.ru"]);
  });

  it("fetches suggestions after typing pauses, moves the highlight by arrows and adds it by Enter", async () => {
    const { user, input, suggest } = setUp(["math@school.ru"]);
    await user.click(input);
    await screen.findByRole("listbox");
    expect(suggest).toHaveBeenLastCalledWith("");
    const options = () => screen.getAllByRole("option");
    expect(options().map((option) => option.textContent)).toEqual(["Ирина Соколоваsokolova@school.ruпереписка · 12", "Дмитрий Орловorlov@mail.ruвходящие · 1"]);
    expect(options()[0]).toHaveClass("active");
    await user.keyboard("{ArrowDown}{ArrowDown}{ArrowDown}");
    expect(options()[1]).toHaveClass("active");
    await user.keyboard("{ArrowUp}{ArrowUp}");
    expect(options()[0]).toHaveClass("active");
    await user.keyboard("{ArrowDown}{Enter}");
    expect(chips()).toEqual(["math@school.ru", "orlov@mail.ru"]);
    // The list closes with the address added; arrow down opens it again without the chosen contacts.
    expect(screen.queryByRole("listbox")).toBeNull();
    await user.keyboard("{ArrowDown}");
    await waitFor(() => expect(screen.getAllByRole("option")).toHaveLength(1));
    expect(options()[0]).toHaveClass("active");
    await user.keyboard("{Enter}");
    expect(chips()).toEqual(["math@school.ru", "orlov@mail.ru", "sokolova@school.ru"]);
  });

  it("never highlights or adds a suggestion fetched for another text", async () => {
    // The contacts for the empty field arrive; those for the typed text never do.
    const { user, input } = setUp(
      [],
      vi.fn((query: string) => (query === "" ? Promise.resolve(CONTACTS) : new Promise<ContactSuggestion[]>(() => {}))),
    );
    await user.click(input);
    await screen.findByRole("listbox");
    await user.type(input, "Бухгалтерия");
    expect(screen.queryByRole("option", { selected: true })).toBeNull();
    await user.keyboard("{Enter}");
    expect(chips()).toEqual(["бухгалтерия"]);
  });

  it("keeps the list closed after an address is added until the user types", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const suggest = vi.fn(() => Promise.resolve(CONTACTS));
      const { input } = setUp([], suggest);
      const settle = () => act(() => vi.advanceTimersByTimeAsync(SUGGEST_DELAY_MS * 3));
      fireEvent.focus(input);
      fireEvent.input(input, { target: { value: "orlov@mail.ru" } });
      await settle();
      expect(screen.getByRole("listbox")).toBeInTheDocument();
      fireEvent.keyDown(input, { key: "Enter" });
      await settle();
      expect(chips()).toEqual(["orlov@mail.ru"]);
      expect(screen.queryByRole("listbox")).toBeNull();
      const asked = suggest.mock.calls.length;
      fireEvent.input(input, { target: { value: "s" } });
      await settle();
      expect(suggest).toHaveBeenCalledTimes(asked + 1);
      expect(screen.getByRole("listbox")).toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });

  it("adds a typed address, not the highlighted one, when the text is an address", async () => {
    const { user, input } = setUp(
      [],
      vi.fn(() => Promise.resolve(CONTACTS)),
    );
    await user.type(input, "new@school.ru");
    await waitFor(() => expect(screen.getAllByRole("option")).toHaveLength(3));
    await user.keyboard("{Enter}");
    expect(chips()).toEqual(["new@school.ru"]);
  });

  it("adds a suggestion pressed with the mouse, closes on Escape and on a press outside", async () => {
    const { user, input } = setUp();
    await user.click(input);
    await user.click(await screen.findByText("Дмитрий Орлов"));
    expect(chips()).toEqual(["orlov@mail.ru"]);
    expect(input).toHaveFocus();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("listbox")).toBeNull();
    await user.keyboard("{ArrowDown}");
    expect(await screen.findByRole("listbox")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "снаружи" }));
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("removes the last chip by Backspace in an empty field and by its remove button", async () => {
    const { user, input, list } = setUp(
      ["a@b.ru", "c@d.ru", "e@f.ru"],
      vi.fn(() => Promise.resolve([])),
    );
    await user.click(input);
    await user.keyboard("{Backspace}");
    expect(list()).toEqual(["a@b.ru", "c@d.ru"]);
    await user.click(screen.getByRole("button", { name: "Убрать a@b.ru" }));
    expect(list()).toEqual(["c@d.ru"]);
    await user.click(input);
    await user.keyboard("{Backspace}{Backspace}");
    expect(list()).toEqual([]);
  });

  it("splits a pasted list into addresses", () => {
    const { input } = setUp(
      ["a@b.ru"],
      vi.fn(() => Promise.resolve([])),
    );
    fireEvent.paste(input, { clipboardData: { getData: () => "Ирина <Sokolova@School.ru>; a@b.ru, x@y.ru" } });
    expect(chips()).toEqual(["a@b.ru", "sokolova@school.ru", "x@y.ru"]);
  });

  it("shows no suggestions when their fetch fails", async () => {
    const { user, input } = setUp(
      [],
      vi.fn(() => Promise.reject(new Error("нет связи"))),
    );
    await user.type(input, "a");
    await new Promise((resolve) => setTimeout(resolve, 250));
    expect(screen.queryByRole("listbox")).toBeNull();
  });
});
