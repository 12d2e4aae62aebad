import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { AnswerMarkdown } from "./Markdown.tsx";

function draw(text: string): HTMLElement {
  return render(<AnswerMarkdown text={text} />).container;
}

describe("answers rendered as Markdown", () => {
  it("renders tables, strikethrough, task lists, autolinks, footnotes and code", () => {
    const view = draw("| a | b |\n|---|---|\n| 1 | 2 |\n\n~~old~~ new\n\n- [x] done\n- [ ] open\n\nhttps://example.org\n\nNote[^1]\n\n```js\nlet x = 1;\n```\n\n[^1]: the note");
    expect(view.querySelectorAll("td")).toHaveLength(2);
    expect(view.querySelector("del")?.textContent).toBe("old");
    expect(view.querySelectorAll('input[type="checkbox"]')).toHaveLength(2);
    expect(view.querySelector('a[href="https://example.org"]')).not.toBeNull();
    expect(view.querySelector(".footnotes")?.textContent).toContain("the note");
    expect(view.querySelector("pre code")?.textContent).toBe("let x = 1;\n");
  });

  it.each([
    ["a raw script", "Hi <script>alert(1)</script> there", "<script>alert(1)</script>"],
    ["a raw image with a handler", '<img src="x" onerror="alert(1)">', '<img src="x" onerror="alert(1)">'],
    ["an iframe block", '<iframe src="https://evil.example"></iframe>', '<iframe src="https://evil.example"></iframe>'],
  ])("shows %s as text", (_, text, shown) => {
    const view = draw(text);
    expect(view.querySelector("script, img, iframe")).toBeNull();
    expect(view.textContent).toContain(shown);
  });

  it.each([
    ["[x](javascript:alert(1))", "a", ""],
    ["[x](JaVaScRiPt:alert(1))", "a", ""],
    ["[x](data:text/html;base64,PHNjcmlwdD4=)", "a", ""],
    ["[x](vbscript:msgbox)", "a", ""],
    ["![i](javascript:alert(1))", "img", ""],
    ["![i](data:image/svg+xml;base64,PHN2Zz4=)", "img", ""],
    ["[x](https://example.org/a)", "a", "https://example.org/a"],
    ["[x](mailto:a@b.ru)", "a", "mailto:a@b.ru"],
    ["[x](xmpp:a@b.ru)", "a", "xmpp:a@b.ru"],
    ["[x](/mail/1)", "a", "/mail/1"],
  ])("%s keeps the address %j", (text, tag, address) => {
    const element = draw(text).querySelector(tag);
    expect(element).not.toBeNull();
    expect(element?.getAttribute(tag === "a" ? "href" : "src") ?? "").toBe(address);
  });
});
