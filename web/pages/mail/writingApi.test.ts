import { describe, expect, it } from "vitest";
import { composeForm, forwardForm, replyForm } from "./writingApi.ts";

const entries = (form: FormData) => [...form.entries()].map(([name, value]) => [name, typeof value === "string" ? value : `file:${value.name}`]);

describe("multipart fields of the three sends", () => {
  const files = [new File(["a"], "a.txt"), new File(["bb"], "b.pdf")];

  it("a new letter: to, cc, trimmed subject, body, body_html only when produced, one uploads part per file", () => {
    const fields = { to: ["a@b.ru", "c@d.ru"], cc: ["e@f.ru"], subject: "  Тема ", body: "Текст", files };
    expect(entries(composeForm({ ...fields, bodyHtml: "<div><b>Текст</b></div>" }))).toEqual([
      ["to", "a@b.ru,c@d.ru"],
      ["cc", "e@f.ru"],
      ["subject", "Тема"],
      ["body", "Текст"],
      ["body_html", "<div><b>Текст</b></div>"],
      ["uploads", "file:a.txt"],
      ["uploads", "file:b.pdf"],
    ]);
    expect(entries(composeForm({ ...fields, cc: [], bodyHtml: null, files: [] }))).toEqual([
      ["to", "a@b.ru,c@d.ru"],
      ["cc", ""],
      ["subject", "Тема"],
      ["body", "Текст"],
    ]);
  });

  it("a forward sends the attachments flag whatever the letter holds", () => {
    expect(entries(forwardForm({ to: ["x@y.ru"], note: "", noteHtml: null, withAttachments: false }))).toEqual([
      ["to", "x@y.ru"],
      ["note", ""],
      ["with_attachments", "false"],
    ]);
    expect(entries(forwardForm({ to: ["x@y.ru", "z@y.ru"], note: "См.", noteHtml: "<div>См.</div>", withAttachments: true }))).toEqual([
      ["to", "x@y.ru,z@y.ru"],
      ["note", "См."],
      ["note_html", "<div>См.</div>"],
      ["with_attachments", "true"],
    ]);
  });

  it.each([
    [
      "to the sender, written by hand with remember on",
      { replyAll: null, generated: null, remember: true, bodyHtml: null, files: [] },
      [
        ["body", "Ответ"],
        ["remember", "false"],
      ],
    ],
    [
      "to all, from an edited draft, with HTML and a file",
      { replyAll: { to: ["a@b.ru", "c@d.ru"], cc: ["e@f.ru"] }, generated: "Черновик", remember: true, bodyHtml: "<b>Ответ</b>", files: [files[0]] },
      [
        ["body", "Ответ"],
        ["body_html", "<b>Ответ</b>"],
        ["to", "a@b.ru,c@d.ru"],
        ["cc", "e@f.ru"],
        ["generated", "Черновик"],
        ["remember", "true"],
        ["uploads", "file:a.txt"],
      ],
    ],
    [
      "from a draft with remember off",
      { replyAll: null, generated: "Черновик", remember: false, bodyHtml: null, files: [] },
      [
        ["body", "Ответ"],
        ["generated", "Черновик"],
        ["remember", "false"],
      ],
    ],
  ])("a reply %s", (_, fields, expected) => {
    expect(entries(replyForm({ body: "Ответ", ...fields }))).toEqual(expected);
  });
});
