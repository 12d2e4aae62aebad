import { useState, type FormEvent } from "react";
import { useBusy } from "../../../core/actions/busy.ts";
import { messageOf } from "../../../core/api/errors.ts";
import type { ContactSuggestion } from "../../../core/api/types.ts";
import { useUnsentWriting } from "../../../core/frame/unsentWriting.ts";
import { translate } from "../../../core/i18n/language.ts";
import { Alert } from "../../../core/ui/Alert.tsx";
import { Icon } from "../../../core/ui/Icon.tsx";
import { MailEditor } from "../editor/MailEditor.tsx";
import type { WritingLetter } from "../letter.ts";
import { RecipientField } from "../recipients/RecipientField.tsx";
import { RecipientGroups } from "../recipients/RecipientGroups.tsx";
import { forwardLetter } from "../writingApi.ts";
import "./forward.css";

export interface ForwardPanelProps {
  letter: Pick<WritingLetter, "id" | "attachment_meta">;
  onClose: () => void;
  suggest?: (query: string) => Promise<ContactSuggestion[]>;
}

/** The panel above a letter that forwards it, with a note and, optionally, its attachments. */
export function ForwardPanel({ letter, onClose, suggest }: ForwardPanelProps) {
  const [recipients, setRecipients] = useState<string[]>([]);
  const [note, setNote] = useState("");
  const [noteHtml, setNoteHtml] = useState<string | null>(null);
  const [withAttachments, setWithAttachments] = useState(true);
  const { busy: sending, run } = useBusy();
  const [error, setError] = useState<string | null>(null);
  const [sentTo, setSentTo] = useState<string[] | null>(null);
  const [warning, setWarning] = useState<string | null>(null);
  useUnsentWriting(sentTo === null && (recipients.length > 0 || note.trim() !== ""));
  const attachments = letter.attachment_meta?.length ?? 0;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (recipients.length === 0) return;
    await run(async () => {
      setError(null);
      try {
        const answer = await forwardLetter(letter.id, { to: recipients, note, noteHtml, withAttachments });
        setWarning(answer.sent_warning);
        setSentTo(recipients);
      } catch (failure) {
        setError(messageOf(failure));
      }
    });
  };

  if (sentTo) {
    return (
      <section className="forward-panel" aria-label={translate("Переслать письмо")}>
        <Alert kind="success">{translate("Письмо переслано:")}</Alert>
        <RecipientGroups to={sentTo} />
        {warning && <Alert kind="warning">{translate(warning)}</Alert>}
        <div>
          <button type="button" className="btn btn-ghost btn-sm" onClick={onClose}>
            {translate("Закрыть")}
          </button>
        </div>
      </section>
    );
  }

  return (
    <form className="forward-panel" aria-label={translate("Переслать письмо")} onSubmit={(event) => void submit(event)} noValidate>
      <div className="forward-head">
        <Icon name="send" />
        <span className="forward-title">{translate("Переслать письмо")}</span>
        <button type="button" className="icon-button" title={translate("Закрыть")} aria-label={translate("Закрыть")} onClick={onClose}>
          <Icon name="close" />
        </button>
      </div>
      <RecipientField label={translate("Кому")} recipients={recipients} onChange={setRecipients} autoFocus suggest={suggest} />
      <MailEditor
        text=""
        resetKey={0}
        onChange={(text, html) => {
          setNote(text);
          setNoteHtml(html === "" ? null : html);
        }}
        placeholder={translate("Приписка — если нужно сказать что-то от себя")}
        disabled={sending}
        className="short"
      />
      <div className="forward-foot">
        {attachments > 0 && (
          <label className="forward-attachments">
            <input type="checkbox" checked={withAttachments} onChange={(event) => setWithAttachments(event.target.checked)} />
            {translate("С вложениями")}
            {" · "}
            {attachments}
          </label>
        )}
        <button type="submit" className="btn btn-primary" disabled={sending || recipients.length === 0}>
          <Icon name={sending ? "loader" : "send"} className={sending ? "spin" : undefined} />
          {translate("Переслать")}
        </button>
      </div>
      {error && <Alert kind="error">{error}</Alert>}
    </form>
  );
}
