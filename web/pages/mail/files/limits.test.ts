import { describe, expect, it } from "vitest";
import { fileLimits, fileSizeText, MAX_TOTAL_BYTES, withFiles } from "./limits.ts";

const sized = (...sizes: number[]) => sizes.map((size) => ({ size }));

describe("file limits", () => {
  it.each([
    ["no files", sized(), false, false],
    ["ten files", sized(...Array<number>(10).fill(1)), false, false],
    ["eleven files", sized(...Array<number>(11).fill(1)), true, false],
    ["exactly 20 MB", sized(MAX_TOTAL_BYTES - 100, 100), false, false],
    ["one byte over 20 MB", sized(MAX_TOTAL_BYTES - 100, 101), false, true],
    ["21 MB in one file", sized(21 * 1024 * 1024), false, true],
    ["both broken", sized(...Array<number>(11).fill(2 * 1024 * 1024)), true, true],
  ])("%s", (_, files, tooMany, tooBig) => {
    const limits = fileLimits(files);
    expect(limits).toMatchObject({ count: files.length, tooMany, tooBig, broken: tooMany || tooBig });
  });

  it.each([
    [0, "0 Б"],
    [1023, "1023 Б"],
    [1024, "1 КБ"],
    [1535, "1 КБ"],
    [1536, "2 КБ"],
    [1_048_575, "1024 КБ"],
    [1_048_576, "1.0 МБ"],
    [20_971_521, "20.0 МБ"],
  ])("%i bytes read %j", (bytes, text) => {
    expect(fileSizeText(bytes)).toBe(text);
  });

  it("keeps one copy of a file chosen twice (same name and size)", () => {
    const a = new File(["aaa"], "a.txt");
    const again = new File(["bbb"], "a.txt");
    const other = new File(["bbbb"], "a.txt");
    expect(withFiles([a], [again, other]).map((file) => file.size)).toEqual([3, 4]);
  });
});
