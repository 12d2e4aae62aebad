import type { ChatSession } from "../../core/api/types.ts";
import { formatListDate } from "../../core/format/index.ts";
import { translate } from "../../core/i18n/language.ts";
import { Icon } from "../../core/ui/Icon.tsx";

export interface SessionListProps {
  sessions: ChatSession[];
  openId: string | null;
  newLabel: string;
  onNew(): void;
  onOpen(id: string): void;
  onDelete(id: string): void;
}

export function SessionList({ sessions, openId, newLabel, onNew, onOpen, onDelete }: SessionListProps) {
  return (
    <aside className="chat-sessions" aria-label={translate(newLabel)}>
      <button type="button" className="btn btn-secondary btn-sm chat-new" onClick={onNew}>
        <Icon name="plus" size={14} />
        {translate(newLabel)}
      </button>
      <ul className="session-list">
        {sessions.map((session) => (
          <li key={session.id} className={`session-row${session.id === openId ? " open" : ""}`}>
            <button type="button" className="session-open" aria-current={session.id === openId ? "true" : undefined} onClick={() => onOpen(session.id)}>
              <span className="session-title">{session.title}</span>
              <span className="session-date">{formatListDate(session.updated_at)}</span>
            </button>
            <button
              type="button"
              className="icon-button session-delete"
              title={translate("Удалить")}
              aria-label={`${translate("Удалить")}: ${session.title}`}
              onClick={() => onDelete(session.id)}
            >
              <Icon name="trash" size={14} />
            </button>
          </li>
        ))}
      </ul>
    </aside>
  );
}
