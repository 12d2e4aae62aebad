import { describe, expect, it } from "vitest";
import {
  cleanLetterHtml,
  contentIds,
  frameDocument,
  frameHeight,
  isAnswered,
  isLayoutLetter,
  quoteAvailable,
  replaceContentId,
  textBeforeQuote,
} from "./letterBody.ts";
import { flagsAfterMark } from "./Reader.tsx";

describe("embedded pictures", () => {
  const html = `<img src="cid:logo@x"><p>a</p><img alt=1 src='CID:chart@x'><img src = "cid:logo@x" width=10><a href="cid:not-a-src">x</a><img src="cid:">`;

  it("finds each distinct id of a src once, in either quote and any case", () => {
    expect(contentIds(html)).toEqual(["logo@x", "chart@x"]);
  });

  it("replaces every occurrence of an id and leaves ids that share its start", () => {
    const replaced = replaceContentId(`${html}<img src="cid:logo@x.big">`, "logo@x", "blob:1");
    expect(replaced.match(/blob:1/g)).toHaveLength(2);
    expect(replaced).toContain('src="cid:logo@x.big"');
    expect(replaceContentId(replaced, "chart@x", "blob:$&")).toContain("src='blob:$&'");
  });
});

describe("quote hiding", () => {
  const base = { body_text: "Ответ.\n\n> цитата", quote_offset: 6, body_html: "<p>Ответ.</p>" };
  it.each([
    ["a quote", base, true],
    ["no offset", { ...base, quote_offset: null }, false],
    ["no text", { ...base, body_text: "" }, false],
    ["a bordered table", { ...base, body_html: "<table border=1><tr><td>x</td></tr></table>" }, false],
    ["a quoted border", { ...base, body_html: "<TABLE width=1 BORDER='2'>" }, false],
    ["border 0", { ...base, body_html: "<table border=0>" }, true],
    ["a coloured cell", { ...base, body_html: "<td BGCOLOR=#fff>" }, false],
  ])("%s", (_name, letter, available) => {
    expect(quoteAvailable(letter)).toBe(available);
  });

  it("shows the trimmed text before the quote", () => {
    expect(textBeforeQuote({ body_text: "  Ответ.  \n\n> цитата", quote_offset: 10 })).toBe("Ответ.");
    expect(isLayoutLetter("<table border='1'>")).toBe(true);
  });
});

describe("cleaning a hostile letter", () => {
  const REMOTE = "https://tracker.example";
  const hostile = `<script>top.ran=1</script><p onclick="top.ran=2">x</p><a href="javascript:top.ran=3">y</a>
<form action="https://evil.example"><input name=a><button>go</button></form><iframe src="https://evil.example"></iframe>
<meta http-equiv="refresh" content="0;url=https://evil.example"><base href="https://evil.example/"><link rel=stylesheet href="${REMOTE}/s.css">
<style>@import url("${REMOTE}/i.css"); p { background: url(${REMOTE}/bg.png) }</style>
<img src="${REMOTE}/pixel.png"><img srcset="${REMOTE}/2x.png 2x"><table><tr><td background="//tracker.example/cell.png">c</td></tr></table>
<p style="background-image: url('${REMOTE}/inline.png')">z</p><img src="cid:logo@x"><a href="https://ok.example/page">ok</a>`;

  it("drops scripts, handlers, forms, frames, meta, base and javascript links", () => {
    const { html } = cleanLetterHtml(hostile, false);
    for (const gone of ["<script", "onclick", "javascript:", "<form", "<input", "<button", "<iframe", "<meta", "<base", "<link"]) {
      expect(html.toLowerCase(), gone).not.toContain(gone);
    }
    expect(html).toContain('href="https://ok.example/page"');
    expect(html).toContain('src="cid:logo@x"');
  });

  it("holds back every remote picture, style and font until allowed", () => {
    const held = cleanLetterHtml(hostile, false);
    expect(held.html).not.toContain("tracker.example");
    expect(held.blocked).toBe(6);
    const allowed = cleanLetterHtml(hostile, true);
    expect(allowed.blocked).toBe(0);
    expect(allowed.html).toContain(`${REMOTE}/pixel.png`);
    expect(allowed.html).toContain(`${REMOTE}/bg.png`);
  });

  it.each([
    ["an @import without a blank", `<style>@import"https://t.example/a.css";p{color:red}</style>`],
    ["an @import of a quoted address", `<style>@import 'https://t.example/a.css' screen;</style>`],
    ["an escaped @import", `<style>@\\69mport url(https://t.example/a.css);</style>`],
    ["an escaped address", `<style>p{background:url(\\68ttps://t.example/e.png)}</style>`],
    ["image-set in a style attribute", `<p style="background-image: image-set('https://t.example/s.png' 1x)">x</p>`],
    ["a prefixed image-set", `<style>p{background:-webkit-image-set("//t.example/s.png" 1x)}</style>`],
    ["an SVG image's href", `<svg><image href="https://t.example/i.png" width="9" height="9"></image></svg>`],
    ["an SVG image's xlink:href", `<svg><image xlink:href="https://t.example/i.png"></image></svg>`],
  ])("counts and holds back %s", (_name, letter) => {
    const held = cleanLetterHtml(letter, false);
    expect(held.blocked).toBe(1);
    expect(held.html).not.toContain("t.example");
  });

  it.each([
    ["a style element", `<style>div{position:fixed!important;top:0}</style><div>x</div>`],
    ["a style attribute", `<div style="position:fixed !IMPORTANT;inset:0">x</div>`],
    ["an escaped keyword", `<style>div{position:fixed !\\69mportant}</style>`],
    ["a comment after the mark", `<style>div{position:fixed ! /* */ important}</style>`],
  ])("drops !important from %s, so the app's rules win", (_name, letter) => {
    for (const allowRemote of [false, true]) {
      expect(cleanLetterHtml(letter, allowRemote).html).not.toMatch(/important/i);
    }
  });

  it("keeps a written-out escape from closing the style element", () => {
    const body = document.createElement("div");
    body.innerHTML = cleanLetterHtml(`<style>p{}\\3c /style\\3e \\3c img src=x onerror=alert(1)\\3e</style>`, false).html;
    expect([...body.children].map((element) => element.localName)).toEqual(["style"]);
  });

  it.each([
    ["an SVG link", `<svg><a xlink:href="https://evil.example/p"><text>x</text></a></svg>`, "https://evil.example/p"],
    ["an SVG link with href", `<svg><a href="mailto:a@b.ru" target="_self"><text>x</text></a></svg>`, "mailto:a@b.ru"],
    ["an image-map area", `<map name="m"><area shape="rect" coords="0,0,9,9" href="https://evil.example/p" target="_self"></map>`, "https://evil.example/p"],
    ["an area with a script address", `<map name="m"><area href="javascript:alert(1)"></map>`, null],
    ["a link aimed at the frame", `<a href="https://ok.example/" target="_self">x</a>`, "https://ok.example/"],
  ])("turns %s into a link the frame's rule handles", (_name, letter, address) => {
    const body = document.createElement("div");
    body.innerHTML = cleanLetterHtml(letter, false).html;
    const link = body.querySelector("a, area")!;
    expect(link.getAttribute("href")).toBe(address);
    expect(link.hasAttribute("xlink:href")).toBe(false);
    expect(link.getAttribute("target")).toBe("_blank");
  });

  it("wraps the letter in a document whose policy refuses remote loads unless allowed", () => {
    expect(frameDocument("<p>x</p>", "body{}", false)).toContain(
      `content="default-src 'none'; img-src blob: data:; style-src 'unsafe-inline'; font-src data:; media-src blob: data:"`,
    );
    expect(frameDocument("<p>x</p>", "body{}", true)).toContain("img-src blob: data: http: https:");
  });
});

describe("reader rules", () => {
  it.each([
    [0, 0, 40],
    [30, 10, 40],
    [412, 100, 420],
    [100, 413, 421],
  ])("frame height of document %i and body %i is %i", (documentHeight, bodyHeight, height) => {
    expect(frameHeight(documentHeight, bodyHeight)).toBe(height);
  });

  it("counts a letter answered by its flag or by a sent letter of its thread", () => {
    expect(isAnswered({ id: "a", flags: ["\\Answered"] }, [])).toBe(true);
    expect(isAnswered({ id: "a", flags: [] }, [{ id: "a", direction: "sent" }])).toBe(false);
    expect(
      isAnswered({ id: "a", flags: [] }, [
        { id: "a", direction: "inbound" },
        { id: "b", direction: "sent" },
      ]),
    ).toBe(true);
  });

  it.each([
    [["\\Flagged"], true, { queued: true }, ["\\Flagged", "\\Seen"]],
    [["\\Seen"], true, { queued: true }, ["\\Seen"]],
    [["\\Seen", "\\Flagged"], false, { queued: true }, ["\\Flagged"]],
    [[], true, { flags: ["\\Seen", "\\Answered"] }, ["\\Seen", "\\Answered"]],
    [["x"], false, undefined, ["x"]],
  ])("flags %j marked %s with answer %j become %j", (flags, seen, answer, expected) => {
    expect(flagsAfterMark(flags, seen, answer)).toEqual(expected);
  });
});
