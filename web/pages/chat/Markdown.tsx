// The assistant's answers: CommonMark with the GitHub extensions. Raw HTML is
// turned into plain text before rendering, and link and image addresses keep
// only relative paths and the schemes http, https, irc, ircs, mailto and xmpp.
import type { ComponentProps } from "react";
import Markdown, { defaultUrlTransform, type Components } from "react-markdown";
import remarkGfm from "remark-gfm";

interface MarkdownNode {
  type: string;
  value?: string;
  children?: MarkdownNode[];
}

function htmlAsText(node: MarkdownNode): void {
  if (node.type === "html") node.type = "text";
  for (const child of node.children ?? []) htmlAsText(child);
}

/** A remark step: every raw HTML node becomes a text node with the same text. */
function remarkHtmlAsText() {
  return (tree: MarkdownNode) => htmlAsText(tree);
}

const REMARK_PLUGINS = [remarkGfm, remarkHtmlAsText];

/** Task-list boxes are read-only; their state is named for screen readers. */
function TaskBox({ node: _node, ...props }: ComponentProps<"input"> & { node?: unknown }) {
  if (props.type !== "checkbox") return <input {...props} />;
  return <input {...props} aria-label={props.checked ? "выполнено" : "не выполнено"} />;
}

const COMPONENTS: Components = { input: TaskBox };
const REHYPE_OPTIONS = { footnoteLabel: "Примечания", footnoteBackLabel: "Назад к тексту" };

export function AnswerMarkdown({ text }: { text: string }) {
  return (
    <div className="markdown">
      <Markdown remarkPlugins={REMARK_PLUGINS} urlTransform={defaultUrlTransform} components={COMPONENTS} remarkRehypeOptions={REHYPE_OPTIONS}>
        {text}
      </Markdown>
    </div>
  );
}
