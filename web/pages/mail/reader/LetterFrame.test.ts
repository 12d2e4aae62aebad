import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanLetterHtml } from "./letterBody.ts";
import { LargeBody } from "./largeLetter.ts";
import { drawInSteps, ELEMENTS_PER_STEP, pointLinksOutside } from "./LetterFrame.tsx";

describe("the letter's links", () => {
  const XLINK = "http://www.w3.org/1999/xlink";

  function pointed(html: string): Element {
    const doc = document.implementation.createHTMLDocument("letter");
    doc.body.innerHTML = html;
    pointLinksOutside(doc);
    return doc.body.firstElementChild!;
  }

  it.each([
    ["a web link", `<a href="https://example.org/pay">x</a>`, "https://example.org/pay"],
    ["a link that wanted the whole window", `<a href="http://example.org/" target="_top">x</a>`, "http://example.org/"],
    ["a link into a named frame", `<a href="HTTPS://example.org/" target="content">x</a>`, "HTTPS://example.org/"],
    ["a mail link", `<a href="mailto:office@school.ru">x</a>`, "mailto:office@school.ru"],
    ["an image map's area", `<area href="https://example.org/map">`, "https://example.org/map"],
  ])("%s opens a new window with no way back", (_name, html, href) => {
    const link = pointed(html);
    expect(link.getAttribute("href")).toBe(href);
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.getAttribute("rel")).toBe("noopener noreferrer");
  });

  it.each([
    ["a script address", `<a href="javascript:alert(1)">x</a>`],
    ["a relative address, which would open the app", `<a href="settings">x</a>`],
    ["a file", `<a href="file:///etc/passwd">x</a>`],
    ["another scheme", `<a href="tel:+100">x</a>`],
    ["data", `<a href="data:text/html,x">x</a>`],
  ])("%s stops being a link", (_name, html) => {
    const link = pointed(html);
    expect(link.hasAttribute("href")).toBe(false);
    expect(link.hasAttribute("target")).toBe(false);
  });

  it("covers links of drawings too", () => {
    const drawing = pointed(
      `<svg><a xlink:href="https://example.org/svg"><text>a</text></a><a href="javascript:x"><text>b</text></a><a xlink:href="app://localhost/x"><text>c</text></a></svg>`,
    );
    const [web, script, own] = [...drawing.querySelectorAll("a")];
    expect(web.getAttributeNS(XLINK, "href")).toBe("https://example.org/svg");
    expect(web.getAttribute("target")).toBe("_blank");
    expect(script.hasAttribute("href")).toBe(false);
    expect(own.hasAttributeNS(XLINK, "href")).toBe(false);
  });
});

describe("a large letter drawn in steps", () => {
  // Each paragraph weighs a fifth of a step.
  const words = "<b>a</b>".repeat(ELEMENTS_PER_STEP / 5 - 1);
  const html = `<div id="outer" style="color:red">\n <div id="inner">${Array.from({ length: 12 }, (_, index) => `<p>${index}${words}</p>\n`).join("")}</div></div>`;
  let queued: FrameRequestCallback[];

  beforeEach(() => {
    queued = [];
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => queued.push(callback));
    vi.stubGlobal("cancelAnimationFrame", () => queued.splice(0));
  });
  afterEach(() => vi.unstubAllGlobals());

  const paragraphs = (doc: Document) => doc.querySelectorAll("#inner > p").length;

  it("draws the wrappers and the first blocks at once, the rest a few per frame, and ends as the whole letter cleaned at once", () => {
    const doc = document.implementation.createHTMLDocument("letter");
    doc.body.innerHTML = "<p>the last letter</p>";
    const first = vi.fn();
    const done = vi.fn();
    drawInSteps(doc, { body: new LargeBody(html, false), images: null }, first, done);
    expect(doc.body.textContent).not.toContain("the last letter");
    expect(doc.querySelector("#outer")?.getAttribute("style")).toBe("color:red");
    expect(paragraphs(doc)).toBe(5);
    expect([first.mock.calls.length, done.mock.calls.length]).toEqual([1, 0]);
    queued.shift()!(0);
    expect(paragraphs(doc)).toBe(10);
    queued.shift()!(0);
    expect([paragraphs(doc), first.mock.calls.length, done.mock.calls.length, queued.length]).toEqual([12, 1, 1, 0]);
    // The blank between the two wrappers is the one thing not drawn.
    expect(doc.body.innerHTML).toBe(cleanLetterHtml(html, false).html.replace("\n ", ""));
  });

  it("draws nothing more once cancelled", () => {
    const doc = document.implementation.createHTMLDocument("letter");
    const done = vi.fn();
    const cancel = drawInSteps(doc, { body: new LargeBody(html, false), images: null }, () => {}, done);
    cancel();
    queued.forEach((callback) => callback(0));
    expect([paragraphs(doc), done.mock.calls.length]).toEqual([5, 0]);
  });

  it("gives embedded pictures their object addresses", () => {
    const doc = document.implementation.createHTMLDocument("letter");
    const letter = `<div><p><img src="cid:logo@school" alt="logo"></p><img src="CID:stamp"></div>`;
    drawInSteps(
      doc,
      {
        body: new LargeBody(letter, false),
        images: [
          { id: "logo@school", address: "blob:a" },
          { id: "stamp", address: "blob:b" },
        ],
      },
      () => {},
      () => {},
    );
    expect([...doc.querySelectorAll("img")].map((picture) => picture.getAttribute("src"))).toEqual(["blob:a", "blob:b"]);
  });
});
