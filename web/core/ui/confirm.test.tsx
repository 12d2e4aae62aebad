import { render, renderHook, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { DialogProvider, useConfirm, type Answer, type Question } from "./confirm.tsx";

function Asker({ question }: { question: Question }) {
  const ask = useConfirm();
  const [answer, setAnswer] = useState<Answer | null>(null);
  return (
    <>
      <button type="button" onClick={() => void ask(question).then(setAnswer)}>
        ask
      </button>
      <output>{answer ?? "none"}</output>
    </>
  );
}

function setUp(question: Question = { title: "Удалить задачу?" }) {
  render(
    <DialogProvider>
      <Asker question={question} />
    </DialogProvider>,
  );
  return userEvent.setup();
}

describe("question dialog", () => {
  it("answers no at once outside the provider", async () => {
    const { result } = renderHook(() => useConfirm());
    await expect(result.current({ title: "?" })).resolves.toBe("no");
  });

  it("focuses the confirm button and cycles Tab through the buttons both ways", async () => {
    const user = setUp({ title: "Удалить встречу?", altLabel: "Всю серию", confirmLabel: "Только этот раз" });
    await user.click(screen.getByRole("button", { name: "ask" }));
    const dialog = await screen.findByRole("alertdialog", { name: "Удалить встречу?" });
    expect(dialog).toBeInTheDocument();
    const [cancel, alt, confirm] = screen.getAllByRole("button").filter((button) => dialog.contains(button));
    expect([cancel, alt, confirm].map((button) => button.textContent)).toEqual(["Отмена", "Всю серию", "Только этот раз"]);
    // The dialog focuses its confirm button once it is drawn.
    await waitFor(() => expect(confirm).toHaveFocus());
    await user.tab();
    expect(cancel).toHaveFocus();
    await user.tab();
    expect(alt).toHaveFocus();
    await user.tab({ shift: true });
    expect(cancel).toHaveFocus();
    await user.tab({ shift: true });
    expect(confirm).toHaveFocus();
  });

  it.each([
    ["Escape", async (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}"), "no"],
    ["the backdrop", async (user: ReturnType<typeof userEvent.setup>) => user.click(document.querySelector(".dialog-backdrop")!), "no"],
    ["the confirm button", async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Продолжить" })), "yes"],
    ["the cancel button", async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Отмена" })), "no"],
    ["Enter on the focused confirm", async (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Enter}"), "yes"],
  ])("answers through %s and closes", async (_name, act, expected) => {
    const user = setUp();
    await user.click(screen.getByRole("button", { name: "ask" }));
    await act(user);
    expect(screen.queryByRole("alertdialog")).not.toBeInTheDocument();
    expect(document.querySelector("output")?.textContent).toBe(expected);
  });

  it("does not answer on a press inside the dialog", async () => {
    const user = setUp({ title: "Отправить письмо?", text: "Письмо уйдёт сразу." });
    await user.click(screen.getByRole("button", { name: "ask" }));
    await user.click(screen.getByText("Письмо уйдёт сразу."));
    expect(await screen.findByRole("alertdialog")).toBeInTheDocument();
    expect(document.querySelector("output")?.textContent).toBe("none");
  });

  it("draws a danger confirm with the alert icon", async () => {
    const user = setUp({ title: "Убрать письмо в корзину?", danger: true, confirmLabel: "Удалить" });
    await user.click(screen.getByRole("button", { name: "ask" }));
    const confirm = screen.getByRole("button", { name: "Удалить" });
    expect(confirm).toHaveClass("btn-danger");
    expect(confirm.querySelector(".icon-alert")).not.toBeNull();
  });
});
