import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
} from "react";
import { translate } from "../i18n/language.ts";
import { Icon } from "./Icon.tsx";

export interface Question {
  title: string;
  text?: ReactNode;
  confirmLabel?: string;
  cancelLabel?: string;
  altLabel?: string;
  danger?: boolean;
}

export type Answer = "yes" | "no" | "alt";
export type Ask = (question: Question) => Promise<Answer>;

const DialogContext = createContext<Ask | null>(null);

const answerNo: Ask = () => Promise.resolve("no");

/** The function that asks one question in the app-wide dialog; outside the provider it answers "no". */
export function useConfirm(): Ask {
  return useContext(DialogContext) ?? answerNo;
}

interface Pending {
  question: Question;
  resolve: (answer: Answer) => void;
}

export function DialogProvider({ children }: { children: ReactNode }) {
  const [pending, setPending] = useState<Pending | null>(null);
  const pendingRef = useRef<Pending | null>(null);
  const ask = useCallback<Ask>(
    (question) =>
      new Promise<Answer>((resolve) => {
        // One question at a time: a question left open is answered "no".
        pendingRef.current?.resolve("no");
        pendingRef.current = { question, resolve };
        setPending(pendingRef.current);
      }),
    [],
  );
  const answer = useCallback((value: Answer) => {
    const current = pendingRef.current;
    pendingRef.current = null;
    setPending(null);
    current?.resolve(value);
  }, []);
  return (
    <DialogContext.Provider value={ask}>
      {children}
      {pending && <QuestionDialog question={pending.question} onAnswer={answer} />}
    </DialogContext.Provider>
  );
}

export function QuestionDialog({ question, onAnswer }: { question: Question; onAnswer: (answer: Answer) => void }) {
  const dialogRef = useRef<HTMLDivElement>(null);
  const confirmRef = useRef<HTMLButtonElement>(null);
  const previousFocus = useRef<Element | null>(null);

  useEffect(() => {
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
          <button
            ref={confirmRef}
            type="button"
            className={question.danger ? "btn btn-danger" : "btn btn-primary"}
            onClick={() => onAnswer("yes")}
          >
            {question.danger && <Icon name="alert" />}
            {question.confirmLabel ?? translate("Продолжить")}
          </button>
        </div>
      </div>
    </div>
  );
}
