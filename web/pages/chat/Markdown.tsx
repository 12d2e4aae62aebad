// The assistant's answers: CommonMark with the GitHub extensions. Raw HTML is
// turned into plain text before rendering, and link and image addresses keep
// only relative paths and the schemes http, https, irc, ircs, mailto and xmpp.
import Markdown, { defaultUrlTransform } from "react-markdown";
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

export function AnswerMarkdown({ text }: { text: string }) {
  return (
    <div className="markdown">
      <Markdown remarkPlugins={REMARK_PLUGINS} urlTransform={defaultUrlTransform}>
        {text}
      </Markdown>
    </div>
  );
}
