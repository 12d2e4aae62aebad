// A large letter's body, cleaned a group of blocks at a time instead of in one step that would
// hold the page for a second. The letter is parsed once into an inert document. Wrappers around
// the whole letter are cleaned as empty copies, then its blocks a group at a time, each group
// inside its wrappers' tags so that it parses as it did in place (a table's rows stay rows).
// The cleaned nodes are kept and copied into the letter's frame: nothing cleaned is parsed again.
import { letterPurifier, replaceContentId, type LetterPurifier } from "./letterBody.ts";
import type { InlineImage } from "./useInlineImages.ts";

/** A letter's HTML longer than this is cleaned and drawn in steps. */
export const STEP_LIMIT = 256 * 1024;
/** About this much of the letter's HTML is cleaned in one step, a few tens of milliseconds. */
const GROUP_CHARS = 32 * 1024;
const HTML_NAMESPACE = "http://www.w3.org/1999/xhtml";
/** Wrappers whose children parse the same between the wrapper's bare tags as in the letter. */
const WRAPPERS = new Set(["div", "center", "section", "article", "main", "font", "span", "blockquote", "table", "tbody", "thead", "tfoot", "tr", "td", "th"]);

export function blank(node: Node): boolean {
  return node.nodeType === Node.TEXT_NODE && (node.textContent ?? "").trim() === "";
}

function escapeText(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

/** A node of the inert parse as markup; comments and the like are dropped, as the cleaner drops them. */
function markupOf(node: Node): string {
  if (node.nodeType === Node.ELEMENT_NODE) return (node as Element).outerHTML;
  if (node.nodeType === Node.TEXT_NODE) return escapeText(node.textContent ?? "");
  return "";
}

interface Source {
  /** The wrappers' names, outermost first: the tags each group is cleaned inside. */
  context: string[];
  blocks: Node[];
}

export class LargeBody {
  readonly html: string;
  readonly allowRemote: boolean;
  /** Remote pictures, styles or fonts held back so far. */
  blocked = 0;
  private readonly purifier: LetterPurifier;
  private readonly blockedListeners = new Set<() => void>();
  private source: Source | null = null;
  private nextBlock = 0;
  private readonly shells: Element[] = [];
  private readonly nodes: Node[] = [];

  constructor(html: string, allowRemote: boolean) {
    this.html = html;
    this.allowRemote = allowRemote;
    this.purifier = letterPurifier(allowRemote, () => {
      this.blocked += 1;
      if (this.blocked === 1) this.blockedListeners.forEach((listener) => listener());
    });
  }

  /** Called once when the first remote item is held back; gives the way to stop listening. */
  onBlocked(listener: () => void): () => void {
    this.blockedListeners.add(listener);
    return () => {
      this.blockedListeners.delete(listener);
    };
  }

  /** Everything is cleaned. */
  get done(): boolean {
    return this.source !== null && this.nextBlock >= this.source.blocks.length;
  }

  /** The cleaned copies of the wrappers around the whole letter, outermost first, without children. */
  wrappers(): Element[] {
    this.open();
    return this.shells;
  }

  /** The cleaned node at this place inside the innermost wrapper, cleaning as far as needed; null past the end. */
  nodeAt(index: number): Node | null {
    this.open();
    while (this.nodes.length <= index && !this.done) this.cleanGroup();
    return this.nodes[index] ?? null;
  }

  /**
   * One more step of the work done ahead in idle time: the parse first, then a group per call.
   * False once everything is cleaned.
   */
  advance(): boolean {
    if (this.source) {
      if (!this.done) this.cleanGroup();
    } else this.open();
    return !this.done;
  }

  /** Markup cleaned inside the bare tags of the context, as the nodes found at the context's depth. */
  private cleanIn(context: string[], markup: string): Node[] {
    const opening = context.map((name) => `<${name}>`).join("");
    const closing = [...context]
      .reverse()
      .map((name) => `</${name}>`)
      .join("");
    const fragment = this.purifier.toNodes(opening + markup + closing);
    let level: ParentNode = fragment;
    for (const name of context) {
      const inner = [...level.children].find((child) => child.localName === name);
      // The bare tags always survive cleaning; were one gone, what was cleaned is still clean.
      if (!inner) return [...fragment.childNodes];
      level = inner;
    }
    return [...level.childNodes];
  }

  /** Parses the letter once, as the cleaner parses a whole letter, and finds its wrappers. */
  private open(): void {
    if (this.source) return;
    const doc = new DOMParser().parseFromString(`<remove></remove>${this.html}`, "text/html");
    doc.body.firstChild?.remove();
    let parent: Element = doc.body;
    const context: string[] = [];
    for (;;) {
      const meaningful = [...parent.childNodes].filter((node) => !blank(node) && node.nodeType !== Node.COMMENT_NODE);
      const only = meaningful.length === 1 ? meaningful[0] : null;
      if (!(only instanceof Element) || only.namespaceURI !== HTML_NAMESPACE || !WRAPPERS.has(only.localName)) break;
      const cleaned = this.cleanIn(context, markupOf(only.cloneNode(false))).filter((node) => !blank(node));
      const shell = cleaned.length === 1 && cleaned[0] instanceof Element && cleaned[0].localName === only.localName ? cleaned[0] : null;
      if (!shell) break;
      this.shells.push(shell);
      context.push(only.localName);
      parent = only;
    }
    this.source = { context, blocks: [...parent.childNodes] };
  }

  private cleanGroup(): void {
    const source = this.source!;
    let markup = "";
    while (this.nextBlock < source.blocks.length && markup.length < GROUP_CHARS) {
      markup += markupOf(source.blocks[this.nextBlock]);
      this.nextBlock += 1;
    }
    this.nodes.push(...this.cleanIn(source.context, markup));
  }
}

/** Embedded pictures of a copied node get their object addresses (the cleaner keeps `cid:` ones). */
export function withInlineImagesIn(node: Node, images: InlineImage[] | null): void {
  if (!images || images.length === 0 || !(node instanceof Element)) return;
  const pictures = node.localName === "img" ? [node, ...node.querySelectorAll("img")] : [...node.querySelectorAll("img")];
  for (const picture of pictures) {
    let source = picture.getAttribute("src");
    if (!source || !/^\s*cid:/i.test(source)) continue;
    for (const image of images) source = replaceContentId(source, image.id, image.address);
    picture.setAttribute("src", source);
  }
}
