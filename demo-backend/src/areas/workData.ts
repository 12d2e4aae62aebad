// Sample calendar of the work screens and the reading of moments in words.
// The calendar spans the week before, this week and the week after "now":
// a daily series, a weekly series, overlapping meetings, an all-day event,
// notes, an optional meeting and attendees in every response state.
import { randomUUID } from "node:crypto";
import type { CalendarAttendee, CalendarEvent } from "../../../web/core/api/types.ts";

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;

/** Local midnight `days` days after the day of `now`. */
export function localDay(now: number, days = 0): Date {
  const day = new Date(now);
  day.setHours(0, 0, 0, 0);
  day.setDate(day.getDate() + days);
  return day;
}

function at(day: Date, hour: number, minute = 0): Date {
  const moment = new Date(day);
  moment.setHours(hour, minute, 0, 0);
  return moment;
}

/** The recurrence identifier of an occurrence, as iCalendar writes UTC times. */
function recurrenceId(start: Date): string {
  return start
    .toISOString()
    .replace(/[-:]/g, "")
    .replace(/\.\d{3}/, "");
}

export function calendarHref(uid: string): string {
  return `/calendars/belova/${uid}.ics`;
}

interface Meeting {
  summary: string;
  start: Date;
  end: Date | null;
  all_day?: boolean;
  location?: string | null;
  organizer?: string | null;
  attendees?: CalendarAttendee[];
  note?: string | null;
  optional?: boolean;
  /** Events of a subscribed calendar cannot be deleted: no `href`. */
  readOnly?: boolean;
}

function meeting(fields: Meeting, series?: { uid: string }): CalendarEvent {
  const uid = series?.uid ?? randomUUID();
  return {
    uid,
    href: fields.readOnly ? null : calendarHref(uid),
    start: fields.start.toISOString(),
    end: fields.end ? fields.end.toISOString() : null,
    all_day: fields.all_day ?? false,
    summary: fields.summary,
    location: fields.location ?? null,
    organizer: fields.organizer ?? null,
    attendees: fields.attendees ?? [],
    note: fields.note ?? null,
    optional: fields.optional ?? false,
    overlap: null,
    recurring: series !== undefined,
    recurrence_id: series ? recurrenceId(fields.start) : null,
  };
}

const STAFF: CalendarAttendee[] = [
  { name: "Иван Петрович Серов", status: "ACCEPTED" },
  { name: "Мария Лебедева", status: "TENTATIVE" },
  { name: "Ольга Кузнецова", status: "DECLINED" },
  { name: "Пётр Волков", status: "NEEDS-ACTION" },
  { name: "Татьяна Зуева", status: null },
  { name: null, status: "ACCEPTED" },
];

/** The sample calendar around `now`, in start order, with overlaps marked. */
export function sampleCalendar(now: number): CalendarEvent[] {
  const today = localDay(now);
  const events: CalendarEvent[] = [];
  const daily = { uid: randomUUID() };
  const weekly = { uid: randomUUID() };
  for (let offset = -7; offset <= 13; offset += 1) {
    const day = localDay(now, offset);
    events.push(
      meeting(
        {
          summary: "Планёрка администрации",
          start: at(day, 8, 30),
          end: at(day, 8, 50),
          location: "Кабинет директора",
          organizer: "Директор",
          attendees: STAFF,
        },
        daily,
      ),
    );
    if (offset % 7 === 0) {
      events.push(
        meeting(
          {
            summary: "Совещание при директоре",
            start: at(day, 14),
            end: at(day, 15),
            location: "Кабинет директора",
            organizer: "Директор",
            attendees: STAFF.slice(0, 3),
          },
          weekly,
        ),
      );
    }
  }
  events.push(
    meeting({ summary: "День открытых дверей", start: today, end: localDay(now, 1), all_day: true, location: "Вся школа" }),
    meeting({
      summary: "Урок-визит: 8 «В», алгебра",
      start: at(today, 10),
      end: at(today, 11),
      location: "Кабинет 305",
      attendees: [{ name: "Наталья Громова", status: "ACCEPTED" }],
      note: "Посмотреть, как работают с отстающими",
    }),
    meeting({
      summary: "Звонок из управления образования",
      start: at(today, 10, 30),
      end: at(today, 11, 15),
      organizer: "Управление образования",
      readOnly: true,
    }),
    meeting({ summary: "Разбор расписания с завучем", start: at(today, 11, 18), end: at(today, 12), location: "Учительская" }),
    meeting({
      summary: "Встреча с родителями 7 «А»",
      start: at(today, 16),
      end: at(today, 17),
      location: "Кабинет 112",
      attendees: [
        { name: "Дмитрий Орлов", status: "ACCEPTED" },
        { name: "Елена Орлова", status: "NEEDS-ACTION" },
      ],
    }),
    meeting({ summary: "Заседание кафедры математики", start: at(today, 16, 30), end: at(today, 17, 30), location: "Кабинет 214", optional: true }),
    meeting({ summary: "Собеседование: учитель физики", start: at(localDay(now, -1), 13), end: at(localDay(now, -1), 14), location: "Кабинет 201" }),
    meeting({ summary: "Аттестационная комиссия", start: at(localDay(now, 1), 10), end: at(localDay(now, 1), 11, 30), location: "Методкабинет" }),
    meeting({ summary: "Звонок родителям Орловых", start: at(localDay(now, 1), 11), end: at(localDay(now, 1), 11, 20), note: "Про перевод в 7 «Б»" }),
    meeting({ summary: "Олимпиада по математике, школьный этап", start: localDay(now, 2), end: localDay(now, 3), all_day: true }),
    meeting({ summary: "Педсовет", start: at(localDay(now, 3), 15), end: at(localDay(now, 3), 17), location: "Актовый зал", organizer: "Директор" }),
    meeting({ summary: "Проверка электронных журналов", start: at(localDay(now, 4), 9, 30), end: null }),
  );
  return markOverlaps(events);
}

function endOf(event: CalendarEvent): number {
  return event.end ? Date.parse(event.end) : Date.parse(event.start) + HOUR;
}

/**
 * Sorts by start and gives every cluster of timed events that overlap one
 * another the same number; all-day events and events alone get null.
 */
export function markOverlaps(events: CalendarEvent[]): CalendarEvent[] {
  events.sort((a, b) => Date.parse(a.start) - Date.parse(b.start));
  let group = 0;
  let cluster: CalendarEvent[] = [];
  let clusterEnd = -Infinity;
  const close = () => {
    if (cluster.length > 1) group += 1;
    for (const event of cluster) event.overlap = cluster.length > 1 ? group : null;
  };
  for (const event of events) {
    if (event.all_day) {
      event.overlap = null;
      continue;
    }
    const start = Date.parse(event.start);
    if (start >= clusterEnd) {
      close();
      cluster = [];
      clusterEnd = -Infinity;
    }
    cluster.push(event);
    clusterEnd = Math.max(clusterEnd, endOf(event));
  }
  close();
  return events;
}

const WEEKDAYS = ["воскресенье", "понедельник", "вторник", "среду", "четверг", "пятницу", "субботу"];

function amount(word: string | undefined): number {
  if (word === undefined || word === "") return 1;
  return Number(word);
}

/**
 * Reads a moment in Russian words ("через час", "сегодня вечером", "завтра
 * утром", "в понедельник", "через 20 минут", "завтра в 9:30", "в 15:00",
 * "сейчас") or an ISO 8601 date-time; null when the words are not understood.
 */
export function momentFromWords(words: string, now: number): Date | null {
  const text = words.trim().toLowerCase().replace(/ё/g, "е").replace(/\s+/g, " ");
  if (text === "") return null;
  if (/^\d{4}-\d{2}-\d{2}t/.test(text)) {
    const parsed = new Date(words.trim());
    return Number.isNaN(parsed.getTime()) ? null : parsed;
  }
  if (text === "сейчас") return new Date(now);
  if (text === "через полчаса") return new Date(now + 30 * MINUTE);
  const after = /^через (\d+ )?(минуту|минуты|минут|час|часа|часов|день|дня|дней)$/.exec(text);
  if (after) {
    const count = amount(after[1]?.trim());
    const unit = after[2].startsWith("мин") ? MINUTE : after[2].startsWith("ч") ? HOUR : 24 * HOUR;
    return new Date(now + count * unit);
  }
  if (text === "сегодня вечером") {
    const evening = at(localDay(now), 19);
    return evening.getTime() > now ? evening : at(localDay(now, 1), 19);
  }
  if (text === "завтра утром") return at(localDay(now, 1), 9);
  const clock = /^(сегодня |завтра )?в (\d{1,2})[:.](\d{2})$/.exec(text);
  if (clock) {
    const hour = Number(clock[2]);
    const minute = Number(clock[3]);
    if (hour > 23 || minute > 59) return null;
    if (clock[1] === "завтра ") return at(localDay(now, 1), hour, minute);
    const moment = at(localDay(now), hour, minute);
    if (clock[1] === "сегодня " || moment.getTime() > now) return moment;
    return at(localDay(now, 1), hour, minute);
  }
  const weekday = /^в(о)? (\S+)$/.exec(text);
  if (weekday) {
    const index = WEEKDAYS.indexOf(weekday[2]);
    if (index === -1) return null;
    const ahead = (index - new Date(now).getDay() + 7) % 7 || 7;
    return at(localDay(now, ahead), 9);
  }
  return null;
}
