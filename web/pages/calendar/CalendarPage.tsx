// The calendar: a day plan or a week of meetings, with per-occurrence notes,
// the optional mark and deletion. Loads whenever the range's first day or
// length changes; the previous answer stays while the next one loads. Only the
// newest load's answer is shown, so a reload after a deletion that answers
// after the user moved on never brings back the range left behind.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useNewestAnswer } from "../../core/actions/newest.ts";
import { AppLink } from "../../core/ui/links.tsx";
import { apiRequest } from "../../core/api/client.ts";
import { messageOf } from "../../core/api/errors.ts";
import type { CalendarEvent, CalendarEventsAnswer } from "../../core/api/types.ts";
import { dateLocale, translate } from "../../core/i18n/language.ts";
import { Alert } from "../../core/ui/Alert.tsx";
import { useConfirm } from "../../core/ui/confirm.tsx";
import { Icon } from "../../core/ui/Icon.tsx";
import { PageHeader } from "../../core/ui/PageHeader.tsx";
import "../work.css";
import "./calendar.css";
import { DayView, eventKey } from "./DayView.tsx";
import type { EventPref } from "./EventCard.tsx";
import { dayTitle, eventsOfDay, eventsPath, rangeOf, sameLocalDay, stepAnchor, weekTitle, type CalendarView } from "./layout.ts";
import { WeekView } from "./WeekView.tsx";
import { formatDateWith } from "../../core/format/index.ts";

/** A meeting without a calendar identifier cannot keep a note. */
const NO_UID = "У этой встречи нет идентификатора в календаре — заметку к ней сохранить нельзя";

function unavailable(): CalendarEventsAnswer {
  return { ok: false, error: translate("Календарь недоступен"), events: [] };
}

/** The answer as the page uses it; a failure reads as an unavailable calendar. */
async function loadEvents(path: string): Promise<CalendarEventsAnswer> {
  try {
    const answer = await apiRequest<unknown>(path);
    if (typeof answer !== "object" || answer === null) return unavailable();
    const fields = answer as Partial<CalendarEventsAnswer>;
    return {
      ok: fields.ok !== false,
      error: typeof fields.error === "string" ? fields.error : undefined,
      events: Array.isArray(fields.events) ? fields.events : [],
    };
  } catch {
    return unavailable();
  }
}

export default function CalendarPage() {
  const ask = useConfirm();
  const [view, setView] = useState<CalendarView>("day");
  const [anchor, setAnchor] = useState(() => new Date());
  const [answer, setAnswer] = useState<CalendarEventsAnswer | null>(null);
  const [answerPath, setAnswerPath] = useState<string | null>(null);
  const [savingKey, setSavingKey] = useState<string | null>(null);
  const [deleteError, setDeleteError] = useState<string | null>(null);
  const range = rangeOf(view, anchor);
  const path = eventsPath(range);
  const loading = answerPath !== path;
  const loads = useNewestAnswer();
  const pathRef = useRef(path);
  useLayoutEffect(() => {
    pathRef.current = path;
  });

  useEffect(() => {
    void loads
      .take(() => loadEvents(path))
      .then((fresh) => {
        if (!fresh) return;
        setAnswer(fresh.value);
        setAnswerPath(path);
      });
  }, [path, loads]);

  /** Loads the range shown now (not the one shown when the action began). */
  const reload = async () => {
    const shown = pathRef.current;
    const fresh = await loads.take(() => loadEvents(shown));
    if (!fresh) return;
    setAnswer(fresh.value);
    setAnswerPath(shown);
  };

  /** Saves a preference; the failure's message, or null once it is saved (or queued). */
  const setPref = async (event: CalendarEvent, change: EventPref): Promise<string | null> => {
    if (!event.uid) return translate(NO_UID);
    const key = eventKey(event);
    setSavingKey(key);
    try {
      await apiRequest("/api/calendar/prefs", { method: "POST", body: JSON.stringify({ uid: event.uid, start: event.start, ...change }) });
      setAnswer(
        (current) =>
          current && {
            ...current,
            events: current.events.map((item) => (item.uid === event.uid && item.start === event.start ? { ...item, ...change } : item)),
          },
      );
      return null;
    } catch (failure) {
      // A preference that did not stick leaves the meeting as it was.
      return messageOf(failure);
    } finally {
      setSavingKey(null);
    }
  };

  const remove = async (event: CalendarEvent) => {
    if (!event.href) return;
    const when = formatDateWith(new Date(event.start), dateLocale(), { day: "numeric", month: "long", hour: "2-digit", minute: "2-digit" });
    const text = `${event.summary} · ${when}`;
    const choice = await ask(
      event.recurring
        ? {
            title: translate("Удалить повторяющуюся встречу?"),
            text,
            confirmLabel: translate("Только этот раз"),
            altLabel: translate("Всю серию"),
            danger: true,
          }
        : { title: translate("Удалить встречу?"), text, confirmLabel: translate("Удалить"), danger: true },
    );
    if (choice === "no") return;
    setSavingKey(eventKey(event));
    try {
      await apiRequest("/api/calendar/events/delete", {
        method: "POST",
        body: JSON.stringify({ href: event.href, start: event.start, recurrence_id: event.recurrence_id ?? null, series: choice === "alt" }),
      });
      setDeleteError(null);
      await reload();
      // The meeting and its button are gone: the day's title holds the focus.
      document.querySelector<HTMLElement>(".cal-section-title")?.focus();
    } catch (failure) {
      setDeleteError(messageOf(failure));
    } finally {
      setSavingKey(null);
    }
  };

  const today = new Date();
  const events = answer?.events ?? [];
  const notice = deleteError ?? (answer && !answer.ok ? (answer.error ?? translate("Календарь недоступен")) : null);
  // A failed deletion belongs to the range it happened in: moving on clears it.
  const showRange = (change: () => void) => {
    setDeleteError(null);
    change();
  };
  const move = (direction: -1 | 1) => showRange(() => setAnchor((current) => stepAnchor(view, current, direction)));
  return (
    <div className="work-page">
      <PageHeader
        title={translate("Календарь")}
        subtitle={view === "day" && sameLocalDay(anchor, today) ? translate("сегодня") : undefined}
        actions={
          <div className="cal-controls">
            <div className="segmented" role="group" aria-label={translate("Календарь")}>
              {(["day", "week"] as const).map((option) => (
                <button
                  key={option}
                  type="button"
                  className={view === option ? "segmented-item active" : "segmented-item"}
                  aria-pressed={view === option}
                  onClick={() => showRange(() => setView(option))}
                >
                  {translate(option === "day" ? "День" : "Неделя")}
                </button>
              ))}
            </div>
            <button type="button" className="icon-button" title={translate("Назад")} aria-label={translate("Назад")} onClick={() => move(-1)}>
              <Icon name="back" size={16} />
            </button>
            <button type="button" className="btn btn-secondary btn-sm" onClick={() => showRange(() => setAnchor(new Date()))}>
              {translate("Сегодня")}
            </button>
            <button type="button" className="icon-button" title={translate("Вперёд")} aria-label={translate("Вперёд")} onClick={() => move(1)}>
              <Icon name="back" size={16} className="flip" />
            </button>
          </div>
        }
      />
      <div className={view === "week" ? "work-body wide" : "work-body"}>
        {notice !== null && (
          <Alert kind="error">
            {notice}
            {answer && !answer.ok && (
              <>
                {" · "}
                <AppLink to="/settings">{translate("настроить календарь")}</AppLink>
              </>
            )}
          </Alert>
        )}
        <h2 className="cal-section-title" aria-live="polite" tabIndex={-1}>
          {view === "day" ? (
            <>
              {dayTitle(range.first)} <span className="cal-subdued">{translate("· план на день")}</span>
            </>
          ) : (
            weekTitle(range.first)
          )}
        </h2>
        {view === "day" ? (
          <DayView events={eventsOfDay(events, range.first)} loading={loading} savingKey={savingKey} onPref={setPref} onDelete={remove} />
        ) : (
          <WeekView first={range.first} events={events} today={today} />
        )}
      </div>
    </div>
  );
}
