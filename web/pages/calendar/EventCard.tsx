// One meeting in the day view: times, title, organiser, place and attendees,
// the private note, and the actions. It draws from props and reports actions.
import { useState } from "react";
import type { CalendarEvent } from "../../core/api/types.ts";
import { translate } from "../../core/i18n/language.ts";
import { Alert } from "../../core/ui/Alert.tsx";
import { Icon } from "../../core/ui/Icon.tsx";
import { clockRu } from "./layout.ts";
import { focusWhenShown } from "../../core/ui/focus.ts";

export type EventPref = { optional: boolean } | { note: string };

export interface EventCardProps {
  event: CalendarEvent;
  saving: boolean;
  /** Resolves with the failure's message, or null once the change is saved. */
  onPref(event: CalendarEvent, change: EventPref): Promise<string | null>;
  onDelete(event: CalendarEvent): void;
}

const STATUS_WORDS: Record<string, string> = {
  ACCEPTED: "идёт",
  DECLINED: "отказался",
  TENTATIVE: "под вопросом",
  "NEEDS-ACTION": "не ответил",
};

function statusWord(status: string | null): string | null {
  const word = status ? STATUS_WORDS[status.toUpperCase()] : undefined;
  return word ? translate(word) : null;
}

const CHIP_NAMES = 3;

interface NoteEditorProps {
  note: string;
  saving: boolean;
  error: string | null;
  onSave(text: string): void;
  onClose(): void;
}

function NoteEditor({ note, saving, error, onSave, onClose }: NoteEditorProps) {
  const [text, setText] = useState(note);
  return (
    <div className="cal-note-editor">
      <textarea
        className="input"
        rows={2}
        value={text}
        ref={focusWhenShown}
        placeholder={translate("Что помнить об этой встрече")}
        aria-label={translate("Что помнить об этой встрече")}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Escape") {
            event.preventDefault();
            onClose();
          } else if (event.key === "Enter" && (event.metaKey || event.ctrlKey)) {
            event.preventDefault();
            if (!saving) onSave(text);
          }
        }}
      />
      {error && <Alert kind="error">{error}</Alert>}
      <div className="cal-note-actions">
        <button type="button" className="btn btn-primary btn-sm" disabled={saving} onClick={() => onSave(text)}>
          {translate("Сохранить")}
        </button>
        <button type="button" className="btn btn-ghost btn-sm" onClick={onClose}>
          {translate("Отмена")}
        </button>
      </div>
    </div>
  );
}

export function EventCard({ event, saving, onPref, onDelete }: EventCardProps) {
  const [expanded, setExpanded] = useState(false);
  const [editing, setEditing] = useState(false);
  const [noteError, setNoteError] = useState<string | null>(null);
  const openEditor = () => {
    setNoteError(null);
    setEditing(true);
  };
  // The editor closes only once the note is saved; a failure keeps it open with the text and the message.
  const saveNote = async (text: string) => {
    setNoteError(null);
    const failure = await onPref(event, { note: text });
    if (failure === null) setEditing(false);
    else setNoteError(failure);
  };
  const named = event.attendees.map((attendee) => attendee.name).filter((name): name is string => Boolean(name));
  const more = named.length - CHIP_NAMES;
  return (
    <article className={event.optional ? "cal-event optional" : "cal-event"} aria-label={event.summary}>
      <div className="cal-event-time num">
        {event.all_day ? (
          <span className="cal-all-day">{translate("весь день")}</span>
        ) : (
          <>
            <span className="cal-start">{clockRu(event.start)}</span>
            {event.end && <span className="cal-end">{clockRu(event.end)}</span>}
          </>
        )}
      </div>
      <div className="cal-event-body">
        <h3 className="cal-event-title">{event.summary}</h3>
        {event.organizer && (
          <div className="cal-organizer">
            <span className="cal-subdued">{translate("Инициатор:")}</span> {event.organizer}
          </div>
        )}
        {(event.location || named.length > 0) && (
          <div className="cal-chips">
            {event.location && (
              <span className="cal-chip">
                <Icon name="place" size={13} />
                {event.location}
              </span>
            )}
            {!expanded && named.length > 0 && (
              <span className="cal-chip">
                <Icon name="user" size={13} />
                {named.slice(0, CHIP_NAMES).join(", ")}
                {more > 0 && (
                  <button type="button" className="link-button" aria-expanded={false} onClick={() => setExpanded(true)}>
                    {`ещё ${more}`}
                  </button>
                )}
              </span>
            )}
          </div>
        )}
        {expanded && (
          <div className="cal-attendees">
            <div className="cal-attendees-head">
              {`${translate("Участники")} · ${event.attendees.length}`}
              <button type="button" className="link-button" aria-expanded onClick={() => setExpanded(false)}>
                {translate("свернуть")}
              </button>
            </div>
            <ul className="cal-attendee-list">
              {event.attendees.map((attendee, index) => {
                const word = statusWord(attendee.status);
                return <li key={index}>{`${attendee.name || "—"}${word ? ` · ${word}` : ""}`}</li>;
              })}
            </ul>
          </div>
        )}
        {event.note && !editing && (
          <button type="button" className="cal-note" title={translate("Изменить заметку")} onClick={openEditor}>
            {event.note}
          </button>
        )}
        {editing && (
          <NoteEditor
            key={event.note ?? ""}
            note={event.note ?? ""}
            saving={saving}
            error={noteError}
            onClose={() => setEditing(false)}
            onSave={(text) => void saveNote(text)}
          />
        )}
        <div className="cal-actions">
          {!event.note && !editing && (
            <button type="button" className="btn btn-ghost btn-sm" disabled={saving} onClick={openEditor}>
              <Icon name="plus" size={14} />
              {translate("Заметка")}
            </button>
          )}
          <button type="button" className="btn btn-ghost btn-sm" disabled={saving} onClick={() => void onPref(event, { optional: !event.optional })}>
            {translate(event.optional ? "В план" : "Во вспомогательные")}
          </button>
          {event.href && (
            <button
              type="button"
              className="btn btn-danger-ghost btn-sm"
              title={translate("Удалить встречу из календаря")}
              disabled={saving}
              onClick={() => onDelete(event)}
            >
              <Icon name="trash" size={14} />
              {translate("Удалить")}
            </button>
          )}
        </div>
      </div>
    </article>
  );
}
