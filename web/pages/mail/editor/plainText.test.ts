import { describe, expect, it } from "vitest";
import { cleanEditorHtml, fillFromText, plainTextOf } from "./plainText.ts";

function textOf(html: string): string {
  const area = document.createElement("div");
  area.innerHTML = html;
  return plainTextOf(area);
}

describe("plain text of the editing area", () => {
  it.each([
    ["blocks per line", "<div>Первая</div><div>Вторая</div>", "Первая\nВторая"],
    ["an empty line block", "<div>a</div><div><br></div><div>b</div>", "a\n\nb"],
    ["a bare first line before blocks", "a<div>b</div><div>c</div>", "a\nb\nc"],
    ["line breaks", "a<br>b<br><br>c", "a\nb\nc"],
    ["bold and links stay text", "<div><b>Жирный</b> и <a href='https://x.ru'>ссылка</a></div>", "Жирный и ссылка"],
    [
      "a bulleted list without its empty item",
      "<div>Список:</div><ul><li>один</li><li><br></li><li>два</li></ul><div>конец</div>",
      "Список:\n• один\n• два\nконец",
    ],
    ["a numbered list counts the kept items", "<ol><li>один</li><li> </li><li>два</li><li>три</li></ol>", "1. один\n2. два\n3. три"],
    ["no-break spaces and many empty lines", "<div>a&nbsp;b</div><div><br></div><div><br></div><div><br></div><div>c</div>", "a b\n\nc"],
    ["surrounding blank space", "<div><br></div><div>  текст  </div><div><br></div>", "текст"],
    ["only blank lines", "<div><br></div><div><br></div>", ""],
  ])("%s", (_, html, expected) => {
    expect(textOf(html)).toBe(expected);
  });

  it("fills the area one block per line and reads the same text back", () => {
    const area = document.createElement("div");
    fillFromText(area, "Здравствуйте!\n\nСпасибо.");
    expect(area.innerHTML).toBe("<div>Здравствуйте!</div><div><br></div><div>Спасибо.</div>");
    expect(plainTextOf(area)).toBe("Здравствуйте!\n\nСпасибо.");
    fillFromText(area, "");
    expect(area.childNodes).toHaveLength(0);
  });

  it("reports HTML with the five formats, links and breaks only", () => {
    const dirty =
      '<div onclick="steal()"><b>B</b><i>I</i><u>U</u><span style="color:red">s</span><script>bad()</script></div>' +
      '<ul><li><a href="javascript:alert(1)">x</a><a href="https://ok.ru" target="_blank">ok</a></li></ul><img src=x onerror=bad()>';
    expect(cleanEditorHtml(dirty)).toBe('<div><b>B</b><i>I</i><u>U</u>s</div><ul><li><a>x</a><a href="https://ok.ru">ok</a></li></ul>');
  });
});
