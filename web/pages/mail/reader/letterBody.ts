// What the reader does to a letter's body before showing it: embedded `cid:`
// pictures, the layout-letter and quote rules, the cleaning of the HTML (with
// remote pictures, styles and fonts held back until the user asks), and the
// document of the sandboxed frame with its two looks.
import DOMPurify from "dompurify";
import type { Letter } from "../../../core/api/types.ts";

export const CLIP_HEIGHT = 420;

/** The distinct content ids named by `src="cid:..."` (either quote, any case). */
export function contentIds(html: string): string[] {
  const ids = new Set<string>();
  for (const match of html.matchAll(/\bsrc\s*=\s*(["'])\s*cid:([^"']*)\1/gi)) {
    if (match[2] !== "") ids.add(match[2]);
  }
  return [...ids];
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/** Replaces every "cid:" + id (the prefix in any case) with the address. */
export function replaceContentId(html: string, id: string, address: string): string {
  return html.replace(new RegExp(`cid:${escapeRegExp(id)}(?=["'\\s>)]|$)`, "gi"), () => address);
}

/** Letters laid out with bordered tables or coloured cells keep their own HTML. */
export function isLayoutLetter(html: string): boolean {
  return /<table\b[^>]*\bborder\s*=\s*["']?[1-9]/i.test(html) || /<t[dh]\b[^>]*\bbgcolor\s*=/i.test(html);
}

export function quoteAvailable(letter: Pick<Letter, "quote_offset" | "body_text" | "body_html">): boolean {
  return letter.quote_offset !== null && letter.quote_offset !== undefined && letter.body_text !== "" && !isLayoutLetter(letter.body_html ?? "");
}

export function textBeforeQuote(letter: Pick<Letter, "quote_offset" | "body_text">): string {
  return letter.body_text.slice(0, letter.quote_offset ?? letter.body_text.length).trim();
}

/** The answered rule: a `\Answered` flag, or a sent letter of the thread other than this one. */
export function isAnswered(letter: Pick<Letter, "id" | "flags">, thread: { id: string; direction: string }[]): boolean {
  return letter.flags.includes("\\Answered") || thread.some((item) => item.direction === "sent" && item.id !== letter.id);
}

export function frameHeight(documentHeight: number, bodyHeight: number): number {
  return Math.max(40, Math.max(documentHeight, bodyHeight) + 8);
}

// ---- Cleaning ------------------------------------------------------------

const REMOTE_URL = /^\s*(https?:)?\/\//i;
const CSS_ESCAPE = /\\(?:([0-9a-f]{1,6})[ \t\n\f]?|\r\n|([\s\S]))/gi;
const CSS_IMPORT = /@import\b[^;]*;?/gi;
const CSS_REMOTE_URL = /url\(\s*(["']?)\s*(?:https?:)?\/\/[^)]*\)/gi;
// A remote address written as a string: `@import "…"`, `image-set("…" 1x)`.
const CSS_REMOTE_STRING = /(["'])\s*(?:https?:)?\/\/.*?\1/gi;
// `!important`, with blanks or comments after the "!".
const CSS_IMPORTANT = /!(?:\s|\/\*[\s\S]*?\*\/)*important\b/gi;
const XLINK = "http://www.w3.org/1999/xlink";

export interface CleanedHtml {
  html: string;
  /** How many remote pictures, styles or fonts were held back. */
  blocked: number;
}

/** The text with its CSS escapes written out, so "\\69mport" is read as "import". */
function unescapeCss(css: string): string {
  return css.replace(CSS_ESCAPE, (_escape, hex: string | undefined, other: string | undefined) => {
    if (hex === undefined) return other ?? "";
    const code = Number.parseInt(hex, 16);
    return code === 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ? "\ufffd" : String.fromCodePoint(code);
  });
}

/**
 * A letter's CSS as the reader keeps it: escapes written out, no `!important`
 * (the app's look and its static positioning must win), and unless remote
 * content is allowed no `@import` and no remote address.
 */
function cleanCss(css: string, allowRemote: boolean, count: () => void): string {
  // "<" goes back to an escape: written out, it could close the style element.
  const plain = unescapeCss(css).replace(CSS_IMPORTANT, "").replace(/</g, "\\3c ");
  if (allowRemote) return plain;
  const held = (replacement: string) => () => {
    count();
    return replacement;
  };
  return plain.replace(CSS_IMPORT, held("")).replace(CSS_REMOTE_URL, held("none")).replace(CSS_REMOTE_STRING, held('""'));
}

function isLink(element: Element): boolean {
  const name = element.localName;
  return name === "a" || name === "area";
}

/**
 * Every kind of link (HTML and SVG `a`, `area`) ends up as an `href` with a
 * new-window target, so the frame's one link rule sees it and nothing loads
 * inside the frame; its address is kept only for http(s) and mailto.
 */
function normaliseLink(element: Element): void {
  const address = (element.getAttribute("href") ?? element.getAttributeNS(XLINK, "href") ?? "").trim();
  element.removeAttributeNS(XLINK, "href");
  element.removeAttribute("xlink:href");
  if (/^(https?:|mailto:)/i.test(address)) element.setAttribute("href", address);
  else element.removeAttribute("href");
  element.setAttribute("target", "_blank");
  element.setAttribute("rel", "noopener noreferrer");
}

const LETTER_CLEANING = {
  FORCE_BODY: true,
  FORBID_TAGS: [
    "form",
    "input",
    "button",
    "select",
    "textarea",
    "option",
    "iframe",
    "frame",
    "frameset",
    "object",
    "embed",
    "link",
    "meta",
    "base",
    "script",
    "noscript",
    "portal",
  ],
  FORBID_ATTR: ["action", "formaction", "ping"],
  ALLOW_DATA_ATTR: false,
};

export interface LetterPurifier {
  /** The cleaned HTML as text. */
  toHtml(html: string): string;
  /** The cleaned HTML as nodes of this document, never parsed again. */
  toNodes(html: string): DocumentFragment;
}

/**
 * The cleaner of letters: no scripts, handlers, forms, frames, plugins, meta or
 * base tags, `!important` and links to anything but http(s) and mailto.
 * Unless remote content is allowed, remote pictures (also SVG `image` and
 * `use`) lose their address and remote styles and fonts are cut out, and
 * `count` is called for each.
 */
export function letterPurifier(allowRemote: boolean, count: () => void): LetterPurifier {
  const purifier = DOMPurify(window);
  purifier.addHook("uponSanitizeElement", (node, data) => {
    if (data.tagName === "style" && node.textContent) node.textContent = cleanCss(node.textContent, allowRemote, count);
  });
  purifier.addHook("afterSanitizeAttributes", (node) => {
    const element = node as Element;
    if (typeof element.getAttribute !== "function") return;
    if (isLink(element)) normaliseLink(element);
    const style = element.getAttribute("style");
    if (style) element.setAttribute("style", cleanCss(style, allowRemote, count));
    if (allowRemote) return;
    const names = isLink(element) ? ["src", "srcset", "background", "poster"] : ["src", "srcset", "background", "poster", "href", "xlink:href"];
    for (const name of names) {
      const value = element.getAttribute(name);
      if (value && REMOTE_URL.test(value)) {
        element.removeAttribute(name);
        if (name === "src") element.setAttribute("data-remote-src", "held");
        count();
      }
    }
  });
  return {
    toHtml: (html) => purifier.sanitize(html, LETTER_CLEANING),
    toNodes: (html) => purifier.sanitize(html, { ...LETTER_CLEANING, RETURN_DOM_FRAGMENT: true }) ?? document.createDocumentFragment(),
  };
}

/** The letter's HTML cleaned in one step (see `letterPurifier`), with the count of what was held back. */
export function cleanLetterHtml(html: string, allowRemote: boolean): CleanedHtml {
  let blocked = 0;
  const cleaned = letterPurifier(allowRemote, () => {
    blocked += 1;
  }).toHtml(html);
  return { html: cleaned, blocked };
}

// ---- Looks ---------------------------------------------------------------

export type LetterLook = "app" | "original";

export interface LookColours {
  text: string;
  muted: string;
  link: string;
  line: string;
  code: string;
}

const DEFAULT_COLOURS: LookColours = {
  text: "#ece9f7",
  muted: "#a9a2c6",
  link: "#ae9fee",
  line: "rgba(255,244,224,0.12)",
  code: "#1b1630",
};

/** The interface's colours from its style variables, with the defaults. */
export function interfaceColours(root: Element = document.documentElement): LookColours {
  const style = getComputedStyle(root);
  const read = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  return {
    text: read("--text", DEFAULT_COLOURS.text),
    muted: read("--text-muted", DEFAULT_COLOURS.muted),
    link: read("--accent-text", DEFAULT_COLOURS.link),
    line: read("--line", DEFAULT_COLOURS.line),
    code: read("--surface-2", DEFAULT_COLOURS.code),
  };
}

const FONT = 'system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif';
const SHARED = `
img { max-width: 100%; height: auto; }
img[src^="cid:" i], img[data-remote-src] { display: none; }
body * { position: static !important; }
`;

export function letterStyleSheet(look: LetterLook, colours: LookColours): string {
  if (look === "original") {
    return `html, body { margin: 0; }
body { padding: 12px 14px; background: #ffffff; color: #16181c; font: 15px/1.6 ${FONT}; overflow-wrap: anywhere; overflow-x: auto; }
${SHARED}`;
  }
  const { text, muted, link, line, code } = colours;
  return `html, body { margin: 0; padding: 0; background: transparent; }
body { color: ${text} !important; font: 15px/1.65 ${FONT}; overflow-wrap: anywhere; }
body * { color: inherit !important; background-color: transparent !important; background-image: none !important; border-color: ${line} !important; }
a, a * { color: ${link} !important; text-decoration: underline; }
${SHARED}
table { max-width: 100%; border-collapse: collapse; display: block; overflow-x: auto; }
td, th { padding: 4px 10px 4px 0; vertical-align: top; }
table[border]:not([border="0"]), table[border]:not([border="0"]) td, table[border]:not([border="0"]) th { border: 1px solid ${line} !important; }
table[border]:not([border="0"]) td, table[border]:not([border="0"]) th { padding: 6px 10px; }
th { text-align: left; font-weight: 600; }
blockquote { margin: 0; padding-left: 14px; border-left: 2px solid ${line} !important; }
blockquote, blockquote * { color: ${muted} !important; }
code, pre { background-color: ${code} !important; border-radius: 6px; }
pre { padding: 10px 12px; overflow-x: auto; }
hr { border: 0; border-top: 1px solid ${line} !important; }`;
}

/** The frame's policy: nothing remote unless allowed; inline styles and local pictures only. */
export function framePolicy(allowRemote: boolean): string {
  const remote = allowRemote ? " http: https:" : "";
  return `default-src 'none'; img-src blob: data:${remote}; style-src 'unsafe-inline'${remote}; font-src data:${remote}; media-src blob: data:${remote}`;
}

export const LOOK_STYLE_ID = "mirovela-look";

export function frameDocument(html: string, styleSheet: string, allowRemote: boolean): string {
  return `<!doctype html><html><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="${framePolicy(allowRemote)}"><base target="_blank"><style id="${LOOK_STYLE_ID}">${styleSheet}</style></head><body>${html}</body></html>`;
}
