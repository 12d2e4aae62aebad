// The card's editor: title, details, the exact due time or due words.
import { useId } from "react";
import { translate } from "../../core/i18n/language.ts";
import type { EditFields } from "./board.ts";
import { focusWhenShown } from "../../core/ui/focus.ts";

export interface CardEditorProps {
  fields: EditFields;
  busy: boolean;
  onChange(fields: EditFields): void;
  onSave(): void;
  onCancel(): void;
}

export function CardEditor({ fields, busy, onChange, onSave, onCancel }: CardEditorProps) {
  const dueId = useId();
  const hasDue = fields.exactDue !== "" || fields.dueWords !== "";
  return (
    <form
      className="task-editor"
      onSubmit={(event) => {
        event.preventDefault();
        if (fields.title.trim() !== "" && !busy) onSave();
      }}
      onKeyDown={(event) => {
        if (event.key === "Escape") onCancel();
      }}
    >
      <input
        className="input"
        value={fields.title}
        placeholder={translate("Что сделать")}
        aria-label={translate("Что сделать")}
        ref={focusWhenShown}
        onChange={(event) => onChange({ ...fields, title: event.target.value })}
      />
      <textarea
        className="input"
        rows={2}
        value={fields.details}
        placeholder={translate("Пояснение, если нужно")}
        aria-label={translate("Пояснение, если нужно")}
        onChange={(event) => onChange({ ...fields, details: event.target.value })}
      />
      <div className="task-editor-due">
        <label className="field-label" htmlFor={dueId}>
          {translate("Срок")}
        </label>
        <input
          id={dueId}
          className="input"
          type="datetime-local"
          value={fields.exactDue}
          onChange={(event) => onChange({ ...fields, exactDue: event.target.value, dueWords: "" })}
        />
      </div>
      {fields.exactDue === "" && (
        <input
          className="input"
          value={fields.dueWords}
          placeholder={translate("или словами: «к педсовету»")}
          aria-label={translate("или словами: «к педсовету»")}
          onChange={(event) => onChange({ ...fields, dueWords: event.target.value })}
        />
      )}
      <div className="task-editor-actions">
        {hasDue && (
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => onChange({ ...fields, exactDue: "", dueWords: "" })}>
            {translate("Убрать срок")}
          </button>
        )}
        <span className="task-actions-gap" />
        <button type="button" className="btn btn-ghost btn-sm" onClick={onCancel}>
          {translate("Отмена")}
        </button>
        <button type="submit" className="btn btn-primary btn-sm" disabled={fields.title.trim() === "" || busy}>
          {translate("Сохранить")}
        </button>
      </div>
    </form>
  );
}
