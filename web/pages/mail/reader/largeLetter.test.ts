import { describe, expect, it, vi } from "vitest";
import { cleanLetterHtml } from "./letterBody.ts";
import { LargeBody } from "./largeLetter.ts";

/** The letter as drawn from its stepped cleaning: the wrappers, then every cleaned node in order. */
function assembled(body: LargeBody): string {
  const doc = document.implementation.createHTMLDocument("letter");
  let into: Element = doc.body;
  for (const shell of body.wrappers()) into = into.appendChild(doc.importNode(shell, false));
  for (let index = 0, node = body.nodeAt(0); node; node = body.nodeAt(++index)) into.append(doc.importNode(node, true));
  return withoutBlanks(doc.body);
}

function withoutBlanks(root: Element): string {
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const blanks: Node[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) if ((node.textContent ?? "").trim() === "") blanks.push(node);
  blanks.forEach((node) => node.parentNode?.removeChild(node));
  return root.innerHTML;
}

function cleanedAtOnce(html: string, allowRemote = false): string {
  const doc = document.implementation.createHTMLDocument("letter");
  doc.body.innerHTML = cleanLetterHtml(html, allowRemote).html;
  return withoutBlanks(doc.body);
}

const rows = (count: number, cell: (row: number) => string) =>
  Array.from({ length: count }, (_, row) => `<tr><td>${row}</td><td>${cell(row)}</td></tr>`).join("\n");
const filler = "Классный руководитель подтвердил данные мониторинга успеваемости. ".repeat(2);

describe("a large letter cleaned in groups", () => {
  it.each([
    [
      "paragraphs inside two wrappers",
      `<div style="color:#222">\n<div>${Array.from({ length: 600 }, (_, index) => `<p>${index} ${filler}</p>`).join("\n")}</div></div>`,
      ["div", "div"],
    ],
    [
      "a layout table whose rows are the blocks",
      `<table border="1" bgcolor="#fff"><tbody>${rows(500, (row) => `${filler}<b>${row}</b>`)}</tbody></table>`,
      ["table", "tbody"],
    ],
    [
      "a cell of a layout table holding the letter",
      `<center><table><tbody><tr><td>${Array.from({ length: 500 }, (_, index) => `<p>${index} ${filler}</p>`).join("")}</td></tr></tbody></table></center>`,
      ["center", "table", "tbody", "tr", "td"],
    ],
    [
      "hostile blocks among ordinary ones",
      `<style>@import url(https://tracker.example/a.css); p { color: red !important }</style><div>${Array.from(
        { length: 300 },
        (_, index) =>
          `<p>${filler}</p><img src="https://tracker.example/${index}.png" onerror="alert(1)"><script>alert(${index})</script><a href="javascript:alert(1)">x</a><form action="https://phish.example/"><input name="p">${index}</form><svg><style><img src=x onerror=alert(2)></style></svg><noscript><p title="</noscript><img src=x onerror=alert(3)>"></p></noscript>`,
      ).join("\n")}</div>`,
      [],
    ],
    ["text and inline elements with no wrapper", `${Array.from({ length: 500 }, (_, index) => `<span>${index}</span> ${filler} <br>`).join("")}`, []],
  ])("%s ends as the whole letter cleaned at once", (_name, html, wrappers) => {
    expect(html.length).toBeGreaterThan(64 * 1024);
    const body = new LargeBody(html, false);
    expect(body.wrappers().map((shell) => shell.localName)).toEqual(wrappers);
    const drawn = assembled(body);
    expect(drawn).toBe(cleanedAtOnce(html));
    expect(drawn).not.toMatch(/onerror|<script|javascript:|<form|<input/i);
    expect(body.blocked).toBe(cleanLetterHtml(html, false).blocked);
    expect(body.done).toBe(true);
  });

  it("holds back remote content only until it is allowed", () => {
    const html = `<div>${Array.from({ length: 400 }, (_, index) => `<p>${filler}<img src="https://school.example/${index}.png"></p>`).join("")}</div>`;
    const held = new LargeBody(html, false);
    const told = vi.fn();
    held.onBlocked(told);
    expect(assembled(held)).not.toContain("https://school.example/");
    expect([held.blocked, told.mock.calls.length]).toEqual([400, 1]);
    const allowed = new LargeBody(html, true);
    expect(assembled(allowed)).toBe(cleanedAtOnce(html, true));
    expect(allowed.blocked).toBe(0);
  });

  it("cleans no more than it is asked for, a group at a time", () => {
    const html = `<div>${Array.from({ length: 2000 }, (_, index) => `<p>${index} ${filler}</p>`).join("")}</div>`;
    const body = new LargeBody(html, false);
    expect(body.nodeAt(0)?.textContent).toMatch(/^0 /);
    expect(body.done).toBe(false);
    let groups = 1;
    while (body.advance()) groups += 1;
    expect(groups).toBeGreaterThan(5);
    expect(body.nodeAt(1999)?.textContent).toMatch(/^1999 /);
    expect(body.nodeAt(2000)).toBeNull();
  });
});
