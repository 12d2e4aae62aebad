// The drafting playbook's outline: its level-two headings and its sizes.

const SECTION_LINE = /^##[ \t]+([^#].*)$/;

/** Titles of the level-two headings, without a leading number and dot, and without "**". */
export function playbookSections(text: string): string[] {
  const titles: string[] = [];
  for (const raw of text.split("\n")) {
    const match = SECTION_LINE.exec(raw.trim());
    if (!match) continue;
    titles.push(
      match[1]
        .replace(/^\d+\.[ \t]*/, "")
        .replaceAll("**", "")
        .trim(),
    );
  }
  return titles;
}

/** Lines counted by line breaks (an empty text has none); characters are the text's length. */
export function playbookSize(text: string): { lines: number; characters: number } {
  return { lines: text === "" ? 0 : text.split("\n").length, characters: text.length };
}
