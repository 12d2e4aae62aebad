// How the editor's content reads as plain text, and how a plain text becomes
// the editor's content again.
import DOMPurify from "dompurify";

const BLOCKS = new Set(["DIV", "P", "LI"]);
const LIST_TAGS = new Set(["UL", "OL"]);

class TextBuilder {
  text = "";
  add(piece: string): void {
    this.text += piece;
  }
  /** A line feed unless the text built so far already ends in one. */
  ensureLineFeed(): void {
    if (!this.text.endsWith("\n")) this.text += "\n";
  }
}

function walkList(list: Element, out: TextBuilder): void {
  out.ensureLineFeed();
  const numbered = list.tagName === "OL";
  let number = 0;
  for (const child of Array.from(list.children)) {
    if (child.tagName !== "LI") continue;
    const item = new TextBuilder();
    walkChildren(child, item);
    const contents = item.text.replace(/^\n+/, "");
    if (contents.replace(/\u00a0/g, " ").trim() === "") continue;
    number += 1;
    out.add(numbered ? `${number}. ` : "• ");
    out.add(contents);
    out.ensureLineFeed();
  }
}

function walkChildren(parent: Node, out: TextBuilder): void {
  for (const child of Array.from(parent.childNodes)) walkNode(child, out);
}

function walkNode(node: Node, out: TextBuilder): void {
  if (node.nodeType === Node.TEXT_NODE) {
    out.add((node as Text).data);
    return;
  }
  if (node.nodeType !== Node.ELEMENT_NODE) return;
  const element = node as Element;
  if (element.tagName === "BR") {
    out.ensureLineFeed();
    return;
  }
  // A block after inline text starts a new line: browsers leave the first
  // typed line bare and wrap the following ones in blocks.
  const block = BLOCKS.has(element.tagName) || LIST_TAGS.has(element.tagName);
  if (block && out.text !== "" && element.tagName !== "LI") out.ensureLineFeed();
  if (LIST_TAGS.has(element.tagName)) {
    walkList(element, out);
    return;
  }
  walkChildren(element, out);
  if (element.tagName === "DIV" || element.tagName === "P") {
    if (element.childNodes.length === 1 && element.firstChild?.nodeName === "BR") {
      out.add("\n");
      return;
    }
  }
  if (BLOCKS.has(element.tagName)) out.ensureLineFeed();
}

/** The plain text of an editing area, walked in document order. */
export function plainTextOf(root: Node): string {
  const out = new TextBuilder();
  walkChildren(root, out);
  return out.text
    .replace(/\u00a0/g, " ")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}

/** Fills an editing area from a text: one block per line, an empty line a block with a line break. */
export function fillFromText(area: HTMLElement, text: string): void {
  if (text === "") {
    area.replaceChildren();
    return;
  }
  area.replaceChildren(
    ...text.split("\n").map((line) => {
      const block = document.createElement("div");
      if (line === "") block.append(document.createElement("br"));
      else block.textContent = line;
      return block;
    }),
  );
}

/** The five formats, links and line breaks; no other tag, no script, no handler, no style. */
const KEPT_TAGS = ["b", "strong", "i", "em", "u", "ul", "ol", "li", "a", "br", "div", "p"];

export function cleanEditorHtml(html: string): string {
  return DOMPurify.sanitize(html, { ALLOWED_TAGS: KEPT_TAGS, ALLOWED_ATTR: ["href"], KEEP_CONTENT: true });
}
