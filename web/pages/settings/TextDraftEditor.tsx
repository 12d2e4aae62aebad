// A card's long text opened for editing: the text area and its save and cancel
// buttons, with room for a card's own extra action.
import { useState, type ReactNode } from "react";
import { translate as t } from "../../core/i18n/language.ts";
import { focusWhenShown } from "../../core/ui/focus.ts";

/** The text being edited (null while the card only shows it) and its save, which closes the editor once saved. */
export function useTextDraft(onSave: (text: string) => Promise<unknown>) {
  const [draft, setDraft] = useState<string | null>(null);
  const save = async () => {
    if (draft === null) return;
    await onSave(draft);
    setDraft(null);
  };
  return { draft, setDraft, save };
}

export interface TextDraftEditorProps {
  label: string;
  draft: string;
  disabled: boolean;
  onChange: (text: string) => void;
  onSave: () => void;
  onCancel: () => void;
  /** A further button beside save and cancel. */
  extra?: ReactNode;
}

export function TextDraftEditor({ label, draft, disabled, onChange, onSave, onCancel, extra }: TextDraftEditorProps) {
  return (
    <>
      <textarea
        className="input settings-code"
        aria-label={label}
        spellCheck={false}
        ref={focusWhenShown}
        value={draft}
        onChange={(event) => onChange(event.target.value)}
      />
      <div className="card-actions">
        <button type="button" className="btn btn-primary" disabled={disabled} onClick={onSave}>
          {t("Сохранить")}
        </button>
        <button type="button" className="btn btn-secondary" disabled={disabled} onClick={onCancel}>
          {t("Отмена")}
        </button>
        {extra}
      </div>
    </>
  );
}
