// Under a card: reminder presets, dismissing the current reminder, own words.
import { translate } from "../../core/i18n/language.ts";
import { Icon } from "../../core/ui/Icon.tsx";
import { REMINDER_PRESETS } from "./board.ts";
import { focusWhenShown } from "../../core/ui/focus.ts";

export interface ReminderPickerProps {
  text: string;
  busy: boolean;
  hasReminder: boolean;
  onText(text: string): void;
  onPick(when: string): void;
  onDismiss(): void;
  onClose(): void;
}

export function ReminderPicker({ text, busy, hasReminder, onText, onPick, onDismiss, onClose }: ReminderPickerProps) {
  return (
    <div className="task-picker" role="group" aria-label={translate("Напомнить")}>
      <div className="task-picker-presets">
        {REMINDER_PRESETS.map((phrase) => (
          <button key={phrase} type="button" className="btn btn-secondary btn-sm" disabled={busy} onClick={() => onPick(phrase)}>
            {translate(phrase)}
          </button>
        ))}
        {hasReminder && (
          <button type="button" className="btn btn-ghost btn-sm" disabled={busy} onClick={onDismiss}>
            {translate("Снять напоминание")}
          </button>
        )}
      </div>
      <div className="task-picker-own">
        <input
          className="input"
          value={text}
          placeholder={translate("или своими словами")}
          aria-label={translate("или своими словами")}
          ref={focusWhenShown}
          onChange={(event) => onText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              if (!busy) onPick(text);
            } else if (event.key === "Escape") {
              event.preventDefault();
              onClose();
            }
          }}
        />
        <button type="button" className="icon-button" title={translate("Отмена")} aria-label={translate("Отмена")} onClick={onClose}>
          <Icon name="close" size={14} />
        </button>
      </div>
    </div>
  );
}
