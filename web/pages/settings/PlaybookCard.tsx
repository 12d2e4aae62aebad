// A card that fetches its own data, the drafting playbook: its outline, its editor, and the way back to the one
// that ships with the service.
import { apiRequest } from "../../core/api/client.ts";
import { countWithNoun, translate as t } from "../../core/i18n/language.ts";
import { useConfirm } from "../../core/ui/confirm.tsx";
import { playbookSections, playbookSize } from "./playbook.ts";
import { SettingsCard } from "./SettingsCard.tsx";
import { TextDraftEditor, useTextDraft } from "./TextDraftEditor.tsx";

export interface PlaybookCardProps {
  text: string;
  /** The settings are being saved. */
  disabled: boolean;
  onSave: (text: string) => Promise<unknown>;
}

export function PlaybookCard({ text, disabled, onSave }: PlaybookCardProps) {
  const { draft, setDraft, save } = useTextDraft(onSave);
  const confirm = useConfirm();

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
        <TextDraftEditor
          label={t("Методичка для черновиков")}
          draft={draft}
          disabled={disabled}
          onChange={setDraft}
          onSave={() => void save()}
          onCancel={() => setDraft(null)}
          extra={
            <button type="button" className="btn btn-danger-ghost push-right" disabled={disabled} onClick={() => void restore()}>
              {t("Вернуть исходную")}
            </button>
          }
        />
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
