import { act, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBackend, json, type FakeBackend } from "../../test/testBackend.ts";
import { ChatView } from "./ChatView.tsx";
import { CHAT_PAGE } from "./places.ts";

// A loaded machine answers slowly; wait for conditions longer than the default second.
configure({ asyncUtilTimeout: 8000 });

const SESSION = { id: "s1", title: "Про расписание", updated_at: "2026-12-15T09:00:00Z", model: "qwen" };
const MESSAGES = "/api/chat/sessions/s1/messages";
const encoder = new TextEncoder();

/** An answer's stream that the test writes to, breaks or ends; the page's abort breaks it as the platform's would. */
interface Answer {
  write(event: unknown): void;
  breakOff(): void;
  end(): void;
  aborted: boolean;
}

let backend: FakeBackend;
let answers: Answer[];

function streamedAnswer(signal: AbortSignal | null | undefined): Response {
  let control!: ReadableStreamDefaultController<Uint8Array>;
  const answer: Answer = {
    write: (event) => control.enqueue(encoder.encode(`data: ${JSON.stringify(event)}\n\n`)),
    breakOff: () => control.error(new TypeError("network error")),
    end: () => control.close(),
    aborted: false,
  };
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      control = controller;
      signal?.addEventListener("abort", () => {
        answer.aborted = true;
        controller.error(signal.reason);
      });
    },
  });
  answers.push(answer);
  return new Response(body, { status: 200, headers: { "Content-Type": "text/event-stream" } });
}

/** The microphone and recorder of a window that can record; the recording is a few bytes. */
class FakeRecorder {
  static isTypeSupported = () => true;
  state = "inactive";
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  start() {
    this.state = "recording";
  }
  stop() {
    this.state = "inactive";
    this.ondataavailable?.({ data: new Blob(["звук"], { type: "audio/webm" }) });
    this.onstop?.();
  }
}

beforeEach(() => {
  answers = [];
  backend = installBackend();
  backend.on("GET", "/api/chat/sessions?mode=chat", [SESSION]);
  backend.on("GET", "/api/models", [{ name: "qwen", provider: "local" }]);
  backend.on("GET", "/api/chat/sessions/s1", { ...SESSION, messages: [] });
  backend.on("DELETE", "/api/chat/sessions/s1", undefined);
  // The stub hands the request's options to the reply only through the call; keep the signal aside.
  const fetchStub = vi.mocked(fetch);
  const table = fetchStub.getMockImplementation()!;
  fetchStub.mockImplementation(async (input: string | URL | Request, init?: RequestInit) => {
    const path = String(input).replace(/^https?:\/\/[^/]+/, "");
    if (path === MESSAGES && init?.method === "POST" && streamFailure) {
      backend.calls.push({ method: "POST", path, body: undefined });
      return streamFailure();
    }
    if (path === MESSAGES && init?.method === "POST") {
      backend.calls.push({ method: "POST", path, body: typeof init.body === "string" ? JSON.parse(init.body) : undefined });
      return streamedAnswer(init.signal);
    }
    return table(input, init);
  });
  streamFailure = null;
});
afterEach(() => {
  vi.unstubAllGlobals();
});

let streamFailure: (() => Promise<Response>) | null = null;

function showChat() {
  const view = render(
    <MemoryRouter>
      <ChatView place={CHAT_PAGE} />
    </MemoryRouter>,
  );
  return view;
}

let unmountView = () => {};

async function openSession() {
  unmountView = showChat().unmount;
  await userEvent.click(await screen.findByRole("button", { name: /^Про расписание/ }));
  return screen.findByRole("textbox", { name: "Спроси что-нибудь…" });
}

const sends = () => backend.paths("POST").filter((path) => path === MESSAGES);

async function typeAndSend(input: HTMLElement, text: string) {
  fireEvent.input(input, { target: { value: text } });
  fireEvent.keyDown(input, { key: "Enter" });
  await waitFor(() => expect(answers.length + (streamFailure ? sends().length : 0)).toBeGreaterThan(0));
}

describe("chat view", () => {
  it("sends one message at a time: the input and the send button wait while an answer streams", async () => {
    const input = await openSession();
    await typeAndSend(input, "Что у меня сегодня?");
    expect(input).toBeDisabled();
    expect(screen.getByRole("button", { name: "Отправить" })).toBeDisabled();
    fireEvent.keyDown(input, { key: "Enter" });
    await act(async () => {});
    expect(sends()).toHaveLength(1);
    act(() => answers[0].write({ delta: "Две встречи." }));
    act(() => answers[0].end());
    await waitFor(() => expect(input).toBeEnabled());
    expect(screen.getByText("Две встречи.")).toBeInTheDocument();
  });

  it("keeps the answer begun and shows the connection message when the stream breaks mid-answer", async () => {
    const input = await openSession();
    await typeAndSend(input, "Что горит?");
    act(() => answers[0].write({ delta: "Срочно: отчёт" }));
    await screen.findByText("Срочно: отчёт");
    act(() => answers[0].breakOff());
    expect(await screen.findByText(/^Нет связи с сервером .*Похоже, сервер не отвечает\.$/)).toBeInTheDocument();
    expect(screen.queryByText(/network error/)).toBeNull();
    expect(screen.getByText("Срочно: отчёт")).toBeInTheDocument();
    expect(screen.getByText("Что горит?")).toBeInTheDocument();
    expect(input).toHaveValue("");
  });

  it.each<[string, () => Promise<Response>, string | RegExp]>([
    ["the service refuses it", async () => json({ detail: "Модель не загружена" }, 503), "Модель не загружена"],
    [
      "the connection breaks before the answer begins",
      async () => new Response(new ReadableStream({ start: (controller) => controller.error(new TypeError("network error")) })),
      /^Нет связи с сервером/,
    ],
  ])("puts the text and the files back into the input when %s", async (_case, failure, message) => {
    streamFailure = failure;
    const input = await openSession();
    const file = new File(["список"], "список.txt", { type: "text/plain" });
    fireEvent.change(document.querySelector('input[type="file"]')!, { target: { files: [file] } });
    await typeAndSend(input, "Разбери список");
    expect(await screen.findByText(message)).toBeInTheDocument();
    await waitFor(() => expect(input).toBeEnabled());
    expect(input).toHaveValue("Разбери список");
    expect(screen.getByRole("button", { name: "Убрать файл список.txt" })).toBeInTheDocument();
    expect(within(document.querySelector(".chat-log")!).queryByText("Разбери список")).toBeNull();
  });

  it("keeps a dictated text that arrives while a message is on its way in the input", async () => {
    vi.stubGlobal("MediaRecorder", FakeRecorder);
    vi.stubGlobal("navigator", Object.assign(Object.create(navigator), { mediaDevices: { getUserMedia: async () => ({ getTracks: () => [] }) } }));
    backend.on("POST", "/api/voice/transcribe", { text: "и купи хлеб" });
    const input = await openSession();
    await userEvent.click(screen.getByRole("button", { name: "Надиктовать сообщение" }));
    const stop = await screen.findByRole("button", { name: "Остановить и распознать" });
    await typeAndSend(input, "Что у меня сегодня?");
    await userEvent.click(stop);
    await waitFor(() => expect(input).toHaveValue("и купи хлеб"));
    act(() => answers[0].end());
    await waitFor(() => expect(input).toBeEnabled());
    expect(input).toHaveValue("и купи хлеб");
    expect(sends()).toHaveLength(1);
  });

  it("returns to the empty state when the open session is deleted", async () => {
    await openSession();
    await userEvent.click(screen.getByRole("button", { name: "Удалить: Про расписание" }));
    expect(await screen.findByText("Начни разговор")).toBeInTheDocument();
    expect(screen.queryByRole("textbox", { name: "Спроси что-нибудь…" })).toBeNull();
    expect(backend.paths("DELETE")).toEqual(["/api/chat/sessions/s1"]);
  });

  it("stops reading the answer when the view is left", async () => {
    const input = await openSession();
    await typeAndSend(input, "Что у меня сегодня?");
    act(() => answers[0].write({ delta: "Сначала" }));
    await screen.findByText("Сначала");
    const listed = backend.paths("GET").length;
    unmountView();
    await waitFor(() => expect(answers[0].aborted).toBe(true));
    await act(async () => {});
    // Nothing more is asked for on behalf of a view that is gone.
    expect(backend.paths("GET")).toHaveLength(listed);
  });
});
