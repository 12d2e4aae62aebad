import { describe, expect, it } from "vitest";
import type { LetterSummary } from "../../core/api/types.ts";
import {
  appendPage,
  isUnread,
  keepUnchanged,
  listQuery,
  listStep,
  markAllBody,
  markAllQuestion,
  START_FILTERS,
  stepIndex,
  type MailFilters,
} from "./mailList.ts";

function letter(id: string, fields: Partial<LetterSummary> = {}): LetterSummary {
  return {
    id,
    subject: "",
    preview: "",
    from_name: "",
    from_addr: "",
    to_addrs: [],
    received_at: "2026-12-15T09:00:00Z",
    direction: "inbound",
    kind: "personal",
    flags: [],
    answered: false,
    ...fields,
  };
}

describe("the list query", () => {
  it.each<[string, Partial<MailFilters>, number, string]>([
    ["default view", {}, 0, "limit=100&offset=0&kind=personal&direction=inbound"],
    ["all kinds and directions leave both out", { kind: "all", direction: "all" }, 0, "limit=100&offset=0"],
    [
      "noise, sent, a folder",
      { kind: "noise", direction: "sent", folder: "Рассылки" },
      200,
      "limit=100&offset=200&folder=%D0%A0%D0%B0%D1%81%D1%81%D1%8B%D0%BB%D0%BA%D0%B8&kind=noise&direction=sent",
    ],
    [
      "search is trimmed, blanks become +",
      { search: "  отчёт  по  движению " },
      0,
      "limit=100&offset=0&kind=personal&direction=inbound&q=%D0%BE%D1%82%D1%87%D1%91%D1%82++%D0%BF%D0%BE++%D0%B4%D0%B2%D0%B8%D0%B6%D0%B5%D0%BD%D0%B8%D1%8E",
    ],
    ["a search of blanks leaves q out", { search: "   " }, 0, "limit=100&offset=0&kind=personal&direction=inbound"],
    ["unread-only last", { unreadOnly: true, search: "a&b", kind: "all" }, 100, "limit=100&offset=100&direction=inbound&q=a%26b&unread=true"],
  ])("%s", (_name, change, offset, expected) => {
    expect(listQuery({ ...START_FILTERS, ...change }, offset)).toBe(expected);
  });

  it("sends mark-all with the folder, kind and direction only, null for all", () => {
    expect(markAllBody({ ...START_FILTERS, kind: "all", search: "x", unreadOnly: true })).toEqual({ folder: null, kind: null, direction: "inbound" });
    expect(markAllBody({ ...START_FILTERS, folder: "INBOX", kind: "noise", direction: "all" })).toEqual({ folder: "INBOX", kind: "noise", direction: null });
  });
});

describe("letters", () => {
  it.each([
    [{ flags: [] }, true],
    [{ flags: ["\\Seen"] }, false],
    [{ flags: ["\\Seen"], thread_unread: true }, true],
    [{ flags: [], thread_unread: false }, false],
  ])("unread rule %j → %s", (fields, unread) => {
    expect(isUnread(letter("a", fields))).toBe(unread);
  });

  it("appends only the letters not held yet, in the page's order", () => {
    const held = [letter("a"), letter("b")];
    const merged = appendPage(held, [letter("b"), letter("c"), letter("a"), letter("d"), letter("c")]);
    expect(merged.map((item) => item.id)).toEqual(["a", "b", "c", "d"]);
    expect(appendPage(held, [letter("a")])).toBe(held);
  });
});

describe("questions", () => {
  it.each<[Partial<MailFilters>, number, string]>([
    [{}, 3, "Отметка поставится на почтовом сервере — во всех папках, фильтр «переписка». В списке сейчас непрочитанных: 3."],
    [{ folder: "INBOX", kind: "noise" }, 0, "Отметка поставится на почтовом сервере — в папке «INBOX», фильтр «шум»."],
    [{ kind: "all" }, 1, "Отметка поставится на почтовом сервере — во всех папках, фильтр «всё». В списке сейчас непрочитанных: 1."],
  ])("mark all read in %j with %i unread", (change, count, text) => {
    expect(markAllQuestion({ ...START_FILTERS, ...change }, count)).toEqual({ title: "Прочитать все письма?", text, confirmLabel: "Прочитать все" });
  });
});

describe("the keyboard", () => {
  const field = document.createElement("input");
  const editable = document.createElement("div");
  editable.contentEditable = "true";
  Object.defineProperty(editable, "isContentEditable", { value: true });
  const key = (value: string, extra: Partial<KeyboardEvent> = {}) =>
    listStep({ key: value, metaKey: false, ctrlKey: false, altKey: false, target: document.body, ...extra });

  it.each([
    ["j", 1],
    ["о", 1],
    ["J", 1],
    ["k", -1],
    ["л", -1],
    ["x", 0],
  ])("%s steps %i", (value, step) => {
    expect(key(value)).toBe(step);
  });

  it("ignores keys with modifiers and in text fields", () => {
    expect(key("j", { ctrlKey: true })).toBe(0);
    expect(key("j", { metaKey: true })).toBe(0);
    expect(key("о", { altKey: true })).toBe(0);
    expect(key("j", { target: field })).toBe(0);
    expect(key("л", { target: editable })).toBe(0);
  });

  it.each([
    [-1, 1, 5, 0],
    [-1, -1, 5, 0],
    [0, 1, 5, 1],
    [4, 1, 5, 4],
    [0, -1, 5, 0],
    [2, -1, 5, 1],
    [-1, 1, 0, null],
  ])("from %i step %i in %i letters → %s", (current, step, length, expected) => {
    expect(stepIndex(current, step as -1 | 1, length)).toBe(expected);
  });
});

describe("a reload keeps what did not change", () => {
  const held = [letter("a"), letter("b"), letter("c")];

  it("keeps the held list itself when nothing changed", () => {
    expect(
      keepUnchanged(
        held,
        held.map((row) => ({ ...row })),
      ),
    ).toBe(held);
  });

  it("takes only the changed letter anew and keeps the other objects, also in a new order", () => {
    const fresh = [letter("c"), letter("a", { flags: ["\\Seen"] }), letter("b"), letter("d")];
    const kept = keepUnchanged(held, fresh);
    expect(kept.map((row) => row.id)).toEqual(["c", "a", "b", "d"]);
    expect(kept[0]).toBe(held[2]);
    expect(kept[1]).toBe(fresh[1]);
    expect(kept[2]).toBe(held[1]);
    expect(kept[3]).toBe(fresh[3]);
  });

  it("gives a new list when a letter left it", () => {
    const kept = keepUnchanged(held, [{ ...held[0] }, { ...held[1] }]);
    expect(kept).not.toBe(held);
    expect(kept).toEqual([held[0], held[1]]);
  });
});
