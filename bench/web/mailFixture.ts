// Letters that real mailboxes hold and the stand-in's demo mailbox does not: a report of 2 MB
// (headings, paragraphs and long tables, as an authority's export arrives by mail) and a subject
// of 1000 characters. The benchmark adds them among the first rows.

const SUBJECTS = ["Русский язык", "Математика", "Физика", "История", "Биология", "Английский язык", "Информатика", "География"];
const NAMES = ["Алексеев", "Борисова", "Васильев", "Григорьева", "Дмитриев", "Егорова", "Жуков", "Зайцева", "Ильин", "Киселёва", "Лебедев", "Морозова"];

/** The report's HTML: about 2 MB (in UTF-8), the same on every run. */
export function largeLetterHtml(targetBytes = 2 * 1024 * 1024): string {
  const parts: string[] = [
    `<div style="font-family:Arial,sans-serif;font-size:14px;color:#222">`,
    `<h2 style="color:#1a4d8f">Мониторинг успеваемости: первое полугодие</h2>`,
    `<p>Уважаемые коллеги! Направляем полную выгрузку результатов мониторинга по всем классам и предметам. Просим проверить данные своего образовательного учреждения до конца месяца и сообщить о расхождениях.</p>`,
  ];
  let bytes = parts.reduce((sum, part) => sum + Buffer.byteLength(part), 0);
  let section = 0;
  while (bytes < targetBytes) {
    section += 1;
    const grade = 5 + (section % 7);
    const letter = "АБВГ"[section % 4];
    const rows: string[] = [];
    for (let row = 0; row < 30; row += 1) {
      const name = NAMES[(section * 7 + row) % NAMES.length];
      const marks = SUBJECTS.map((_, column) => 2 + ((section * 13 + row * 5 + column * 3) % 4));
      const average = (marks.reduce((sum, mark) => sum + mark, 0) / marks.length).toFixed(2).replace(".", ",");
      rows.push(
        `<tr><td style="padding:4px 8px;border-bottom:1px solid #ddd">${row + 1}</td><td style="padding:4px 8px;border-bottom:1px solid #ddd">${name} ${"АБВГДЕЖЗИК"[row % 10]}.</td>${marks
          .map((mark) => `<td style="padding:4px 8px;border-bottom:1px solid #ddd;text-align:center">${mark}</td>`)
          .join("")}<td style="padding:4px 8px;border-bottom:1px solid #ddd;text-align:right"><b>${average}</b></td></tr>`,
      );
    }
    const part = [
      `<h3 style="color:#1a4d8f;margin-top:24px">${grade} «${letter}» класс, раздел ${section}</h3>`,
      `<p>Классный руководитель подтвердил данные ${1 + (section % 28)} декабря. Средний балл класса по сравнению с прошлой четвертью ${section % 3 === 0 ? "вырос" : "не изменился"}; пропусков без уважительной причины: ${section % 5}.</p>`,
      `<table cellpadding="0" cellspacing="0" style="border-collapse:collapse;width:100%"><thead><tr><th style="text-align:left;padding:4px 8px">№</th><th style="text-align:left;padding:4px 8px">Ученик</th>${SUBJECTS.map(
        (subject) => `<th style="padding:4px 8px">${subject}</th>`,
      ).join("")}<th style="padding:4px 8px">Средний</th></tr></thead><tbody>${rows.join("")}</tbody></table>`,
    ].join("\n");
    parts.push(part);
    bytes += Buffer.byteLength(part) + 1;
  }
  parts.push(`<p>С уважением,<br>Региональный центр оценки качества образования</p></div>`);
  return parts.join("\n");
}

/** The text part a mail program sends beside the HTML. */
export function plainTextOf(html: string): string {
  return html
    .replace(/<\/(p|h2|h3|tr)>/g, "\n")
    .replace(/<\/t[dh]>/g, "\t")
    .replace(/<[^>]+>/g, "")
    .replace(/\n{3,}/g, "\n\n");
}

/** A subject of exactly 1000 characters, as some senders write their whole question there. */
export const LONG_SUBJECT = (() => {
  const words =
    "Вопросы родителей 7 «Б» к собранию: расписание дополнительных занятий по математике, экскурсия в музей в январе, оплата питания, замена учителя физики на время больничного, сроки итоговых работ, порядок пересдачи контрольных, участие в олимпиаде, школьная форма в холодное время года, ";
  let subject = "";
  while (subject.length < 1000) subject += words;
  return subject.slice(0, 1000);
})();
