// Requests from the shared mailboxes and the base of reply examples built from
// them. Its own sample data: many requests (for paging) and a dozen pairs.
import { randomUUID } from "node:crypto";
import type { CasesStats, IncomingRequest, ReplyPair } from "../../../web/core/api/types.ts";
import { HttpError, isPlainObject } from "../http.ts";
import { NO_CONTENT, type Area } from "./area.ts";

export const DEMO_INCOMING_COUNT = 130;
const MIN_REPLY_CHARS = 40;
const SOURCES = ["info@school-sorvalia.ru", "priem@school-sorvalia.ru"];

const TOPICS: [string, string, string][] = [
  [
    "Запись в 1 класс",
    "Здравствуйте! Подскажите, когда начинается запись в первый класс и какие документы нужны?",
    "Добрый день! Запись начинается 1 апреля на Госуслугах. Понадобятся свидетельство о рождении и регистрация по месту жительства.",
  ],
  [
    "Справка об обучении",
    "Нужна справка об обучении сына для соцзащиты. Как её получить?",
    "Справку можно забрать в канцелярии на следующий день после заявки, с 9 до 16.",
  ],
  ["Перевод из другой школы", "Переезжаем в ваш район. Есть ли места в 5 классе?", "Места в 5 «В» есть. Приходите с личным делом и заявлением о переводе."],
  ["Кружок робототехники", "Остались ли места в кружке робототехники для 6 класса?", "Да, два места. Занятия по вторникам и четвергам в 15:30."],
  ["Питание", "Как оформить льготное питание?", "Ок."],
  ["Экскурсия", "Когда будет экскурсия в планетарий для 4 «Б»?", "Экскурсия назначена на 19 декабря, сбор в 9:00 у школы. Стоимость — 450 рублей."],
  ["Больничный лист", "Сын болел неделю, куда отнести справку?", "Справку передайте классному руководителю, копию — в медкабинет."],
  ["Олимпиада", "Как записаться на школьный этап олимпиады по химии?", "Запись у учителя химии до пятницы, задания выдаются в понедельник."],
  ["Форма", "Обязательна ли школьная форма на физкультуре?", "На физкультуре — спортивная форма любого цвета и сменная обувь."],
  ["Родительское собрание", "Можно ли присутствовать на собрании онлайн?", "Да, ссылку пришлёт классный руководитель в день собрания."],
  [
    "Расписание звонков",
    "Пришлите, пожалуйста, расписание звонков второй смены.",
    "Вторая смена начинается в 13:30, перемены по 10 минут, большая — 20 минут после третьего урока.",
  ],
  ["Учебники", "Где получить учебники для 8 класса?", "В библиотеке, кабинет 105, с 25 августа по графику классов."],
];

interface Seeded {
  incoming: IncomingRequest[];
  pairs: ReplyPair[];
}

function seedCases(now: number): Seeded {
  const hour = 60 * 60_000;
  const pairs: ReplyPair[] = TOPICS.map(([subject, request, reply], index) => ({
    source_email_id: randomUUID(),
    subject,
    requested_at: new Date(now - (index + 1) * 26 * hour).toISOString(),
    request_length: request.length,
    reply_length: reply.length,
    hidden: index === TOPICS.length - 1,
    request_text: request,
    reply_text: reply,
  }));
  const incoming: IncomingRequest[] = Array.from({ length: DEMO_INCOMING_COUNT }, (_, index) => {
    const pair = index < pairs.length ? pairs[index] : null;
    const [subject, request] = TOPICS[index % TOPICS.length];
    return {
      id: pair?.source_email_id ?? randomUUID(),
      subject: index % 17 === 5 ? null : index < pairs.length ? subject : `${subject} (${index + 1})`,
      paired: pair !== null,
      received_at: pair?.requested_at ?? new Date(now - (index + 1) * 26 * hour).toISOString(),
      from_addr: `parent${index + 1}@mail.ru`,
      preview: request,
      unread: index % 4 === 0,
    };
  });
  return { incoming, pairs };
}

function limitOf(url: URL, fallback: number): number {
  const value = Number(url.searchParams.get("limit") ?? fallback);
  if (!Number.isInteger(value) || value < 0) throw new HttpError(422, "limit: ожидается целое неотрицательное число");
  return Math.min(value, 500);
}

export const casesArea: Area = ({ on, onReset, clock }) => {
  let data = seedCases(clock());
  onReset(() => {
    data = seedCases(clock());
  });

  on("GET", /^\/api\/cases\/stats$/, (): CasesStats => {
    const hidden = data.pairs.filter((pair) => pair.hidden).length;
    return {
      incoming: data.incoming.length,
      usable: data.pairs.filter((pair) => !pair.hidden && pair.reply_length >= MIN_REPLY_CHARS).length,
      total: data.pairs.length,
      hidden,
      sources: [...SOURCES],
      min_reply_chars: MIN_REPLY_CHARS,
    };
  });

  on("GET", /^\/api\/cases\/incoming$/, ({ url }) => {
    const offset = Number(url.searchParams.get("offset") ?? 0);
    if (!Number.isInteger(offset) || offset < 0) throw new HttpError(422, "offset: ожидается целое неотрицательное число");
    return structuredClone(data.incoming.slice(offset, offset + limitOf(url, 100)));
  });

  on("GET", /^\/api\/cases$/, ({ url }) => structuredClone(data.pairs.slice(0, limitOf(url, 200))));

  on("POST", /^\/api\/cases\/([0-9a-f-]+)\/hidden$/, async ({ params, body }) => {
    const value = await body();
    const hidden = isPlainObject(value) ? value.hidden : undefined;
    if (typeof hidden !== "boolean") throw new HttpError(422, "hidden: ожидается true или false");
    const pair = data.pairs.find((candidate) => candidate.source_email_id === params[0]);
    if (!pair) throw new HttpError(404, "Пара не найдена");
    pair.hidden = hidden;
    return NO_CONTENT;
  });
};
