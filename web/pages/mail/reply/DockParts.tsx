// Drawing pieces of the reply dock; they take plain props.
import { translate } from "../../../core/i18n/language.ts";
import type { DraftTriage, ProofreadAnswer } from "../../../core/api/types.ts";
import { Alert } from "../../../core/ui/Alert.tsx";
import { Icon, type IconName } from "../../../core/ui/Icon.tsx";
import { RecipientGroups } from "../recipients/RecipientGroups.tsx";
import { triageRows, triageTone } from "./dockLogic.ts";

export interface SentBlock {
  to: string[];
  cc: string[];
  learning: boolean;
}

export function SentNotice({ sent, warning }: { sent: SentBlock; warning: string | null }) {
  return (
    <div className="dock-sent">
      <Alert kind="success">{translate("Письмо отправлено")}</Alert>
      <RecipientGroups to={sent.to} cc={sent.cc} />
      {sent.learning && <p className="dock-note">{"Из правки выводится правило — появится в настройках."}</p>}
      {warning && <Alert kind="warning">{translate(warning)}</Alert>}
    </div>
  );
}

export interface StartButton {
  label: string;
  icon: IconName;
  hint?: string;
  main: boolean;
  onClick: () => void;
}

export function StartBar({ buttons }: { buttons: StartButton[] }) {
  return (
    <div className="dock-start">
      {buttons.map((button) => (
        <button
          key={button.label}
          type="button"
          className={button.main ? "btn btn-primary" : "btn btn-secondary"}
          onClick={button.onClick}
          aria-keyshortcuts={button.hint}
        >
          <Icon name={button.icon} />
          {button.label}
          {button.hint && <kbd className="dock-key">{button.hint}</kbd>}
        </button>
      ))}
    </div>
  );
}

export function TriageCard({ triage }: { triage: DraftTriage }) {
  const action = triage.action?.trim() ?? "";
  const category = triage.category?.trim() ?? "";
  const warning = triage.warning?.trim() ?? "";
  return (
    <div className="dock-triage">
      {(action || category) && (
        <div className="dock-triage-head">
          {action && <span className={`dock-badge tone-${triageTone(action)}`}>{action}</span>}
          {category && <span className="dock-badge tone-plain">{category}</span>}
        </div>
      )}
      {warning && (
        <div className="dock-triage-warning">
          <Icon name="alert" size={14} />
          <span>{warning}</span>
        </div>
      )}
      {triageRows(triage).length > 0 && (
        <dl className="dock-triage-rows">
          {triageRows(triage).map(([label, value]) => (
            <div key={label} className="dock-triage-row">
              <dt>{translate(label)}</dt>
              <dd>{value}</dd>
            </div>
          ))}
        </dl>
      )}
    </div>
  );
}

export function ProofreadBlock({ answer, onApply }: { answer: ProofreadAnswer; onApply: () => void }) {
  const issues = Array.isArray(answer.issues) ? answer.issues : [];
  if (answer.parsed && issues.length === 0) {
    return <Alert kind="success">{translate("Ошибок не найдено — можно отправлять")}</Alert>;
  }
  return (
    <div className="dock-proofread">
      <div className="dock-proofread-head">{`Проверка: найдено ${issues.length}`}</div>
      <ul className="dock-proofread-list">
        {issues.map((issue, index) => (
          <li key={index}>
            <span className="dock-badge tone-plain">{issue.kind}</span> <s>{issue.quote}</s>
            {" → "}
            <b>{issue.fix}</b>
            {issue.comment ? ` · ${issue.comment}` : null}
          </li>
        ))}
      </ul>
      <div>
        <button type="button" className="btn btn-secondary btn-sm" onClick={onApply}>
          <Icon name="check" />
          {translate("Применить исправления")}
        </button>
      </div>
    </div>
  );
}
