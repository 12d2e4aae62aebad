// The assistant's answers: CommonMark with the GitHub extensions. Raw HTML is
// turned into plain text before rendering, and link and image addresses keep
// only relative paths and the schemes http, https, irc, ircs, mailto and xmpp.
// An answer is shaped by whatever it read (a hostile letter among it), so it
// is drawn like a letter: a link whose address was refused is plain text, a
// remote picture waits for the user, and neither the nesting nor the size of
// an answer can stall the page.
import { memo, useState, type ComponentProps } from "react";
import Markdown, { defaultUrlTransform, type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import { translate } from "../../core/i18n/language.ts";

interface MarkdownNode {
  type: string;
  value?: string;
  children?: MarkdownNode[];
}

/** Deeper levels than this are shown as their plain text. */
export const MAX_NESTING = 24;
/** Longer answers are shown as plain text: parsing and drawing them would hold the page for seconds. */
export const MARKDOWN_LIMIT = 40_000;

/** Every node's text, gathered without recursion. */
function plainText(node: MarkdownNode): string {
  let text = "";
  const stack = [node];
  while (stack.length > 0) {
    const next = stack.pop()!;
    if (typeof next.value === "string") text += next.value;
    if (next.children) for (let index = next.children.length - 1; index >= 0; index -= 1) stack.push(next.children[index]);
  }
  return text;
}

/**
 * A remark step: every raw HTML node becomes a text node with the same text,
 * and a node nested deeper than `MAX_NESTING` becomes the text it holds.
 */
function remarkSafeTree() {
  return (tree: MarkdownNode) => {
    const stack: [MarkdownNode, number][] = [[tree, 0]];
    while (stack.length > 0) {
      const [node, depth] = stack.pop()!;
      if (node.type === "html") node.type = "text";
      if (!node.children) continue;
      if (depth >= MAX_NESTING) {
        node.children = [{ type: "text", value: plainText(node) }];
        continue;
      }
      for (const child of node.children) stack.push([child, depth + 1]);
    }
  };
}

// A run of container markers at a line's start ("> > >", "- - -", "1. 1.")
// nests one level per marker; the parser's cost grows with the square of it.
const MARKER_RUN = /^(?:[ \t]{0,3}(?:>|[-+*](?=[ \t])|\d{1,9}[.)](?=[ \t]))[ \t]?)+/gm;
const ONE_MARKER = /[ \t]{0,3}(?:>|[-+*](?=[ \t])|\d{1,9}[.)](?=[ \t]))[ \t]?/y;

/** Keeps the first `MAX_NESTING` markers of every run; the rest stay as text. */
function boundNesting(text: string): string {
  return text.replace(MARKER_RUN, (run) => {
    ONE_MARKER.lastIndex = 0;
    let kept = 0;
    while (kept < MAX_NESTING && ONE_MARKER.exec(run)) kept += 1;
    if (kept < MAX_NESTING || ONE_MARKER.lastIndex >= run.length) return run;
    const rest = run.slice(ONE_MARKER.lastIndex);
    return `${run.slice(0, ONE_MARKER.lastIndex)}${rest.replace(/[>\-+*.)]/, (mark) => `\\${mark}`)}`;
  });
}

const REMARK_PLUGINS = [remarkGfm, remarkSafeTree];

/** Task-list boxes are read-only; their state is named for screen readers. */
function TaskBox({ node: _node, ...props }: ComponentProps<"input"> & { node?: unknown }) {
  if (props.type !== "checkbox") return <input {...props} />;
  return <input {...props} aria-label={props.checked ? "выполнено" : "не выполнено"} />;
}

/** A link whose address was refused is plain text: an empty address would reload the interface. */
function AnswerLink({ node: _node, href, children, ...props }: ComponentProps<"a"> & { node?: unknown }) {
  if (!href) return <span className="markdown-refused-link">{children}</span>;
  return (
    <a href={href} {...props}>
      {children}
    </a>
  );
}

/** The host of an address that leaves the app (absolute or scheme-relative), else null. */
function remoteHost(address: string): string | null {
  if (!/^\s*(?:[a-z][a-z0-9+.-]*:)?\/\//i.test(address)) return null;
  try {
    return new URL(address, window.location.href).host || null;
  } catch {
    return null;
  }
}

/** A remote picture is fetched only when the user asks: its address could carry mail text out. */
function AnswerImage({ node: _node, src, alt, ...props }: ComponentProps<"img"> & { node?: unknown }) {
  const [asked, setAsked] = useState(false);
  const address = typeof src === "string" ? src : "";
  if (address === "") return alt ? <span className="markdown-refused-link">{alt}</span> : null;
  const host = remoteHost(address);
  if (host === null || asked) return <img src={address} alt={alt} {...props} />;
  return (
    <button type="button" className="btn btn-ghost btn-sm markdown-remote-image" title={alt || undefined} onClick={() => setAsked(true)}>
      {translate("Показать картинку с ")}
      {host}
    </button>
  );
}

const COMPONENTS: Components = { input: TaskBox, a: AnswerLink, img: AnswerImage };
const REHYPE_OPTIONS = { footnoteLabel: "Примечания", footnoteBackLabel: "Назад к тексту" };

export const AnswerMarkdown = memo(function AnswerMarkdown({ text }: { text: string }) {
  if (text.length > MARKDOWN_LIMIT) {
    return (
      <div className="markdown">
        <p className="markdown-note">{translate("Ответ очень длинный — показан без оформления.")}</p>
        <div className="markdown-plain">{text}</div>
      </div>
    );
  }
  return (
    <div className="markdown">
      <Markdown remarkPlugins={REMARK_PLUGINS} urlTransform={defaultUrlTransform} components={COMPONENTS} remarkRehypeOptions={REHYPE_OPTIONS}>
        {boundNesting(text)}
      </Markdown>
    </div>
  );
});
