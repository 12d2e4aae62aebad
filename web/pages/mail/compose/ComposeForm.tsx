import { useState, type FormEvent } from "react";
import { useBusy } from "../../../core/actions/busy.ts";
import { messageOf } from "../../../core/api/errors.ts";
import type { ContactSuggestion } from "../../../core/api/types.ts";
import { useNavigate } from "react-router";
import { useUnsentWriting } from "../../../core/frame/unsentWriting.ts";
import { translate } from "../../../core/i18n/language.ts";
import { Alert } from "../../../core/ui/Alert.tsx";
import { useConfirm } from "../../../core/ui/confirm.tsx";
import { Icon } from "../../../core/ui/Icon.tsx";
import { MailEditor } from "../editor/MailEditor.tsx";
import { AttachmentPicker } from "../files/AttachmentPicker.tsx";
import { fileLimits } from "../files/limits.ts";
import { RecipientField } from "../recipients/RecipientField.tsx";
import { RecipientGroups } from "../recipients/RecipientGroups.tsx";
import { sendNewLetter } from "../writingApi.ts";
import { composeReady, composeStart, type HandedDraft } from "./draft.ts";
import "./compose.css";

interface SentRecord {
  to: string[];
  cc: string[];
  subject: string;
  files: number;
  warning: string | null;
}

export interface ComposeFormProps {
  draft?: HandedDraft | null;
  /** Where suggestions come from (tests); the backend's contacts by default. */
  suggest?: (query: string) => Promise<ContactSuggestion[]>;
}

const BUTTON_TEXT = { send: "Отправить", sending: "Отправляю…" };

/** The new-letter form on /mail/new, with its sent view. */
export function ComposeForm({ draft, suggest }: ComposeFormProps) {
  const navigate = useNavigate();
  const ask = useConfirm();
  const [start] = useState(() => composeStart(draft));
  const [recipients, setRecipients] = useState<string[]>(start.recipients);
  const [copies, setCopies] = useState<string[]>([]);
  const [copyShown, setCopyShown] = useState(false);
  const [subject, setSubject] = useState(start.subject);
  const [body, setBody] = useState(start.body);
  const [bodyHtml, setBodyHtml] = useState<string | null>(null);
  const [resetKey, setResetKey] = useState(0);
  const [files, setFiles] = useState<File[]>([]);
  const { busy: sending, hold } = useBusy();
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState<SentRecord | null>(null);
  useUnsentWriting(sent === null && (recipients.length > 0 || copies.length > 0 || subject.trim() !== "" || body.trim() !== "" || files.length > 0));

  const limits = fileLimits(files);
  const ready = composeReady({ recipients, subject, body, filesBroken: limits.broken });

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (!ready) return;
    // The form is held from the question on; it shows "sending" only once the letter goes.
    await hold(async (showSending) => {
      const answer = await ask({
        title: translate("Отправить письмо?"),
        text: (
          <div className="compose-question">
            <div className="compose-question-subject">«{subject.trim()}»</div>
            <RecipientGroups to={recipients} cc={copies} />
            {files.length > 0 && (
              <div>
                {translate("Вложений")}: {files.length}
              </div>
            )}
          </div>
        ),
        confirmLabel: translate("Отправить"),
      });
      if (answer !== "yes") return;
      setError(null);
      showSending();
      try {
        const result = await sendNewLetter({ to: recipients, cc: copies, subject, body, bodyHtml, files });
        setSent({ to: recipients, cc: copies, subject: subject.trim(), files: files.length, warning: result.sent_warning ?? null });
      } catch (failure) {
        setError(messageOf(failure));
      }
    });
  };

  const writeAnother = () => {
    setRecipients([]);
    setCopies([]);
    setCopyShown(false);
    setSubject("");
    setBody("");
    setBodyHtml(null);
    setFiles([]);
    setSent(null);
    setError(null);
    setResetKey((key) => key + 1);
  };

  if (sent) {
    return (
      <div className="compose-sent card">
        <span className="compose-sent-mark">
          <Icon name="check" size={22} />
        </span>
        <h1 className="compose-sent-title">{translate("Письмо отправлено")}</h1>
        <RecipientGroups to={sent.to} cc={sent.cc} />
        <dl className="compose-sent-facts">
          <dt>{translate("Тема")}</dt>
          <dd>{sent.subject}</dd>
          {sent.files > 0 && (
            <>
              <dt>{translate("Вложений")}</dt>
              <dd>{sent.files}</dd>
            </>
          )}
        </dl>
        <div className="compose-sent-actions">
          <button type="button" className="btn btn-primary" onClick={writeAnother}>
            <Icon name="plus" />
            {translate("Написать ещё")}
          </button>
          <button type="button" className="btn btn-ghost" onClick={() => navigate("/mail")}>
            {translate("К списку писем")}
          </button>
        </div>
        {sent.warning ? (
          <Alert kind="warning">{translate(sent.warning)}</Alert>
        ) : (
          <p className="compose-sent-note">{translate("Копия сохранена в «Отправленных».")}</p>
        )}
      </div>
    );
  }

  return (
    <form className="compose" onSubmit={(event) => void submit(event)} noValidate>
      <div className="compose-head">
        <h1 className="compose-title">{translate("Новое письмо")}</h1>
        <button type="button" className="btn btn-ghost btn-sm" onClick={() => navigate("/mail")}>
          <Icon name="back" />
          {translate("К списку")}
        </button>
      </div>
      {error && <Alert kind="error">{error}</Alert>}
      <RecipientField label={translate("Кому")} recipients={recipients} onChange={setRecipients} autoFocus suggest={suggest} />
      {copyShown ? (
        <RecipientField label={translate("Копия")} recipients={copies} onChange={setCopies} autoFocus suggest={suggest} />
      ) : (
        <div>
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => setCopyShown(true)}>
            <Icon name="plus" />
            {translate("Копия")}
          </button>
        </div>
      )}
      <div className="field">
        <label className="field-label" htmlFor="compose-subject">
          {translate("Тема")}
        </label>
        <input
          id="compose-subject"
          className="input"
          type="text"
          maxLength={300}
          placeholder={translate("О чём письмо")}
          value={subject}
          onChange={(event) => setSubject(event.target.value)}
        />
      </div>
      <MailEditor
        text={body}
        resetKey={resetKey}
        onChange={(text, html) => {
          setBody(text);
          setBodyHtml(html === "" ? null : html);
        }}
        placeholder={translate("Текст письма. Подпись добавится сама.")}
        disabled={sending}
        className="tall"
      />
      <AttachmentPicker files={files} onChange={setFiles} disabled={sending} />
      <div className="compose-foot">
        <button type="submit" className="btn btn-primary" disabled={!ready || sending}>
          <Icon name={sending ? "loader" : "send"} className={sending ? "spin" : undefined} />
          {sending ? BUTTON_TEXT.sending : BUTTON_TEXT.send}
        </button>
        {!ready && !limits.broken && <span className="compose-hint">{translate("Нужны адресат, тема и текст")}</span>}
      </div>
    </form>
  );
}
