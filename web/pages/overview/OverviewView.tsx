// The overview as drawn from one dashboard summary; it fetches nothing.
import { AppLink } from "../../core/ui/links.tsx";
import type { Dashboard, DashboardEvent } from "../../core/api/types.ts";
import { formatListDate, formatDateWith } from "../../core/format/index.ts";
import { countWithNoun, dateLocale, translate } from "../../core/i18n/language.ts";
import { Alert } from "../../core/ui/Alert.tsx";
import { Icon } from "../../core/ui/Icon.tsx";
import { EventLinesSkeleton, OverviewNumbersSkeleton } from "../../core/ui/Skeleton.tsx";
import { DEFAULT_MAIL_DAYS, eventKey, isRunningNow, relevantEvents } from "./overview.ts";

export interface OverviewViewProps {
  summary: Dashboard | null;
  error: string | null;
  now: number;
}

function shown(value: number | undefined | null): string {
  return typeof value === "number" ? value.toLocaleString(dateLocale()) : "—";
}

function Counter({ value, label, note, to }: { value: string; label: string; note: string; to: string }) {
  return (
    <AppLink className="dash-tile" to={to}>
      <span className="dash-num num">{value}</span>
      <span className="dash-label">{label}</span>
      <span className="dash-note">{note}</span>
    </AppLink>
  );
}

function EventRow({ event, now, secondary }: { event: DashboardEvent; now: number; secondary: boolean }) {
  const running = isRunningNow(event, now);
  const classes = ["dash-event", running ? "now" : "", secondary ? "secondary" : ""].filter(Boolean).join(" ");
  return (
    <li className={classes}>
      <span className="dash-event-time num">
        {event.all_day ? translate("весь день") : formatDateWith(new Date(event.start), dateLocale(), { hour: "2-digit", minute: "2-digit" })}
      </span>
      <span className="dash-event-text">
        <span className="dash-event-title">{event.summary}</span>
        {running && <span className="badge">{translate("сейчас")}</span>}
        {event.location && <span className="dash-event-place">{` · ${event.location}`}</span>}
        {Boolean(event.overlap) && <span className="badge badge-danger">{translate("наложение")}</span>}
      </span>
    </li>
  );
}

function Plan({ summary, now }: { summary: Dashboard; now: number }) {
  const kept = relevantEvents(Array.isArray(summary.events) ? summary.events : [], now);
  const main = kept.filter((event) => !event.optional);
  const secondary = kept.filter((event) => event.optional);
  return (
    <>
      {summary.calendar_error ? (
        <p className="dash-subdued">{summary.calendar_error}</p>
      ) : (
        main.length === 0 && <p className="dash-empty">{translate("Встреч на сегодня больше нет.")}</p>
      )}
      {main.length > 0 && (
        <ul className="dash-events">
          {main.map((event) => (
            <EventRow key={eventKey(event)} event={event} now={now} secondary={false} />
          ))}
        </ul>
      )}
      {secondary.length > 0 && (
        <>
          <h3 className="dash-secondary-head">{`${translate("Второй план")} · ${secondary.length}`}</h3>
          <ul className="dash-events">
            {secondary.map((event) => (
              <EventRow key={eventKey(event)} event={event} now={now} secondary />
            ))}
          </ul>
        </>
      )}
    </>
  );
}

function Urgent({ summary }: { summary: Dashboard }) {
  const urgent = Array.isArray(summary.urgent) ? summary.urgent : [];
  if (urgent.length === 0) return <p className="dash-empty">{translate("Срочного нет.")}</p>;
  return (
    <>
      <ul className="dash-tasks">
        {urgent.map((task) => {
          const due = task.due_at ? formatListDate(task.due_at) : task.due_text;
          return (
            <li key={task.id}>
              <AppLink className={task.overdue ? "dash-task overdue" : "dash-task"} to="/board">
                <Icon name={task.overdue ? "alert" : "tasks"} size={15} />
                <span className="dash-task-title">{task.title}</span>
                {due && <span className={task.overdue ? "badge badge-danger" : "badge"}>{due}</span>}
              </AppLink>
            </li>
          );
        })}
      </ul>
      <p className="dash-footer">{`${translate("Всего в работе:")} ${countWithNoun(urgent.length, "задача", "задачи", "задач")}`}</p>
    </>
  );
}

export function OverviewView({ summary, error, now }: OverviewViewProps) {
  const loading = summary === null && error === null;
  const urgent = summary && Array.isArray(summary.urgent) ? summary.urgent : [];
  const dueReminders = summary && Array.isArray(summary.reminders_due) ? summary.reminders_due : [];
  return (
    <div className="work-body dash">
      {error !== null && <Alert kind="error">{error}</Alert>}
      {dueReminders.length > 0 && (
        <Alert kind="warning">
          {`${translate("Напоминания сработали:")} ${dueReminders.map((reminder) => reminder.title).join(" · ")} — `}
          <AppLink to="/board">{translate("открыть задачки")}</AppLink>
        </Alert>
      )}
      {/* While loading, the banner's place is held, so that the counters and the
          sections do not move down when the summary names due reminders. */}
      {loading && (
        <div className="alert dash-banner-place" aria-hidden="true">
          <span className="dash-banner-line" />
        </div>
      )}
      {loading && <OverviewNumbersSkeleton count={3} />}
      {summary && (
        <div className="dash-tiles">
          <Counter
            value={shown(summary.mail?.unanswered)}
            label={translate("без ответа")}
            note={`${translate("за")} ${summary.mail?.days ?? DEFAULT_MAIL_DAYS} ${translate("дней, мне лично")}`}
            to="/mail"
          />
          <Counter value={shown(summary.mail?.unread)} label={translate("непрочитанных")} note={translate("в личной переписке")} to="/mail" />
          <Counter
            value={shown(urgent.length)}
            label={translate("срочных задач")}
            note={`${translate("просрочено")}: ${urgent.filter((task) => task.overdue).length}`}
            to="/board"
          />
        </div>
      )}
      {(summary || loading) && (
        // The placeholders are replaced, not moved: the sections are drawn anew
        // when the summary arrives, however long the plan turns out to be.
        <div className="dash-sections" key={summary ? "summary" : "placeholders"}>
          <section className="card dash-section" aria-labelledby="dash-plan-head">
            <div className="dash-section-head">
              <h2 id="dash-plan-head">{translate("План на день")}</h2>
              <AppLink to="/calendar">{translate("календарь")}</AppLink>
            </div>
            {summary ? <Plan summary={summary} now={now} /> : <EventLinesSkeleton count={3} />}
          </section>
          <section className="card dash-section" aria-labelledby="dash-urgent-head">
            <div className="dash-section-head">
              <h2 id="dash-urgent-head">{translate("Срочные задачи")}</h2>
              <AppLink to="/board">{translate("доска")}</AppLink>
            </div>
            {summary ? <Urgent summary={summary} /> : <EventLinesSkeleton count={2} />}
          </section>
        </div>
      )}
    </div>
  );
}
