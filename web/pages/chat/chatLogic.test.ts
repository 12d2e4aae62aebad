import { describe, expect, it } from "vitest";
import type { ModelInfo } from "../../core/api/types.ts";
import { addFiles, answerFileName, fileBadge, MAX_FILE_BYTES, modelGroups, offeredModels, pendingPair, sessionProvider, withDictation } from "./chatLogic.ts";

const MODELS: ModelInfo[] = [
  { name: "openrouter::anthropic/claude", display_name: "Claude", provider: "openrouter" },
  { name: "qwen2.5:7b", display_name: "Qwen 7B", provider: "local" },
  { name: "polza::gpt", provider: "polza" },
  { name: "llama3.1:8b" },
];

function file(name: string, size: number, type = "text/plain"): File {
  const made = new File([], name, { type });
  Object.defineProperty(made, "size", { value: size });
  return made;
}

describe("model choice", () => {
  it.each([
    ["chat", ["openrouter::anthropic/claude", "qwen2.5:7b", "polza::gpt", "llama3.1:8b"]],
    ["email_rag", ["qwen2.5:7b", "llama3.1:8b"]],
  ] as const)("mode %s offers %j", (mode, names) => {
    expect(offeredModels(MODELS, mode).map((model) => model.name)).toEqual(names);
  });

  it("groups local, then OpenRouter, then the second catalogue, skipping empty groups", () => {
    expect(modelGroups(offeredModels(MODELS, "chat"))).toEqual([
      {
        provider: "local",
        label: "На этом Mac",
        options: [
          { value: "qwen2.5:7b", label: "Qwen 7B" },
          { value: "llama3.1:8b", label: "llama3.1:8b" },
        ],
      },
      { provider: "openrouter", label: "OpenRouter · облако", options: [{ value: "openrouter::anthropic/claude", label: "Claude" }] },
      { provider: "polza", label: "Polza.ai · облако", options: [{ value: "polza::gpt", label: "polza::gpt" }] },
    ]);
    expect(modelGroups(offeredModels(MODELS, "email_rag")).map((group) => group.provider)).toEqual(["local"]);
  });

  it.each([
    ["qwen2.5:7b", "local"],
    ["openrouter::anthropic/claude", "openrouter"],
    ["openrouter::meta/llama-405b", "openrouter"],
    ["unknown:model", "local"],
  ])("the session model %s counts as %s", (name, provider) => {
    expect(sessionProvider(name, offeredModels(MODELS, "chat"))).toBe(provider);
  });
});

describe("attaching files", () => {
  it.each([
    {
      name: "six files keep five and show the limit",
      current: [],
      batch: ["a", "b", "c", "d", "e", "f"].map((name) => file(`${name}.txt`, 10)),
      kept: ["a.txt", "b.txt", "c.txt", "d.txt", "e.txt"],
      error: "К сообщению можно приложить не больше 5 файлов",
    },
    {
      name: "the same file twice is kept once",
      current: [file("a.txt", 10)],
      batch: [file("a.txt", 10), file("a.txt", 11)],
      kept: ["a.txt", "a.txt"],
      error: null,
    },
    {
      name: "a batch with a file over 10 MB adds nothing",
      current: [file("keep.txt", 1)],
      batch: [file("small.txt", 5), file("big.pdf", MAX_FILE_BYTES + 1), file("huge.pdf", MAX_FILE_BYTES * 2)],
      kept: ["keep.txt"],
      error: "Файл «big.pdf» больше 10 МБ",
    },
    {
      name: "exactly 10 MiB passes",
      current: [],
      batch: [file("edge.pdf", MAX_FILE_BYTES)],
      kept: ["edge.pdf"],
      error: null,
    },
  ])("$name", ({ current, batch, kept, error }) => {
    const result = addFiles(current, batch);
    expect(result.files.map((item) => item.name)).toEqual(kept);
    expect(result.error).toBe(error);
  });

  it.each([
    ["photo.jpeg", "image/jpeg", "IMG"],
    ["report.docx", "", "DOCX"],
    ["archive.markdown", "text/markdown", "MARK"],
    ["README", "", "FILE"],
    ["notes.md", "text/markdown", "MD"],
  ])("%s (%s) carries the badge %s", (name, type, badge) => {
    expect(fileBadge(name, type)).toBe(badge);
  });

  it("describes attached files on the pending message", () => {
    const [user, answer] = pendingPair(1_765_000_000_000, "Посмотри приложенные файлы.", [file("a.png", 3, "image/png"), file("b", 4, "")]);
    expect(user.id).toBe("pending-1765000000000-user");
    expect(answer).toMatchObject({ id: "pending-1765000000000", role: "assistant", content: "", streaming: true });
    expect(user.attachments).toEqual([
      { name: "a.png", content_type: "image/png", size: 3, kind: "image" },
      { name: "b", content_type: "application/octet-stream", size: 4, kind: "text" },
    ]);
  });
});

describe("small rules", () => {
  it("names a saved answer after its UTC date", () => {
    expect(answerFileName("2026-12-15T23:30:00-03:00")).toBe("mirovela-2026-12-16.md");
  });

  it.each([
    ["", "Что у меня сегодня?", "Что у меня сегодня?"],
    ["  Скажи, ", "Что у меня сегодня?", "Скажи, Что у меня сегодня?"],
  ])("dictation after %j sends %j", (input, text, sent) => {
    expect(withDictation(input, text)).toBe(sent);
  });
});
