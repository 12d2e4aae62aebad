// The question dialog itself. It is drawn only when a question is asked, so it
// loads apart from the first script (see confirm.tsx).
import { useLayoutEffect, useRef, type KeyboardEvent } from "react";
import { translate } from "../i18n/language.ts";
import type { Answer, Question } from "./confirm.tsx";
import { Icon } from "./Icon.tsx";

export function QuestionDialog({ question, onAnswer }: { question: Question; onAnswer: (answer: Answer) => void }) {
  const dialogRef = useRef<HTMLDivElement>(null);
  const confirmRef = useRef<HTMLButtonElement>(null);
  const previousFocus = useRef<Element | null>(null);

  useLayoutEffect(() => {
    previousFocus.current = document.activeElement;
    confirmRef.current?.focus();
    return () => {
      const element = previousFocus.current;
      if (element instanceof HTMLElement && element.isConnected) element.focus();
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onAnswer("no");
      return;
    }
    if (event.key !== "Tab") return;
    const buttons = Array.from(dialogRef.current?.querySelectorAll<HTMLButtonElement>("button") ?? []);
    if (buttons.length === 0) return;
    event.preventDefault();
    const index = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const step = event.shiftKey ? -1 : 1;
    const next = index === -1 ? 0 : (index + step + buttons.length) % buttons.length;
    buttons[next].focus();
  };

  const titleId = "question-dialog-title";
  return (
    <div className="dialog-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onAnswer("no")} onKeyDown={onKeyDown}>
      <div ref={dialogRef} className="dialog" tabIndex={-1} role="alertdialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 id={titleId} className="dialog-title">
          {question.title}
        </h2>
        {question.text !== undefined && question.text !== null && <div className="dialog-text">{question.text}</div>}
        <div className="dialog-actions">
          <button type="button" className="btn btn-secondary" onClick={() => onAnswer("no")}>
            {question.cancelLabel ?? translate("Отмена")}
          </button>
          {question.altLabel && (
            <button type="button" className="btn btn-secondary" onClick={() => onAnswer("alt")}>
              {question.altLabel}
            </button>
          )}
          <button ref={confirmRef} type="button" className={question.danger ? "btn btn-danger" : "btn btn-primary"} onClick={() => onAnswer("yes")}>
            {question.danger && <Icon name="alert" />}
            {question.confirmLabel ?? translate("Продолжить")}
          </button>
        </div>
      </div>
    </div>
  );
}
