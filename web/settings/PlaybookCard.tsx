// The drafting playbook: its outline, its editor, and the way back to the one
// that ships with the service.
import { useState } from "react";
import { apiRequest } from "../core/api/client.ts";
import { countWithNoun, translate as t } from "../core/i18n/language.ts";
import { useConfirm } from "../core/ui/confirm.tsx";
import { playbookSections, playbookSize } from "./playbook.ts";
import { SettingsCard } from "./SettingsCard.tsx";

export interface PlaybookCardProps {
  text: string;
  /** The settings are being saved. */
  disabled: boolean;
  onSave: (text: string) => Promise<unknown>;
}

export function PlaybookCard({ text, disabled, onSave }: PlaybookCardProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const confirm = useConfirm();

  const save = async () => {
    if (draft === null) return;
    await onSave(draft);
    setDraft(null);
  };

  const restore = async () => {
    const answer = await confirm({
      title: t("Вернуть методичку из поставки?"),
      text: t("Ваши правки будут потеряны."),
      confirmLabel: t("Вернуть"),
      danger: true,
    });
    if (answer !== "yes") return;
    try {
      const shipped = await apiRequest<{ text?: unknown }>("/api/settings/instructions/default");
      if (typeof shipped?.text === "string") setDraft(shipped.text);
    } catch {
      // The shipped playbook is optional help; the editor keeps what it has.
    }
  };

  const sections = playbookSections(text);
  const size = playbookSize(text);
  const edit =
    draft === null ? (
      <button type="button" className="btn btn-secondary btn-sm" onClick={() => setDraft(text)}>
        {t("Редактировать")}
      </button>
    ) : undefined;

  return (
    <SettingsCard
      className="playbook-card"
      title={t("Методичка для черновиков")}
      description={t("Регистры тона, структура письма, конфиденциальность, юридические правила")}
      aside={edit}
    >
      {draft !== null ? (
        <>
          <textarea
            className="input settings-code"
            aria-label={t("Методичка для черновиков")}
            spellCheck={false}
            autoFocus
            value={draft}
            onChange={(event) => setDraft(event.target.value)}
          />
          <div className="card-actions">
            <button type="button" className="btn btn-primary" disabled={disabled} onClick={() => void save()}>
              {t("Сохранить")}
            </button>
            <button type="button" className="btn btn-secondary" disabled={disabled} onClick={() => setDraft(null)}>
              {t("Отмена")}
            </button>
            <button type="button" className="btn btn-danger-ghost push-right" disabled={disabled} onClick={() => void restore()}>
              {t("Вернуть исходную")}
            </button>
          </div>
        </>
      ) : text === "" ? (
        <p className="settings-muted">{t("Методичка не задана.")}</p>
      ) : (
        <>
          {sections.length > 0 && (
            <ol className="playbook-sections">
              {sections.map((title, index) => (
                <li key={index}>{title}</li>
              ))}
            </ol>
          )}
          <p className="settings-muted playbook-size">
            {countWithNoun(sections.length, "раздел", "раздела", "разделов")} · {countWithNoun(size.lines, "строка", "строки", "строк")} ·{" "}
            {countWithNoun(size.characters, "символ", "символа", "символов")}
          </p>
        </>
      )}
    </SettingsCard>
  );
}
