import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { DraftAnswer, ProofreadAnswer, ReplySentAnswer } from "../../../core/api/types.ts";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { DialogProvider } from "../../../core/ui/confirm.tsx";
import type { ReplyFields } from "../writingApi.ts";
import { ReplyDock, type DockCalls, type DockLetter } from "./ReplyDock.tsx";

const LETTER: DockLetter = {
  id: "0d6c7f4e-1",
  from_addr: "sokolova@school.ru",
  reply_all: { to: ["sokolova@school.ru", "math@school.ru"], cc: ["head@school.ru"] },
  is_case_source: false,
};

const DRAFT: DraftAnswer = { draft: "Здравствуйте!\n\nСпасибо.", signed_as: "Анна", model: "qwen", used_instructions: true, used_profile: true };

interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: Error) => void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: Error) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

function setUp(letter: DockLetter = LETTER, calls: Partial<DockCalls> = {}) {
  const sent: ReplyFields[] = [];
  const all: DockCalls = {
    draft: vi.fn(() => Promise.resolve(DRAFT)),
    proofread: vi.fn(() => Promise.resolve<ProofreadAnswer>({ parsed: true, issues: [], corrected: "" })),
    send: vi.fn((_: string, fields: ReplyFields) => {
      sent.push(fields);
      return Promise.resolve<ReplySentAnswer>({ sent_warning: null, learning: false });
    }),
    ...calls,
  };
  render(
    <DialogProvider>
      <input aria-label="поиск" />
      <ReplyDock letter={letter} calls={all} />
    </DialogProvider>,
  );
  return { user: userEvent.setup(), calls: all, sent };
}

const editor = () => screen.getByRole("textbox", { name: /Текст ответа|Модель пишет ответ…/ });
const type = (text: string) => {
  const area = editor();
  area.innerHTML = text
    .split("\n")
    .map((line) => `<div>${line || "<br>"}</div>`)
    .join("");
  fireEvent.input(area);
};
const dockOpen = () => document.documentElement.hasAttribute("data-reply-dock-open");

async function confirmSend(user: ReturnType<typeof userEvent.setup>) {
  await user.click(screen.getByRole("button", { name: "Отправить" }));
  const dialog = await screen.findByRole("alertdialog", { name: "Отправить письмо?" });
  await user.click(within(dialog).getByRole("button", { name: "Отправить" }));
}

describe("reply dock keys", () => {
  it.each([
    ["r", "manual"],
    ["к", "manual"],
    ["a", "ai"],
    ["ф", "ai"],
  ])("%j opens the dock while it is closed", async (key, mode) => {
    const { user, calls } = setUp();
    await user.keyboard(key);
    expect(dockOpen()).toBe(true);
    if (mode === "ai") await waitFor(() => expect(calls.draft).toHaveBeenCalledWith(LETTER.id, null, false));
    else expect(calls.draft).not.toHaveBeenCalled();
    if (mode === "manual") expect(editor()).toHaveFocus();
  });

  it("opens a request reply by o or щ only for a letter from the request base", async () => {
    const first = setUp();
    await first.user.keyboard("o");
    expect(dockOpen()).toBe(false);
    cleanup();
    const { user, calls } = setUp({ ...LETTER, is_case_source: true });
    await user.keyboard("щ");
    await waitFor(() => expect(calls.draft).toHaveBeenCalledWith(LETTER.id, null, true));
  });

  it("types letters inside the editor and other fields, and Escape closes the dock even from the editor", async () => {
    const { user, calls } = setUp();
    await user.click(screen.getByLabelText("поиск"));
    await user.keyboard("a");
    expect(dockOpen()).toBe(false);
    await user.keyboard("{Escape}");
    await user.click(screen.getByRole("button", { name: /Просто ответить/ }));
    expect(editor()).toHaveFocus();
    await user.keyboard("a");
    expect(calls.draft).not.toHaveBeenCalled();
    await user.keyboard("{Escape}");
    expect(dockOpen()).toBe(false);
  });

  it("keeps the dock open on Escape while a draft is being written", async () => {
    const pending = deferred<DraftAnswer>();
    const { user } = setUp(LETTER, { draft: () => pending.promise });
    await user.keyboard("a");
    expect(await screen.findByText("Модель пишет ответ…", { selector: ".dock-info" })).toBeInTheDocument();
    expect(editor()).toHaveAttribute("contenteditable", "false");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(dockOpen()).toBe(true);
    await act(async () => pending.resolve(DRAFT));
    await waitFor(() => expect(editor()).toHaveTextContent("Спасибо."));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(dockOpen()).toBe(false);
  });
});

describe("drafts", () => {
  it("a failed draft leaves the typed reply and shows the error beside it", async () => {
    const { user } = setUp(LETTER, { draft: () => Promise.reject(new Error("Модель не ответила")) });
    await user.click(screen.getByRole("button", { name: /Просто ответить/ }));
    const long = Array.from({ length: 40 }, (_, index) => `Строка ответа номер ${index + 1}`).join("\n");
    type(long);
    await user.click(screen.getByRole("button", { name: "Свернуть (Esc)" }));
    await user.click(screen.getByRole("button", { name: /По инструкции/ }));
    await user.type(screen.getByPlaceholderText(/Что ответить/), "вежливо отказать{Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent("Модель не ответила");
    expect(editor().textContent).toContain("Строка ответа номер 40");
  });

  it("a draft by instruction replaces the text, drops the files and is sent with remember", async () => {
    const { user, calls, sent } = setUp();
    await user.click(screen.getByRole("button", { name: /По инструкции/ }));
    const field = screen.getByPlaceholderText(/Что ответить/);
    expect(field).toHaveFocus();
    const button = screen.getByRole("button", { name: "Сформулировать" });
    expect(button).toBeDisabled();
    await user.upload(document.querySelector<HTMLInputElement>("input[type=file]")!, new File(["x"], "x.txt"));
    expect(screen.getByText("x.txt")).toBeInTheDocument();
    await user.type(field, "  согласиться  ");
    await user.click(button);
    await waitFor(() => expect(editor()).toHaveTextContent("Спасибо."));
    expect(calls.draft).toHaveBeenCalledWith(LETTER.id, "  согласиться  ", false);
    expect(screen.queryByText("x.txt")).toBeNull();
    expect(screen.getByRole("button", { name: "Заново" })).toBeInTheDocument();
    expect(screen.getByText(/От имени: Анна · qwen/)).toBeInTheDocument();
    expect(screen.getByRole("checkbox", { name: "Учесть в дальнейшем" })).toBeChecked();
    await confirmSend(user);
    await waitFor(() => expect(sent).toHaveLength(1));
    expect(sent[0]).toMatchObject({ body: "Здравствуйте!\n\nСпасибо.", generated: "Здравствуйте!\n\nСпасибо.", remember: true });
  });
});

describe("proofreading", () => {
  it("shows the issues of an unparsed check and applies the corrected text", async () => {
    const answer: ProofreadAnswer = {
      parsed: false,
      issues: [{ kind: "орфография", quote: "пожалуста", fix: "пожалуйста", comment: "опечатка" }],
      corrected: "Ответьте, пожалуйста.",
    };
    const { user, calls } = setUp(LETTER, { proofread: vi.fn(() => Promise.resolve(answer)) });
    await user.keyboard("r");
    expect(screen.getByRole("button", { name: "Верификация" })).toBeDisabled();
    type("Ответьте, пожалуста.");
    await user.click(screen.getByRole("button", { name: "Верификация" }));
    expect(calls.proofread).toHaveBeenCalledWith("Ответьте, пожалуста.");
    expect(await screen.findByText("Проверка: найдено 1")).toBeInTheDocument();
    expect(screen.getByText("пожалуста").tagName).toBe("S");
    expect(screen.getByText(/· опечатка/)).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Применить исправления" }));
    expect(editor()).toHaveTextContent("Ответьте, пожалуйста.");
    expect(screen.queryByText("Проверка: найдено 1")).toBeNull();
  });

  it("reports a clean text and clears the check on the next edit; a failed check shows its error", async () => {
    const proofread = vi
      .fn<DockCalls["proofread"]>()
      .mockResolvedValueOnce({ parsed: true, issues: [], corrected: "Всё верно." })
      .mockRejectedValueOnce(new Error("Проверка недоступна"));
    const { user } = setUp(LETTER, { proofread });
    await user.keyboard("r");
    type("Всё верно.");
    await user.click(screen.getByRole("button", { name: "Верификация" }));
    expect(await screen.findByText("Ошибок не найдено — можно отправлять")).toBeInTheDocument();
    type("Всё верно!");
    expect(screen.queryByText("Ошибок не найдено — можно отправлять")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Верификация" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Проверка недоступна");
    expect(editor()).toHaveTextContent("Всё верно!");
  });
});

describe("sending", () => {
  it("asks first, replies to all by default and to the sender on request, then shows the sent block", async () => {
    const { user, sent } = setUp(LETTER, {
      send: vi.fn((_: string, fields: ReplyFields) => {
        sent.push(fields);
        return Promise.resolve({
          sent_warning: "Копия появится в «Отправленных» после ближайшей синхронизации: её кладёт туда почтовый сервер, а не приложение.",
          learning: false,
        });
      }),
    });
    await user.keyboard("r");
    expect(screen.getByRole("radio", { name: "Ответить всем" })).toHaveAttribute("aria-checked", "true");
    await user.click(screen.getByRole("radio", { name: "Ответить одному" }));
    type("Спасибо!");
    await user.click(screen.getByRole("button", { name: "Отправить" }));
    const dialog = await screen.findByRole("alertdialog", { name: "Отправить письмо?" });
    expect(dialog).toHaveTextContent("Кому · 1sokolova@school.ru");
    expect(dialog).toHaveTextContent("Действие необратимо — письмо уйдёт сразу.");
    await user.click(within(dialog).getByRole("button", { name: "Отмена" }));
    expect(sent).toHaveLength(0);
    await user.click(screen.getByRole("radio", { name: "Ответить всем" }));
    await confirmSend(user);
    expect(await screen.findByText("Письмо отправлено")).toBeInTheDocument();
    expect(sent[0]).toMatchObject({ body: "Спасибо!", replyAll: { to: ["sokolova@school.ru", "math@school.ru"], cc: ["head@school.ru"] }, generated: null });
    expect(screen.getByText(/Копия появится в «Отправленных»/)).toBeInTheDocument();
    expect(dockOpen()).toBe(false);
  });

  it("offers no reply-all choice for a letter with one address and no copy", async () => {
    const { user, sent } = setUp({ ...LETTER, reply_all: { to: ["sokolova@school.ru"], cc: [] } });
    await user.keyboard("r");
    expect(screen.queryByRole("radiogroup")).toBeNull();
    type("Да.");
    await confirmSend(user);
    await waitFor(() => expect(sent).toHaveLength(1));
    expect(sent[0].replyAll).toBeNull();
  });

  it("keeps the reply and its files after a failed send, and sends once on retry even when clicked twice", async () => {
    const send = vi.fn<DockCalls["send"]>().mockRejectedValueOnce(new Error("Нет связи с сервером")).mockResolvedValue({ sent_warning: null, learning: false });
    const { user } = setUp(LETTER, { send });
    await user.keyboard("r");
    type("Длинный ответ\nв две строки");
    await user.upload(document.querySelector<HTMLInputElement>("input[type=file]")!, new File(["x"], "x.txt"));
    await confirmSend(user);
    expect(await screen.findByRole("alert")).toHaveTextContent("Нет связи с сервером");
    expect(screen.queryByText("Письмо отправлено")).toBeNull();
    expect(editor()).toHaveTextContent("Длинный ответв две строки");
    expect(screen.getByText("x.txt")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Отправить" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(dialog).toHaveTextContent("Файлов: 1.");
    await user.dblClick(within(dialog).getByRole("button", { name: "Отправить" }));
    expect(await screen.findByText("Письмо отправлено")).toBeInTheDocument();
    expect(send).toHaveBeenCalledTimes(2);
    expect(send.mock.calls[1][1]).toMatchObject({ body: "Длинный ответ\nв две строки" });
  });

  it("keeps the send button disabled with eleven files", async () => {
    const { user } = setUp();
    await user.keyboard("r");
    type("Ответ");
    const files = Array.from({ length: 11 }, (_, index) => new File(["x"], `f${index}.txt`));
    await user.upload(document.querySelector<HTMLInputElement>("input[type=file]")!, files);
    expect(screen.getByRole("button", { name: "Отправить" })).toBeDisabled();
    expect(screen.getByText(/не больше 10 файлов/)).toBeInTheDocument();
  });
});

describe("closing", () => {
  it("keeps the reply when closed and opens it again as it was", async () => {
    const { user } = setUp();
    await user.keyboard("a");
    await waitFor(() => expect(editor()).toHaveTextContent("Спасибо."));
    type("Свой текст поверх черновика");
    await user.click(screen.getByRole("button", { name: "Свернуть (Esc)" }));
    expect(dockOpen()).toBe(false);
    await user.keyboard("r");
    expect(editor()).toHaveTextContent("Свой текст поверх черновика");
    expect(screen.getByRole("checkbox", { name: "Учесть в дальнейшем" })).toBeInTheDocument();
  });
});
