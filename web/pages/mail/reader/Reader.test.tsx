import { act, configure, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Letter } from "../../../core/api/types.ts";
import { DialogProvider } from "../../../core/ui/confirm.tsx";
import { installFakeBridge, IPHONE_AGENT } from "../../../test/fakeBridge.ts";
import { fullLetter, installBackend, json, threadItem, type FakeBackend } from "../../../test/testBackend.ts";
import { Reader } from "./Reader.tsx";

// A loaded machine answers slowly; wait for conditions longer than the default second.
configure({ asyncUtilTimeout: 8000 });

let backend: FakeBackend;
let created: string[];

function Location() {
  return <div data-testid="location">{useLocation().pathname}</div>;
}

function show(letter: Letter, thread = [threadItem(letter.id, { current: true })]) {
  backend.on("GET", `/api/emails/${letter.id}`, letter);
  backend.on("GET", `/api/emails/${letter.id}/thread`, thread);
  backend.on("GET", `/api/emails/${letter.id}/attachments`, []);
  return render(
    <DialogProvider>
      <MemoryRouter initialEntries={[`/mail/${letter.id}`]}>
        <Routes>
          <Route path="/mail/:id" element={<Reader id={letter.id} />} />
          <Route path="*" element={null} />
        </Routes>
        <Location />
      </MemoryRouter>
    </DialogProvider>,
  );
}

function frameDoc(): string {
  return (document.querySelector("iframe.letter-frame") as HTMLIFrameElement | null)?.getAttribute("srcdoc") ?? "";
}

beforeEach(() => {
  backend = installBackend();
  created = [];
  let next = 0;
  vi.stubGlobal("URL", Object.assign(URL, { createObjectURL: vi.fn(() => `blob:test/${next++}`), revokeObjectURL: vi.fn() }));
  vi.mocked(URL.createObjectURL).mockImplementation(() => {
    const address = `blob:test/${next++}`;
    created.push(address);
    return address;
  });
});
afterEach(() => {
  vi.unstubAllGlobals();
  delete window.__MIROVELA__;
});

describe("read marks", () => {
  it.each([
    ["unread", [] as string[]],
    ["read", ["\\Seen"]],
  ])("an %s letter is marked read once at most, and marking it unread holds", async (_state, flags) => {
    const seen: boolean[] = [];
    backend.on("POST", "/api/emails/a/seen", (call) => {
      const value = (call.body as { seen: boolean }).seen;
      seen.push(value);
      return { flags: value ? ["\\Seen"] : [] };
    });
    const events = vi.fn();
    window.addEventListener("kestrova:mail-flags", events);
    show(fullLetter("a", { flags }));
    const unreadButton = await screen.findByRole("button", { name: /Непрочитанное/ });
    await userEvent.click(unreadButton);
    await screen.findByRole("button", { name: /Прочитано/ });
    expect(seen).toEqual(flags.length === 0 ? [true, false] : [false]);
    expect(events).toHaveBeenCalledTimes(seen.length);
    window.removeEventListener("kestrova:mail-flags", events);
  });

  it("applies a queued mark to the letter's own flags", async () => {
    backend.on("POST", "/api/emails/a/seen", { queued: true });
    show(fullLetter("a", { flags: ["\\Flagged"] }));
    await userEvent.click(await screen.findByRole("button", { name: /Непрочитанное/ }));
    expect(await screen.findByRole("button", { name: /Прочитано/ })).toBeInTheDocument();
  });

  it("replaces the reader with the error when the letter does not load", async () => {
    backend.on("GET", "/api/emails/a/thread", []);
    render(
      <MemoryRouter>
        <Reader id="a" />
      </MemoryRouter>,
    );
    expect(await screen.findByText("нет ответа для GET /api/emails/a")).toBeInTheDocument();
  });

  it.each<[string, string, () => Promise<void>]>([
    ["a mark", "/api/emails/a/seen", () => userEvent.click(screen.getByRole("button", { name: /Непрочитанное/ }))],
    [
      "a deletion",
      "/api/emails/a/delete",
      async () => {
        await userEvent.click(screen.getByRole("button", { name: /Удалить/ }));
        await userEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: /Удалить/ }));
      },
    ],
  ])("shows a failed %s above the letter and keeps the reader, the reply and the forward panel", async (_action, path, fail) => {
    backend.on("POST", path, json({ detail: "Почтовый сервер не ответил" }, 502));
    show(fullLetter("a", { flags: ["\\Seen"], subject: "Расписание" }));
    await userEvent.click(await screen.findByRole("button", { name: "Переслать", expanded: false }));
    await userEvent.type(screen.getByRole("combobox", { name: "Кому" }), "orlov@mail.ru,");
    await userEvent.click(screen.getByRole("button", { name: /Просто ответить/ }));
    const reply = screen.getByRole("textbox", { name: /Текст ответа/ });
    reply.innerHTML = "<div>Спасибо, буду.</div>";
    reply.dispatchEvent(new Event("input", { bubbles: true }));
    await fail();
    expect(await screen.findByText("Почтовый сервер не ответил")).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Расписание" })).toBeInTheDocument();
    expect(screen.getByText("orlov@mail.ru")).toBeInTheDocument();
    expect(screen.getByRole("textbox", { name: /Текст ответа/ })).toHaveTextContent("Спасибо, буду.");
    expect(screen.getByTestId("location")).toHaveTextContent("/mail/a");
  });

  it("deletes after the question, announces it and returns to the list", async () => {
    backend.on("POST", "/api/emails/a/delete", undefined);
    const events = vi.fn();
    window.addEventListener("kestrova:mail-flags", events);
    show(fullLetter("a", { subject: "" }));
    await userEvent.click(await screen.findByRole("button", { name: /Удалить/ }));
    const question = await screen.findByRole("alertdialog", { name: "Убрать письмо в корзину?" });
    expect(question).toHaveTextContent("(без темы)");
    await userEvent.click(within(question).getByRole("button", { name: "Отмена" }));
    expect(backend.paths("POST")).toEqual([]);
    await userEvent.click(screen.getByRole("button", { name: /Удалить/ }));
    await userEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: /Удалить/ }));
    await waitFor(() => expect(screen.getByTestId("location")).toHaveTextContent(/^\/mail$/));
    expect(backend.paths("POST")).toEqual(["/api/emails/a/delete"]);
    expect(events).toHaveBeenCalledTimes(1);
    window.removeEventListener("kestrova:mail-flags", events);
  });
});

describe("the body", () => {
  it("fetches each embedded picture once, replaces every occurrence, and hides one that fails", async () => {
    backend.on("GET", /\/api\/emails\/a\/inline\//, (call) =>
      call.path.endsWith("missing%40x") ? json({ detail: "нет" }, 404) : new Response("png", { headers: { "Content-Type": "image/png" } }),
    );
    show(fullLetter("a", { body_html: `<img src="cid:logo@x"><p>Привет</p><img src='cid:logo@x'><img src="cid:missing@x">` }));
    // Two pictures through the fake fetch take over a second on a loaded machine.
    await waitFor(() => expect(frameDoc()).toContain("blob:test/"), { timeout: 10_000 });
    expect(backend.paths().filter((path) => path.includes("/inline/"))).toEqual(["/api/emails/a/inline/logo%40x", "/api/emails/a/inline/missing%40x"]);
    expect(frameDoc().match(/blob:test\/\d+/g)).toHaveLength(2);
    expect(frameDoc()).toContain('src="cid:missing@x"');
    expect(frameDoc()).toContain('img[src^="cid:" i]');
  });

  it("hides the quote behind its toggle, and keeps a layout letter whole", async () => {
    const text = "Да, согласна.\n\n12.12.2026, Ирина пишет:\n> Сможете?";
    const { unmount } = show(fullLetter("a", { body_text: text, quote_offset: 14, body_html: "<p>Да, согласна.</p><blockquote>Сможете?</blockquote>" }));
    expect(await screen.findByText("Да, согласна.")).toHaveClass("letter-text");
    expect(document.querySelector("iframe")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: /Показать цитату и пересылку/ }));
    expect(frameDoc()).toContain("<blockquote>Сможете?</blockquote>");
    expect(screen.getByRole("button", { name: /Скрыть цитату/ })).toBeInTheDocument();
    unmount();
    show(fullLetter("b", { body_text: text, quote_offset: 14, body_html: "<table border=1><tr><td>Да</td></tr></table>" }));
    await waitFor(() => expect(frameDoc()).toContain("<table"));
    expect(screen.queryByRole("button", { name: /Показать цитату/ })).toBeNull();
  });

  it.each([
    ["plain text", { body_text: "Строка 1\nСтрока 2" }, "Строка 1\nСтрока 2"],
    ["nothing", { body_text: "" }, "Тело письма пустое."],
  ])("shows %s", async (_name, fields, expected) => {
    show(fullLetter("a", fields));
    await waitFor(() => expect(document.querySelector(".letter-body-content")?.textContent).toBe(expected));
  });

  it("draws a large letter into its frame after the frame's empty document loads, and offers its held-back pictures", async () => {
    const rows = Array.from({ length: 5000 }, (_, row) => `<tr><td>${row}</td><td>Ученик ${row}, средний балл за полугодие 4,5</td></tr>`).join("");
    show(fullLetter("a", { body_html: `<div><h2>Выгрузка</h2><img src="https://tracker.example/open.gif"><table>${rows}</table></div>` }));
    expect(await screen.findByRole("button", { name: /Показать внешние картинки/ })).toBeInTheDocument();
    expect(frameDoc()).not.toContain("Выгрузка");
    const doc = (document.querySelector("iframe.letter-frame") as HTMLIFrameElement).contentDocument!;
    expect(doc.querySelector("h2")?.textContent).toBe("Выгрузка");
    expect(doc.querySelector("img")?.hasAttribute("src")).toBe(false);
  });

  it("restyles the open letter when the theme changes, without loading it again", async () => {
    show(fullLetter("a", { body_html: "<p>Привет</p>" }));
    await waitFor(() => expect(frameDoc()).toContain("Привет"));
    const frame = document.querySelector("iframe.letter-frame") as HTMLIFrameElement;
    const doc = frame.contentDocument!;
    doc.open();
    doc.write(frameDoc());
    doc.close();
    frame.dispatchEvent(new Event("load"));
    document.documentElement.style.setProperty("--text", "#123456");
    await act(async () => document.documentElement.setAttribute("data-theme", "light"));
    await waitFor(() => expect(doc.getElementById("mirovela-look")?.textContent).toContain("#123456"));
    expect(backend.paths().filter((path) => path === "/api/emails/a")).toHaveLength(1);
    document.documentElement.style.removeProperty("--text");
  });
});

describe("the thread", () => {
  it("starts with every item but the current one open and collapses them all", async () => {
    show(fullLetter("b"), [
      threadItem("a", { body: "Коротко", body_full: `Коротко\n\n> ${"старая цитата ".repeat(5)}` }),
      threadItem("b", { current: true }),
      threadItem("c", { direction: "sent", body: "", body_full: "" }),
    ]);
    const panel = await screen.findByRole("region", { name: "Вся переписка" });
    expect(within(panel).getByText("Это письмо открыто выше")).toBeInTheDocument();
    expect(within(panel).getByText("Коротко")).toBeInTheDocument();
    expect(within(panel).getByText("Письмо далеко в истории — откройте его целиком.")).toBeInTheDocument();
    await userEvent.click(within(panel).getByRole("button", { name: "Показать цитату" }));
    expect(within(panel).getByText(/старая цитата/)).toBeInTheDocument();
    await userEvent.click(within(panel).getByRole("button", { name: "Свернуть все" }));
    expect(within(panel).queryByText(/старая цитата/)).toBeNull();
    expect(within(panel).getByText("Превью a")).toBeInTheDocument();
    expect(within(panel).getByRole("button", { name: "Развернуть все" })).toBeInTheDocument();
  });

  it("shows no panel for a thread of one and asks the thread summary with force false, then true", async () => {
    const { unmount } = show(fullLetter("a"));
    await screen.findByText("Текст письма.");
    expect(screen.queryByText("Вся переписка")).toBeNull();
    unmount();
    const forces: string[] = [];
    backend.on("POST", /\/api\/emails\/b\/thread-summary/, (call) => {
      forces.push(call.path.split("force=")[1]);
      return { summary: `Сводка ${forces.length}` };
    });
    show(fullLetter("b"), [threadItem("a"), threadItem("b", { current: true })]);
    await userEvent.click(await screen.findByRole("button", { name: /Сводка ветки/ }));
    expect(await screen.findByText("Сводка 1")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: /Заново/ }));
    expect(await screen.findByText("Сводка 2")).toBeInTheDocument();
    expect(forces).toEqual(["false", "true"]);
  });
});

describe("summary strip", () => {
  it("asks with force false without a summary, true after one, and shows a failure instead of the summary", async () => {
    const forces: string[] = [];
    backend.on("POST", /\/api\/emails\/a\/summary/, (call) => {
      forces.push(call.path.split("force=")[1]);
      return forces.length === 3 ? json({ detail: "Модель недоступна" }, 503) : { summary: `Кратко ${forces.length}` };
    });
    show(fullLetter("a"));
    expect(await screen.findByText("Кратко о письме — одним нажатием.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: /Кратко/ }));
    expect(await screen.findByText("Кратко 1")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Составить сводку" }));
    expect(await screen.findByText("Кратко 2")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Составить сводку" }));
    expect(await screen.findByText("Модель недоступна")).toBeInTheDocument();
    expect(screen.queryByText("Кратко 2")).toBeNull();
    expect(forces).toEqual(["false", "true", "true"]);
  });
});

describe("tasks from a letter", () => {
  it("opens the form with an empty title for a letter without subject and sends the task linked to the letter", async () => {
    backend.on("POST", "/api/tasks", {});
    show(fullLetter("a", { subject: "" }));
    await userEvent.click(await screen.findByRole("button", { name: /Создать задачу/ }));
    const title = screen.getByPlaceholderText("Что нужно сделать");
    expect(title).toHaveValue("");
    expect(title).toHaveFocus();
    const submit = screen.getByRole("button", { name: /^Создать$/ });
    expect(submit).toBeDisabled();
    await userEvent.type(title, "   ");
    expect(submit).toBeDisabled();
    await userEvent.type(title, " Позвонить ");
    await userEvent.selectOptions(screen.getByRole("combobox", { name: "В какую колонку доски" }), "urgent");
    await userEvent.click(submit);
    expect(await screen.findByText(/Добавлено/)).toHaveTextContent("Добавлено 1 задача · открыть доску");
    expect(backend.calls.at(-1)).toEqual({
      method: "POST",
      path: "/api/tasks",
      body: { title: "Позвонить", due_text: null, category: "urgent", source_email_id: "a" },
    });
  });

  it.each([
    [[], "Дел в письме не нашлось."],
    [[{}, {}, {}], "Добавлено 3 задачи · открыть доску"],
    [{ not: "a list" }, "Дел в письме не нашлось."],
  ])("writes out %j as %s", async (answer, text) => {
    backend.on("POST", "/api/emails/a/tasks", answer);
    show(fullLetter("a"));
    await userEvent.click(await screen.findByRole("button", { name: /Выписать задачи/ }));
    expect(await screen.findByRole("status")).toHaveTextContent(text);
  });
});

describe("attachments", () => {
  const letter = fullLetter("a", {
    attachment_meta: [
      { filename: "план.pdf", size: 2048, content_type: "application/pdf" },
      { filename: "", size: 0, content_type: "" },
    ],
  });

  it("lists the files with their reading labels and rereads them", async () => {
    backend.on("POST", "/api/emails/a/attachments/read", [
      { position: 0, status: "ok" },
      { position: 1, status: "unsupported" },
    ]);
    show(letter);
    // The reading labels the reader asks for as it opens are none yet; later reads find the first file in work.
    await waitFor(() => expect(backend.paths("GET")).toContain("/api/emails/a/attachments"));
    backend.on("GET", "/api/emails/a/attachments", [{ position: 0, status: "pending" }]);
    expect(await screen.findByText("план.pdf")).toBeInTheDocument();
    expect(screen.getByText("вложение 2")).toBeInTheDocument();
    expect(screen.getByText("· 2.0 КБ")).toBeInTheDocument();
    await userEvent.click(await screen.findByRole("button", { name: /Прочитать вложения/ }));
    expect(await screen.findByText("· прочитано")).toBeInTheDocument();
    expect(screen.getByText("· формат не читается")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Перечитать (1 из 2 читаются)" })).toBeInTheDocument();
  });

  it("inside the shell opens through open_attachment with the key as an argument, never in the address", async () => {
    localStorage.setItem("kestrova_api", "http://127.0.0.1:8000");
    const bridge = installFakeBridge({ open_attachment: () => "/tmp/Mirovela/attachments/1-2-0/план.pdf" });
    show(letter);
    await userEvent.click(await screen.findByRole("button", { name: /^план\.pdf/ }));
    await waitFor(() => expect(bridge.callsOf("open_attachment")).toHaveLength(1));
    expect(bridge.callsOf("open_attachment")[0]).toEqual({
      url: "http://127.0.0.1:8000/api/emails/a/attachments/0/file",
      token: "test-key",
      filename: "план.pdf",
    });
    expect(backend.paths().some((path) => path.includes("/file"))).toBe(false);
  });

  it("in the phone shell previews the file itself and never calls the desktop opener", async () => {
    backend.on("GET", "/api/emails/a/attachments/0/file", new Response("%PDF", { headers: { "Content-Type": "application/pdf" } }));
    const bridge = installFakeBridge({ open_attachment: () => "/tmp/x" }, IPHONE_AGENT);
    show(letter);
    const button = await screen.findByRole("button", { name: /^план\.pdf/ });
    expect(button).toHaveAttribute("title", "Посмотреть файл");
    await userEvent.click(button);
    expect(await screen.findByRole("dialog", { name: "план.pdf" })).toBeInTheDocument();
    expect(bridge.callsOf("open_attachment")).toHaveLength(0);
  });

  it("in a browser previews a PDF and shows a failed download's status", async () => {
    backend.on("GET", "/api/emails/a/attachments/0/file", new Response("%PDF", { headers: { "Content-Type": "application/pdf" } }));
    backend.on("GET", "/api/emails/a/attachments/1/file", json({ detail: "нет" }, 404));
    show(letter);
    await userEvent.click(await screen.findByRole("button", { name: /^план\.pdf/ }));
    const preview = await screen.findByRole("dialog", { name: "план.pdf" });
    expect(preview.querySelector(".attachment-preview-body.pdf iframe")).not.toBeNull();
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Скачать файл: вложение 2" }));
    expect(await screen.findByText("Не удалось скачать файл (404)")).toBeInTheDocument();
  });
});
