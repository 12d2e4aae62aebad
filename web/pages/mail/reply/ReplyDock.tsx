import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useBusyAction } from "../../../core/actions/busy.ts";
import { messageOf } from "../../../core/api/errors.ts";
import type { DraftAnswer, ProofreadAnswer, ReplySentAnswer } from "../../../core/api/types.ts";
import { useUnsentWriting } from "../../../core/frame/unsentWriting.ts";
import { translate } from "../../../core/i18n/language.ts";
import { Alert } from "../../../core/ui/Alert.tsx";
import { useConfirm } from "../../../core/ui/confirm.tsx";
import { Icon } from "../../../core/ui/Icon.tsx";
import { MailEditor } from "../editor/MailEditor.tsx";
import { AttachmentPicker } from "../files/AttachmentPicker.tsx";
import { fileLimits } from "../files/limits.ts";
import type { WritingLetter } from "../letter.ts";
import { RecipientGroups } from "../recipients/RecipientGroups.tsx";
import { requestDraft, requestProofread, sendReply, type ReplyFields } from "../writingApi.ts";
import { draftInfoLine, modeForKey, replyAllPossible, replyRecipients, triageShown, type DockBusy, type DockMode } from "./dockLogic.ts";
import { ProofreadBlock, SentNotice, StartBar, TriageCard, type SentBlock, type StartButton } from "./DockParts.tsx";
import { REPLY_DOCK_OPEN_ATTRIBUTE } from "../../../core/names.ts";
import "./reply.css";

export type DockLetter = Pick<WritingLetter, "id" | "from_addr" | "reply_all" | "is_case_source">;

/** The calls the dock makes; tests may hand in their own. */
export interface DockCalls {
  draft: (letterId: string, instruction: string | null, useCases: boolean) => Promise<DraftAnswer>;
  proofread: (body: string) => Promise<ProofreadAnswer>;
  send: (letterId: string, fields: ReplyFields) => Promise<ReplySentAnswer>;
}

const BACKEND_CALLS: DockCalls = { draft: requestDraft, proofread: requestProofread, send: sendReply };

/**
 * The reply dock at the foot of an inbound letter. Closing it keeps the reply:
 * "Reply myself" (or R) opens it again with the text, files and draft as they
 * were; asking for a draft replaces the text, as the user asked.
 */
export function ReplyDock({ letter, calls = BACKEND_CALLS }: { letter: DockLetter; calls?: DockCalls }) {
  const ask = useConfirm();
  const caseSource = letter.is_case_source === true;
  const [mode, setMode] = useState<DockMode>("closed");
  const [lastMode, setLastMode] = useState<DockMode>("manual");
  const [text, setText] = useState("");
  const [html, setHtml] = useState<string | null>(null);
  const [resetKey, setResetKey] = useState(0);
  const [generated, setGenerated] = useState<string | null>(null);
  const [instruction, setInstruction] = useState("");
  const [draftInfo, setDraftInfo] = useState<DraftAnswer | null>(null);
  const [proofreading, setProofreading] = useState<ProofreadAnswer | null>(null);
  const { busy, hold, running } = useBusyAction<DockBusy>();
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState<SentBlock | null>(null);
  const [sentWarning, setSentWarning] = useState<string | null>(null);
  const [remember, setRemember] = useState(true);
  const [files, setFiles] = useState<File[]>([]);
  const [replyAll, setReplyAll] = useState(() => replyAllPossible(letter));
  // A reply kept in a closed dock is as unsent as one in an open dock.
  useUnsentWriting(text.trim() !== "" || files.length > 0 || instruction.trim() !== "");
  const [focusRequest, setFocusRequest] = useState<{ target: "editor" | "instruction"; serial: number } | null>(null);
  const editorRef = useRef<HTMLDivElement | null>(null);
  const instructionRef = useRef<HTMLInputElement>(null);
  const setEditor = useCallback((element: HTMLDivElement | null) => {
    editorRef.current = element;
  }, []);

  const open = mode !== "closed";
  const canReplyAll = replyAllPossible(letter);
  const recipients = replyRecipients(letter, canReplyAll && replyAll);
  const limits = fileLimits(files);
  const draftBusy = busy === "draft";

  /** Shows `name` while `call` runs; its failure becomes the dock's error and `undefined`. */
  const attempt = async <T,>(show: (name: DockBusy) => void, name: DockBusy, call: () => Promise<T>): Promise<T | undefined> => {
    show(name);
    setError(null);
    try {
      return await call();
    } catch (failure) {
      setError(messageOf(failure));
      return undefined;
    }
  };
  /** One action of the dock at a time; `undefined` while another runs. */
  const run = <T,>(name: DockBusy, call: () => Promise<T>) => hold((show) => attempt(show, name, call));

  const askDraft = async (instructionText: string | null, useCases: boolean) => {
    const answer = await run("draft", () => calls.draft(letter.id, instructionText, useCases));
    if (!answer) return;
    const draft = typeof answer.draft === "string" ? answer.draft : "";
    setText(draft);
    setGenerated(draft);
    setDraftInfo(answer);
    setHtml(null);
    setResetKey((key) => key + 1);
    setProofreading(null);
    setFiles([]);
  };

  const openIn = (next: DockMode) => {
    if (running()) return;
    setProofreading(null);
    setSent(null);
    if (next === "manual" && !open && text.trim() !== "") {
      // A reply kept from before: it opens again as it was left.
      setMode(lastMode);
      setFocusRequest({ target: "editor", serial: Date.now() });
      return;
    }
    setMode(next);
    setLastMode(next);
    if (next === "manual") {
      setGenerated(null);
      setDraftInfo(null);
      setText("");
      setHtml(null);
      setResetKey((key) => key + 1);
      setFocusRequest({ target: "editor", serial: Date.now() });
    } else if (next === "ai") {
      void askDraft(null, false);
    } else if (next === "ai_case") {
      void askDraft(null, true);
    } else if (next === "ai_instruction") {
      setFocusRequest({ target: "instruction", serial: Date.now() });
    }
  };

  const close = () => setMode("closed");

  // The focus moves before the next key arrives, so that nothing typed right after a press goes astray.
  useLayoutEffect(() => {
    if (!focusRequest) return;
    if (focusRequest.target === "editor") editorRef.current?.focus();
    else instructionRef.current?.focus();
  }, [focusRequest]);

  // The frame keeps a page with an open dock when the connection comes back.
  useEffect(() => {
    if (!open) return;
    document.documentElement.setAttribute(REPLY_DOCK_OPEN_ATTRIBUTE, "");
    return () => document.documentElement.removeAttribute(REPLY_DOCK_OPEN_ATTRIBUTE);
  }, [open]);

  const openRef = useRef(openIn);
  useLayoutEffect(() => {
    openRef.current = openIn;
  });
  // In place before the next key: the keys mean something else once the dock is open.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      if (open) {
        if (event.key === "Escape" && !running()) {
          event.preventDefault();
          setMode("closed");
        }
        return;
      }
      const next = modeForKey(event, caseSource);
      if (!next) return;
      event.preventDefault();
      openRef.current(next);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open, caseSource, running]);

  const proofread = async () => {
    if (text.trim() === "") return;
    const answer = await run("proofread", () => calls.proofread(text));
    if (answer) setProofreading(answer);
  };

  const applyFixes = () => {
    if (!proofreading) return;
    setText(typeof proofreading.corrected === "string" ? proofreading.corrected : text);
    setHtml(null);
    setResetKey((key) => key + 1);
    setProofreading(null);
  };

  const canSend = !busy && text.trim() !== "" && !limits.broken;

  const send = async () => {
    if (!canSend) return;
    const shownRecipients = recipients;
    // The dock is held from the question on; it shows "send" only once the letter goes.
    const result = await hold(async (show) => {
      const answer = await ask({
        title: translate("Отправить письмо?"),
        text: (
          <div className="dock-question">
            <RecipientGroups to={recipients.to} cc={recipients.cc} />
            <p>{`Действие необратимо — письмо уйдёт сразу.${files.length > 0 ? ` Файлов: ${files.length}.` : ""}`}</p>
          </div>
        ),
        confirmLabel: translate("Отправить"),
      });
      if (answer !== "yes") return undefined;
      return attempt(show, "send", () =>
        calls.send(letter.id, {
          body: text,
          bodyHtml: html,
          replyAll: canReplyAll && replyAll ? shownRecipients : null,
          generated,
          remember,
          files,
        }),
      );
    });
    if (!result) return;
    setSentWarning(result.sent_warning);
    setSent({ to: shownRecipients.to, cc: shownRecipients.cc, learning: result.learning });
    setProofreading(null);
    setMode("closed");
    // The reply is gone: a new one starts empty.
    setText("");
    setHtml(null);
    setGenerated(null);
    setDraftInfo(null);
    setFiles([]);
    setInstruction("");
    setResetKey((key) => key + 1);
  };

  const startButtons: StartButton[] = [
    { label: translate("Просто ответить"), icon: "send", hint: "R", main: false, onClick: () => openIn("manual") },
    ...(caseSource
      ? [{ label: translate("Ответ по обращению"), icon: "inbox", hint: "O", main: true, onClick: () => openIn("ai_case") } satisfies StartButton]
      : []),
    { label: translate("Ответ ИИ"), icon: "spark", hint: "A", main: !caseSource, onClick: () => openIn("ai") },
    { label: translate("По инструкции"), icon: "settings", main: false, onClick: () => openIn("ai_instruction") },
  ];

  const triage = mode !== "manual" ? draftInfo?.triage : null;
  return (
    <section className={open ? "reply-dock open" : "reply-dock"}>
      {!open && (
        <>
          {sent && <SentNotice sent={sent} warning={sentWarning} />}
          {error && <Alert kind="error">{error}</Alert>}
          <StartBar buttons={startButtons} />
        </>
      )}
      <div className="dock-body" hidden={!open}>
        <div className="dock-recipients">
          <RecipientGroups to={recipients.to} cc={recipients.cc} />
          {canReplyAll && (
            <div className="segmented dock-reply-all" role="radiogroup" aria-label={translate("Кому отвечать")}>
              {[
                [true, "Ответить всем"],
                [false, "Ответить одному"],
              ].map(([value, label]) => (
                <button
                  key={String(value)}
                  type="button"
                  role="radio"
                  aria-checked={replyAll === value}
                  className={replyAll === value ? "segmented-item active" : "segmented-item"}
                  disabled={busy === "send"}
                  onClick={() => setReplyAll(value as boolean)}
                >
                  {translate(label as string)}
                </button>
              ))}
            </div>
          )}
        </div>
        <div className="dock-head">
          <span className="dock-info">{draftBusy && mode !== "manual" ? "Модель пишет ответ…" : draftInfoLine(mode, draftInfo)}</span>
          <button type="button" className="icon-button" title={translate("Свернуть (Esc)")} aria-label={translate("Свернуть (Esc)")} onClick={close}>
            <Icon name="back" />
          </button>
        </div>
        {mode === "ai_instruction" && (
          <form
            className="dock-instruction"
            onSubmit={(event) => {
              event.preventDefault();
              if (instruction.trim() !== "") void askDraft(instruction, caseSource);
            }}
          >
            <input
              ref={instructionRef}
              className="input"
              type="text"
              aria-label={translate("Что ответить: согласиться и назначить среду, вежливо отказать…")}
              placeholder={translate("Что ответить: согласиться и назначить среду, вежливо отказать…")}
              value={instruction}
              disabled={busy !== null}
              onChange={(event) => setInstruction(event.target.value)}
            />
            <button type="submit" className="btn btn-primary" disabled={busy !== null || instruction.trim() === ""}>
              <Icon name={draftBusy ? "loader" : "spark"} className={draftBusy ? "spin" : undefined} />
              {draftInfo ? translate("Заново") : "Сформулировать"}
            </button>
          </form>
        )}
        {error && <Alert kind="error">{error}</Alert>}
        {triageShown(triage) && <TriageCard triage={triage} />}
        <MailEditor
          text={text}
          resetKey={resetKey}
          onChange={(plain, markup) => {
            setText(plain);
            setHtml(markup === "" ? null : markup);
            setProofreading(null);
          }}
          placeholder={draftBusy ? "Модель пишет ответ…" : "Текст ответа"}
          disabled={draftBusy || busy === "send"}
          editorRef={setEditor}
        />
        {proofreading && <ProofreadBlock answer={proofreading} onApply={applyFixes} />}
        <AttachmentPicker files={files} onChange={setFiles} disabled={busy === "send"} />
        <div className="dock-bar">
          {(mode === "ai" || mode === "ai_case") && (
            <button type="button" className="btn btn-secondary" disabled={busy !== null} onClick={() => void askDraft(null, mode === "ai_case")}>
              <Icon name="refresh" />
              {translate("Заново")}
            </button>
          )}
          <button type="button" className="btn btn-secondary" disabled={busy !== null || text.trim() === ""} onClick={() => void proofread()}>
            <Icon name={busy === "proofread" ? "loader" : "check"} className={busy === "proofread" ? "spin" : undefined} />
            {translate("Верификация")}
          </button>
          <span className="dock-bar-gap" />
          {generated !== null && (
            <label className="dock-remember" title={translate("Из разницы с черновиком выводится правило для будущих ответов")}>
              <input type="checkbox" checked={remember} disabled={busy !== null} onChange={(event) => setRemember(event.target.checked)} />
              {translate("Учесть в дальнейшем")}
            </label>
          )}
          <button type="button" className="btn btn-primary" disabled={!canSend} onClick={() => void send()}>
            <Icon name={busy === "send" ? "loader" : "send"} className={busy === "send" ? "spin" : undefined} />
            {translate("Отправить")}
          </button>
        </div>
      </div>
    </section>
  );
}
