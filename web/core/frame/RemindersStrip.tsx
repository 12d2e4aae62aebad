import { useNavigate } from "react-router";
import type { Reminder } from "../api/types.ts";
import { translate } from "../i18n/language.ts";
import { Icon } from "../ui/Icon.tsx";
import { SNOOZE_MINUTES } from "./dueReminders.ts";
import { reminderTimeText, remindersInDisplayOrder, REMINDERS_SHOWN } from "./reminders.ts";

export interface RemindersStripProps {
  reminders: Reminder[];
  onSnooze(id: string): void;
  onDismiss(id: string): void;
  limit?: number;
  now?: Date;
}

// The strip's own words have no English rendering: they read the same in both languages.
const HEAD = "Напоминания";
const MORE = "· ещё";

export function RemindersStrip({ reminders, onSnooze, onDismiss, limit = REMINDERS_SHOWN, now = new Date() }: RemindersStripProps) {
  const navigate = useNavigate();
  if (reminders.length === 0) return null;
  const ordered = remindersInDisplayOrder(reminders, now);
  const shown = ordered.slice(0, limit);
  const hidden = ordered.length - shown.length;
  return (
    <section className="reminders-strip" aria-label={HEAD}>
      <div className="reminders-head">
        <Icon name="bell" size={13} />
        <span>{HEAD}</span>
        {hidden > 0 && <span className="reminders-more">{`${MORE} ${hidden}`}</span>}
      </div>
      {shown.map((reminder) => {
        const due = new Date(reminder.remind_at).getTime() <= now.getTime();
        return (
          <div key={reminder.id} className={due ? "reminder-card due" : "reminder-card"}>
            <button type="button" className="reminder-open" title={translate("Открыть задачки")} onClick={() => navigate("/board")}>
              <span className="reminder-title">{reminder.title}</span>
              <span className="reminder-when">{reminderTimeText(reminder, now)}</span>
            </button>
            {due && (
              <button
                type="button"
                className="icon-button"
                title={`Отложить на ${SNOOZE_MINUTES} минут`}
                aria-label={`Отложить на ${SNOOZE_MINUTES} минут`}
                onClick={() => onSnooze(reminder.id)}
              >
                <Icon name="clock" size={14} />
              </button>
            )}
            <button
              type="button"
              className="icon-button"
              title={translate("Снять напоминание")}
              aria-label={translate("Снять напоминание")}
              onClick={() => onDismiss(reminder.id)}
            >
              <Icon name="check" size={14} />
            </button>
          </div>
        );
      })}
    </section>
  );
}
