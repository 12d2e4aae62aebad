import { describe, expect, it } from "vitest";
import { attachmentName, MAX_FILE_NAME_BYTES, previewKind, safeFileName } from "./files.ts";

const bytes = (text: string) => new TextEncoder().encode(text).length;

describe("attachment names", () => {
  it.each([
    ["отчёт\u202Efdp.exe", "отчётfdp.exe"],
    ["\u2067счёт\u2069.pdf", "счёт.pdf"],
    ["a\u200Eb\u200Fc\u061C.txt", "abc.txt"],
    ["\u202E", "вложение 3"],
    ["", "вложение 3"],
  ])("shows %j as %j", (given, shown) => {
    expect(attachmentName(given, 2)).toBe(shown);
  });

  it.each([
    ["a/b\\c\u202Etxt.exe", "a_b_ctxt.exe"],
    ["я".repeat(200) + ".pdf", "я".repeat(125) + ".pdf"],
    ["я".repeat(200), "я".repeat(127)],
    ["x".repeat(300) + "." + "e".repeat(40), "x".repeat(255)],
    ["ok.pdf", "ok.pdf"],
  ])("saves %j as %j", (given, saved) => {
    expect(safeFileName(given)).toBe(saved);
    expect(bytes(safeFileName(given))).toBeLessThanOrEqual(MAX_FILE_NAME_BYTES);
  });

  it.each([
    ["text/html", "Счёт.pdf", "pdf"],
    ["image/svg+xml", "chart.svg", "image"],
    ["text/html", "page.html", "text"],
    ["application/xhtml+xml", "page.xhtml", null],
    ["application/zip", "a.zip", null],
  ])("a %s named %s is previewed as %s", (type, name, kind) => {
    expect(previewKind(type, name)).toBe(kind);
  });
});
