import type { FormEvent } from "react";
import { translate as t } from "../../core/i18n/language.ts";
import type { SaveState } from "./AboutCard.tsx";
import { BusyText, SettingsCard } from "./SettingsCard.tsx";

export function SharedMailboxesCard({ text, onChange, save }: { text: string; onChange: (text: string) => void; save: SaveState }) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    save.onSave();
  };
  return (
    <SettingsCard title={t("Общие ящики с обращениями")} description={t("Адреса, с которых пересылают обращения")} onSubmit={submit}>
      <input
        className="input"
        type="text"
        aria-label={t("Общие ящики с обращениями")}
        value={text}
        placeholder="info@school.ru, priem@school.ru"
        spellCheck={false}
        onChange={(event) => onChange(event.target.value)}
      />
      <div className="card-actions">
        <button type="submit" className="btn btn-primary" disabled={save.disabled}>
          <BusyText busy={save.saving} idle={t("Сохранить")} />
        </button>
        <span className="settings-hint">{t("После смены адресов запусти «Разбор обращений» в задачах")}</span>
      </div>
    </SettingsCard>
  );
}
