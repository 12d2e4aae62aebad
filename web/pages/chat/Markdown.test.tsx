import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { AnswerMarkdown, MARKDOWN_LIMIT, MAX_NESTING } from "./Markdown.tsx";

function draw(text: string): HTMLElement {
  return render(<AnswerMarkdown text={text} />).container;
}

describe("answers rendered as Markdown", () => {
  it("renders tables, strikethrough, task lists, autolinks, footnotes and code", () => {
    const view = draw(
      "| a | b |\n|---|---|\n| 1 | 2 |\n\n~~old~~ new\n\n- [x] done\n- [ ] open\n\nhttps://example.org\n\nNote[^1]\n\n```js\nlet x = 1;\n```\n\n[^1]: the note",
    );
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
    ["[x](https://example.org/a)", "a", "https://example.org/a"],
    ["[x](mailto:a@b.ru)", "a", "mailto:a@b.ru"],
    ["[x](xmpp:a@b.ru)", "a", "xmpp:a@b.ru"],
    ["[x](/mail/1)", "a", "/mail/1"],
    ["![i](/files/chart.png)", "img", "/files/chart.png"],
  ])("%s keeps the address %j", (text, tag, address) => {
    const element = draw(text).querySelector(tag);
    expect(element).not.toBeNull();
    expect(element?.getAttribute(tag === "a" ? "href" : "src") ?? "").toBe(address);
  });

  // A link with an empty address would reload the whole interface when clicked.
  it.each([
    ["[x](javascript:alert(1))", "x"],
    ["[x](JaVaScRiPt:alert(1))", "x"],
    ["[x](data:text/html;base64,PHNjcmlwdD4=)", "x"],
    ["[x](vbscript:msgbox)", "x"],
    ["![i](javascript:alert(1))", "i"],
    ["![i](data:image/svg+xml;base64,PHN2Zz4=)", "i"],
  ])("%s is shown as plain text, with no link or picture", (text, shown) => {
    const view = draw(text);
    expect(view.querySelector("a, img")).toBeNull();
    expect(view.textContent).toBe(shown);
  });

  it.each([
    ["https://tracker.example/p.png?q=mail-text", "tracker.example"],
    ["//tracker.example:8080/p.png", "tracker.example:8080"],
    ["HTTP://Tracker.Example/p.png", "tracker.example"],
  ])("holds back the remote picture %s until asked, naming %s", (address, host) => {
    const view = draw(`Смотри: ![график](${address})`);
    expect(view.querySelector("img")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: `Показать картинку с ${host}` }));
    expect(view.querySelector("img")?.getAttribute("src")).toBe(address);
  });

  it("draws an answer nested thousands deep, deeper levels as text", () => {
    for (const text of [">".repeat(4000) + " глубоко", "- ".repeat(4000) + "глубоко", "> ".repeat(3000) + "**a _b_**"]) {
      const view = draw(text);
      let depth = 0;
      for (let element = view.querySelector("blockquote, ul"); element; element = element.querySelector(":scope > blockquote, :scope > ul, :scope > li > ul"))
        depth += 1;
      expect(depth).toBeLessThanOrEqual(MAX_NESTING);
      expect(view.textContent).toMatch(/глубоко|a b/);
    }
  });

  it("shows a very large answer as plain text", () => {
    const row = "| ячейка | ячейка | ячейка |\n";
    const text = "| a | b | c |\n|---|---|---|\n" + row.repeat(Math.ceil(MARKDOWN_LIMIT / row.length) + 10);
    const view = draw(text);
    expect(view.querySelector("table")).toBeNull();
    expect(view.querySelector(".markdown-plain")?.textContent).toBe(text);
    expect(view.textContent).toContain("Ответ очень длинный — показан без оформления.");
  });
});
