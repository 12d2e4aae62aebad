import type { FormEvent } from "react";
import { translate as t } from "../../core/i18n/language.ts";
import { BusyText, SettingsCard } from "./SettingsCard.tsx";

export interface SaveState {
  /** Any action of the page is running: every save button waits. */
  disabled: boolean;
  /** This card's save is the one running. */
  saving: boolean;
  onSave: () => void;
}

export function AboutCard({ value, onChange, save }: { value: string; onChange: (value: string) => void; save: SaveState }) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    save.onSave();
  };
  return (
    <SettingsCard title={t("О себе")} description={t("Должность и зона ответственности")} onSubmit={submit}>
      <textarea
        className="input"
        rows={4}
        aria-label={t("О себе")}
        value={value}
        placeholder={t(
          "Заместитель директора школы. Отвечаю за приём и перевод учеников, работу кафедр и расписание. Не занимаюсь маркетингом и закупками — эти вопросы переадресую.",
        )}
        onChange={(event) => onChange(event.target.value)}
      />
      <div className="card-actions">
        <button type="submit" className="btn btn-primary" disabled={save.disabled}>
          <BusyText busy={save.saving} idle={t("Сохранить")} />
        </button>
      </div>
    </SettingsCard>
  );
}
