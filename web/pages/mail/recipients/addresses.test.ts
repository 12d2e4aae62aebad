import { describe, expect, it } from "vitest";
import { addRecipient, isMailAddress, looksLikeAddressList, parseAddressList } from "./addresses.ts";

describe("mail address test", () => {
  it.each([
    ["anna@school.ru", true],
    ["a.b-c@mail.school.ru", true],
    ["ANNA@SCHOOL.RU", true],
    ["anna@school", false],
    ["@school.ru", false],
    ["anna@.ru", false],
    ["anna@school.", false],
    ["an na@school.ru", false],
    ["anna@school.ru,", false],
    ["a@b@c.ru", false],
    ["", false],
  ])("%j → %s", (text, expected) => {
    expect(isMailAddress(text)).toBe(expected);
  });
});

describe("recipient list", () => {
  it("adds trimmed lower-cased addresses once, in the order added", () => {
    let list = addRecipient([], "  Anna@School.RU ");
    list = addRecipient(list, "b@c.ru");
    list = addRecipient(list, "ANNA@school.ru");
    list = addRecipient(list, "   ");
    expect(list).toEqual(["anna@school.ru", "b@c.ru"]);
  });

  it.each([
    ["a@b.ru, c@d.ru", ["a@b.ru", "c@d.ru"]],
    ["a@b.ru;c@d.ru ; e@f.ru", ["a@b.ru", "c@d.ru", "e@f.ru"]],
    ["Ирина Соколова <Sokolova@School.ru>, «Орлов» <d.orlov@mail.ru>", ["sokolova@school.ru", "d.orlov@mail.ru"]],
    ["a@b.ru\nA@B.RU\nc@d.ru", ["a@b.ru", "c@d.ru"]],
    ["mailto:a@b.ru, не адрес, , x@", ["a@b.ru"]],
  ])("splits a pasted list %j", (text, expected) => {
    expect(parseAddressList(text)).toEqual(expected);
  });

  it("treats one typed address as typing, and a list or a named address as a list", () => {
    expect(looksLikeAddressList("a@b.ru")).toBe(false);
    expect(looksLikeAddressList("a@b.ru, c@d.ru")).toBe(true);
    expect(looksLikeAddressList("Анна <a@b.ru>")).toBe(true);
    expect(looksLikeAddressList("привет, мир")).toBe(false);
  });
});
