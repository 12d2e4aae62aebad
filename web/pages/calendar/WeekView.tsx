// Seven day columns from Monday; it reads only.
import type { CalendarEvent } from "../../core/api/types.ts";
import { dateLocale, translate } from "../../core/i18n/language.ts";
import { clockRu, eventsOfDay, sameLocalDay, weekColumn, weekDays } from "./layout.ts";
import { formatDateWith } from "../../core/format/index.ts";

function WeekEvent({ event }: { event: CalendarEvent }) {
  const extra = [event.location, event.attendees.length > 0 ? `${event.attendees.length} чел.` : null].filter(Boolean).join(" · ");
  return (
    <li className={event.optional ? "cal-week-event optional" : "cal-week-event"}>
      <div className="cal-week-time num">
        {event.all_day ? translate("весь день") : clockRu(event.start)}
        {Boolean(event.overlap) && (
          <span className="cal-overlap-dot" title={translate("Наложение")} aria-label={translate("Наложение")} role="img">
            ·
          </span>
        )}
      </div>
      <div className="cal-week-title">{event.summary}</div>
      {event.note && (
        <div className="cal-week-note" title={event.note}>
          {event.note}
        </div>
      )}
      {extra && <div className="cal-week-extra">{extra}</div>}
    </li>
  );
}

export function WeekView({ first, events, today }: { first: Date; events: CalendarEvent[]; today: Date }) {
  return (
    // On a phone the days are a strip that scrolls sideways: focusable, it scrolls by the arrow keys.
    <div className="cal-week" role="region" aria-label={translate("Неделя")} tabIndex={0}>
      {weekDays(first).map((day) => {
        const { main, optional } = weekColumn(eventsOfDay(events, day));
        const isToday = sameLocalDay(day, today);
        return (
          <section
            key={day.toISOString()}
            className={isToday ? "cal-week-day today" : "cal-week-day"}
            aria-label={formatDateWith(day, dateLocale(), { weekday: "long", day: "numeric", month: "long" })}
          >
            <h3 className="cal-week-head">
              <span className="caps">{formatDateWith(day, dateLocale(), { weekday: "short" }).toUpperCase()}</span>
              <span className="cal-week-number num">{day.getDate()}</span>
            </h3>
            <ul className="cal-week-list">
              {main.map(({ event, breakBefore }) => (
                <WeekRowItem key={`${event.uid ?? ""}${event.start}`} event={event} breakBefore={breakBefore} />
              ))}
            </ul>
            {optional.length > 0 && (
              <>
                <div className="cal-week-optional-head caps">{translate("вспомогательные")}</div>
                <ul className="cal-week-list">
                  {optional.map((event) => (
                    <WeekEvent key={`${event.uid ?? ""}${event.start}`} event={event} />
                  ))}
                </ul>
              </>
            )}
          </section>
        );
      })}
    </div>
  );
}

function WeekRowItem({ event, breakBefore }: { event: CalendarEvent; breakBefore: string | null }) {
  return (
    <>
      {breakBefore && <li className="cal-week-break">{breakBefore}</li>}
      <WeekEvent event={event} />
    </>
  );
}
