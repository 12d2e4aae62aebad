import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { DialogProvider } from "../../../core/ui/confirm.tsx";
import type { ComposeFields } from "../writingApi.ts";
import { ComposeSlot } from "../slots.tsx";
import { composeReady, composeStart, draftFromState } from "./draft.ts";

const sendNewLetter = vi.hoisted(() => vi.fn<(fields: ComposeFields) => Promise<{ sent_warning: string | null }>>());
vi.mock("../writingApi.ts", async (original) => ({
  ...(await original<typeof import("../writingApi.ts")>()),
  sendNewLetter,
  fetchContacts: () => Promise.resolve([]),
}));

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function setUp(state: unknown = null) {
  render(
    <DialogProvider>
      <MemoryRouter initialEntries={[{ pathname: "/mail/new", state }]}>
        <Routes>
          <Route path="/mail/new" element={<ComposeSlot />} />
          <Route path="*" element={null} />
        </Routes>
        <Where />
      </MemoryRouter>
    </DialogProvider>,
  );
  return userEvent.setup();
}

const body = () => screen.getByRole("textbox", { name: "Текст письма. Подпись добавится сама." });
const typeBody = (html: string) => {
  body().innerHTML = html;
  fireEvent.input(body());
};
const sendButton = () => screen.getByRole("button", { name: "Отправить" });

beforeEach(() => {
  sendNewLetter.mockReset();
  sendNewLetter.mockResolvedValue({ sent_warning: null });
});

describe("new-letter readiness", () => {
  it.each([
    ["everything present", { recipients: ["a@b.ru"], subject: "Тема", body: "Текст", filesBroken: false }, true],
    ["no recipient", { recipients: [], subject: "Тема", body: "Текст", filesBroken: false }, false],
    ["a blank subject", { recipients: ["a@b.ru"], subject: "  ", body: "Текст", filesBroken: false }, false],
    ["a body of blank lines", { recipients: ["a@b.ru"], subject: "Тема", body: "\n\n \n", filesBroken: false }, false],
    ["a file limit broken", { recipients: ["a@b.ru"], subject: "Тема", body: "Текст", filesBroken: true }, false],
  ])("%s → %s", (_, fields, ready) => {
    expect(composeReady(fields)).toBe(ready);
  });

  it.each([
    [{ draft: { to: "Orlov@Mail.ru", subject: "Тема", body: "Текст" } }, { recipients: ["orlov@mail.ru"], subject: "Тема", body: "Текст" }],
    [
      { to: "Дмитрий Орлов", subject: "Тема", body: "Текст" },
      { recipients: [], subject: "Тема", body: "Текст" },
    ],
    [null, { recipients: [], subject: "", body: "" }],
    [{ something: 1 }, { recipients: [], subject: "", body: "" }],
  ])("a handed-over draft %j starts the form with %j", (state, start) => {
    expect(composeStart(draftFromState(state))).toEqual(start);
  });
});

describe("new-letter form", () => {
  it("shows the hint until a recipient, subject and body are there, then sends the letter after the question", async () => {
    const user = setUp();
    expect(screen.getByRole("combobox", { name: "Кому" })).toHaveFocus();
    expect(screen.getByText("Нужны адресат, тема и текст")).toBeInTheDocument();
    expect(sendButton()).toBeDisabled();
    await user.type(screen.getByRole("combobox", { name: "Кому" }), "a@b.ru,C@D.ru,");
    await user.click(screen.getByRole("button", { name: "Копия" }));
    await user.type(screen.getByRole("combobox", { name: "Копия" }), "e@f.ru{Enter}");
    await user.type(screen.getByLabelText("Тема"), "  Расписание ");
    expect(sendButton()).toBeDisabled();
    typeBody("<div><b>Жирно</b></div><ul><li>один</li></ul>");
    expect(screen.queryByText("Нужны адресат, тема и текст")).toBeNull();
    await user.upload(document.querySelector<HTMLInputElement>("input[type=file]")!, [new File(["a"], "a.txt"), new File(["bb"], "b.txt")]);
    await user.click(sendButton());
    const dialog = await screen.findByRole("alertdialog", { name: "Отправить письмо?" });
    expect(dialog).toHaveTextContent("«Расписание»");
    expect(dialog).toHaveTextContent("Кому · 2a@b.ruc@d.ru");
    expect(dialog).toHaveTextContent("Копия · 1e@f.ru");
    expect(dialog).toHaveTextContent("Вложений: 2");
    await user.click(within(dialog).getByRole("button", { name: "Отправить" }));
    expect(await screen.findByText("Письмо отправлено")).toBeInTheDocument();
    expect(sendNewLetter).toHaveBeenCalledTimes(1);
    const fields = sendNewLetter.mock.calls[0][0];
    expect(fields).toMatchObject({ to: ["a@b.ru", "c@d.ru"], cc: ["e@f.ru"], subject: "  Расписание ", body: "Жирно\n• один" });
    expect(fields.bodyHtml).toBe("<div><b>Жирно</b></div><ul><li>один</li></ul>");
    expect(fields.files.map((file) => file.name)).toEqual(["a.txt", "b.txt"]);
    expect(screen.getByText("Копия сохранена в «Отправленных».")).toBeInTheDocument();
  });

  it("keeps everything after a failed send and shows the message at the top", async () => {
    sendNewLetter.mockRejectedValueOnce(new Error("Нет связи с сервером http://127.0.0.1:8000."));
    const user = setUp({ draft: { to: "a@b.ru", subject: "Тема", body: "Длинный текст\nв две строки" } });
    expect(body()).toHaveTextContent("Длинный текств две строки");
    await user.click(sendButton());
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Отправить" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Нет связи с сервером");
    expect(screen.getByLabelText("Тема")).toHaveValue("Тема");
    expect(body()).toHaveTextContent("Длинный текств две строки");
    expect(sendNewLetter.mock.calls[0][0].bodyHtml).toBeNull();
    await user.click(sendButton());
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Отправить" }));
    expect(await screen.findByText("Письмо отправлено")).toBeInTheDocument();
    expect(sendNewLetter.mock.calls[1][0]).toMatchObject({ to: ["a@b.ru"], body: "Длинный текст\nв две строки", bodyHtml: null });
  });

  it("sends by Enter in the subject, shows a sent warning instead of the note and starts over on «Написать ещё»", async () => {
    sendNewLetter.mockResolvedValueOnce({
      sent_warning: "Письмо отправлено, но копию не удалось сохранить в «Отправленных». Повторно отправлять его не нужно.",
    });
    const user = setUp({ draft: { to: "a@b.ru", subject: "Тема", body: "Текст" } });
    await user.click(screen.getByLabelText("Тема"));
    await user.keyboard("{Enter}");
    await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Отправить" }));
    expect(await screen.findByText(/копию не удалось сохранить/)).toBeInTheDocument();
    expect(screen.queryByText("Копия сохранена в «Отправленных».")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Написать ещё" }));
    expect(screen.getByLabelText("Тема")).toHaveValue("");
    expect(body()).toHaveTextContent("");
    expect(document.querySelectorAll(".recipient-chip")).toHaveLength(0);
    expect(screen.getByRole("button", { name: "Копия" })).toBeInTheDocument();
  });

  it("disables sending with a file over the size limit and says why instead of the hint", async () => {
    const user = setUp({ draft: { to: "a@b.ru", subject: "Тема", body: "Текст" } });
    const big = new File(["x"], "big.bin");
    Object.defineProperty(big, "size", { value: 20 * 1024 * 1024 + 1 });
    await user.upload(document.querySelector<HTMLInputElement>("input[type=file]")!, big);
    expect(sendButton()).toBeDisabled();
    expect(screen.getByText(/больше 20 МБ не уйдёт/)).toBeInTheDocument();
    expect(screen.queryByText("Нужны адресат, тема и текст")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Убрать big.bin" }));
    expect(sendButton()).toBeEnabled();
  });

  it("goes back to the list", async () => {
    const user = setUp();
    await user.click(screen.getByRole("button", { name: "К списку" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent("/mail"));
  });
});
