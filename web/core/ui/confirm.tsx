import { createContext, useCallback, useContext, useRef, useState, type ReactNode } from "react";
import { loadOnce, useLoadedAfterDraw } from "../onDemand.ts";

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

type Dialog = typeof import("./QuestionDialog.tsx").QuestionDialog;

// The dialog's code is not in the first script: it loads once the provider is
// drawn, long before anybody can ask, and again when a question finds it missing.
const loadDialog = loadOnce((): Promise<Dialog> => import("./QuestionDialog.tsx").then((module) => module.QuestionDialog));

export function DialogProvider({ children }: { children: ReactNode }) {
  const [pending, setPending] = useState<Pending | null>(null);
  const { loaded: Dialog, require: requireDialog } = useLoadedAfterDraw(loadDialog);
  const pendingRef = useRef<Pending | null>(null);
  const answer = useCallback((value: Answer) => {
    const current = pendingRef.current;
    pendingRef.current = null;
    setPending(null);
    current?.resolve(value);
  }, []);
  const ask = useCallback<Ask>(
    (question) =>
      new Promise<Answer>((resolve) => {
        // One question at a time: a question left open is answered "no".
        pendingRef.current?.resolve("no");
        const asked = { question, resolve };
        pendingRef.current = asked;
        setPending(asked);
        // Without the dialog's code (the connection went before it arrived) nothing
        // can be confirmed, so the question is answered "no" rather than left hanging.
        requireDialog().catch(() => pendingRef.current === asked && answer("no"));
      }),
    [answer, requireDialog],
  );
  return (
    <DialogContext.Provider value={ask}>
      {children}
      {pending && Dialog && <Dialog question={pending.question} onAnswer={answer} />}
    </DialogContext.Provider>
  );
}
