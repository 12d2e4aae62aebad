import { act, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { DialogProvider, useConfirm, type Answer } from "./confirm.tsx";

// The dialog's code cannot be had (the connection went before it arrived).
vi.mock("./QuestionDialog.tsx", () => ({
  get QuestionDialog() {
    throw new Error("Failed to fetch dynamically imported module");
  },
}));

describe("question dialog without its code", () => {
  it("answers no instead of leaving the question hanging", async () => {
    let ask: ReturnType<typeof useConfirm> = () => Promise.resolve("yes");
    function Asker() {
      ask = useConfirm();
      return null;
    }
    render(
      <DialogProvider>
        <Asker />
      </DialogProvider>,
    );
    let answer: Answer | undefined;
    await act(async () => {
      answer = await ask({ title: "Удалить задачу?" });
    });
    expect(answer).toBe("no");
    expect(screen.queryByRole("alertdialog")).not.toBeInTheDocument();
  });
});
