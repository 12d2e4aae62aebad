import { describe, expect, it } from "vitest";
import { draftInfoLine, modeForKey, replyAllPossible, replyRecipients, triageRows, triageShown, triageTone, type KeyLike } from "./dockLogic.ts";

describe("reply recipients", () => {
  it.each([
    [null, false],
    [{ to: ["a@b.ru"], cc: [] }, false],
    [{ to: ["a@b.ru", "c@d.ru"], cc: [] }, true],
    [{ to: ["a@b.ru"], cc: ["e@f.ru"] }, true],
    [{ to: [], cc: ["e@f.ru", "g@h.ru"] }, false],
    [{ to: ["a@b.ru", ""], cc: [" "] }, false],
  ])("reply to all with %j is possible: %s", (replyAll, expected) => {
    expect(replyAllPossible({ from_addr: "a@b.ru", reply_all: replyAll })).toBe(expected);
  });

  it("replies to the sender alone, or to both lists without empty addresses", () => {
    const letter = { from_addr: "boss@school.ru", reply_all: { to: ["boss@school.ru", "", "x@y.ru"], cc: ["c@d.ru"] } };
    expect(replyRecipients(letter, false)).toEqual({ to: ["boss@school.ru"], cc: [] });
    expect(replyRecipients(letter, true)).toEqual({ to: ["boss@school.ru", "x@y.ru"], cc: ["c@d.ru"] });
  });
});

describe("draft information line", () => {
  it("names a reply written by hand and a draft still being written", () => {
    expect(draftInfoLine("manual", { model: "m" })).toBe("Свой ответ");
    expect(draftInfoLine("ai", null)).toBe("Модель пишет ответ…");
  });

  it("joins the parts that apply, leaving out the empty ones", () => {
    expect(
      draftInfoLine("ai_case", {
        signed_as: "Анна Белова",
        model: "qwen2.5:14b",
        used_forwarded: true,
        attachment_count: 2,
        case_count: 3,
        used_instructions: true,
        lesson_count: 1,
        used_history: true,
        thread_size: 4,
        exemplar_count: 2,
        precedent_count: 0,
        example_count: 5,
        used_profile: true,
        used_about: true,
      }),
    ).toBe(
      "От имени: Анна Белова · qwen2.5:14b · по тексту обращения · с учётом вложений (2) · 3 разобранных обращений · по методичке · " +
        "1 выводов из правок · с учётом переписки (4) · 2 образцов из корпуса · 5 образцов стиля · в твоём стиле",
    );
    expect(draftInfoLine("ai", { precedent_count: 2, example_count: 5 })).toBe(
      "без методички · 2 похожих писем с твоими ответами · без профиля стиля · роль не задана",
    );
  });
});

describe("triage card", () => {
  it.each([
    ["ЭСКАЛАЦИЯ: директору", "danger"],
    ["на проверку", "priority"],
    ["ОТВЕТ НЕ НУЖЕН", "plain"],
    ["ОТВЕТИТЬ", "success"],
  ] as const)("%j is drawn as %s", (action, tone) => {
    expect(triageTone(action)).toBe(tone);
  });

  it("shows only non-empty rows in their order, and only a triage with something in it", () => {
    expect(triageRows({ decision: "Да или нет", summary: "Суть дела", deadline: " " })).toEqual([
      ["Суть", "Суть дела"],
      ["Нужно решить", "Да или нет"],
    ]);
    expect(triageShown({ action: "", category: "", warning: "", summary: "" })).toBe(false);
    expect(triageShown({ warning: "Осторожно" })).toBe(true);
    expect(triageShown(null)).toBe(false);
  });
});

describe("dock keys", () => {
  const press = (key: string, target: EventTarget | null = document.body, extra: Partial<KeyLike> = {}): KeyLike => ({
    key,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    target,
    ...extra,
  });

  it.each([
    ["r", false, "manual"],
    ["к", false, "manual"],
    ["R", false, "manual"],
    ["a", false, "ai"],
    ["ф", false, "ai"],
    ["o", true, "ai_case"],
    ["щ", true, "ai_case"],
    ["o", false, null],
    ["x", true, null],
  ] as const)("%j (request letter: %s) opens %s", (key, caseSource, mode) => {
    expect(modeForKey(press(key), caseSource)).toBe(mode);
  });

  it("ignores keys with modifiers and keys typed into fields, editors and dialogs", () => {
    const input = document.createElement("input");
    const checkbox = Object.assign(document.createElement("input"), { type: "checkbox" });
    const editor = document.createElement("div");
    editor.setAttribute("contenteditable", "true");
    const inside = document.createElement("b");
    editor.append(inside);
    const dialog = document.createElement("div");
    dialog.setAttribute("aria-modal", "true");
    const button = document.createElement("button");
    dialog.append(button);
    expect(modeForKey(press("a", document.body, { ctrlKey: true }), false)).toBeNull();
    expect(modeForKey(press("a", document.body, { metaKey: true }), false)).toBeNull();
    expect(modeForKey(press("a", document.body, { altKey: true }), false)).toBeNull();
    expect(modeForKey(press("a", input), false)).toBeNull();
    expect(modeForKey(press("a", document.createElement("textarea")), false)).toBeNull();
    expect(modeForKey(press("a", inside), false)).toBeNull();
    expect(modeForKey(press("a", button), false)).toBeNull();
    expect(modeForKey(press("a", checkbox), false)).toBe("ai");
  });
});
