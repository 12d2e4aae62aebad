// The chat view fetches its own data (shared by /chat and /search): the place's sessions, the open conversation, the model choice
// and sending with the answer streamed in. It does the requests; the parts it
// draws take plain props.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { useBusy } from "../../core/actions/busy.ts";
import { apiRequest } from "../../core/api/client.ts";
import { messageOf } from "../../core/api/errors.ts";
import { apiStream, apiStreamForm } from "../../core/api/stream.ts";
import type { ChatDraft, ChatMessage, ChatSession, ChatSessionWithMessages, ModelInfo } from "../../core/api/types.ts";
import { translate } from "../../core/i18n/language.ts";
import { Alert } from "../../core/ui/Alert.tsx";
import { EmptyState } from "../../core/ui/EmptyState.tsx";
import {
  addFiles,
  applyStreamEvent,
  CLOUD_WARNING,
  EMPTY_CONTENT,
  modelGroups,
  offeredModels,
  pendingPair,
  sessionProvider,
  withDictation,
} from "./chatLogic.ts";
import { Composer } from "./Composer.tsx";
import { MessageItem } from "./MessageItem.tsx";
import { ModelSelect } from "./ModelSelect.tsx";
import type { ChatPlace } from "./places.ts";
import { SessionList } from "./SessionList.tsx";
import "./chat.css";

const currentTime = () => Date.now();

/** The place's sessions, or null when they could not be listed (not reported). */
async function fetchSessions(mode: string): Promise<ChatSession[] | null> {
  try {
    const list = await apiRequest<ChatSession[]>(`/api/chat/sessions?mode=${encodeURIComponent(mode)}`);
    return Array.isArray(list) ? list : null;
  } catch {
    return null;
  }
}

function sessionOnly({ id, title, updated_at, model }: ChatSession): ChatSession {
  return { id, title, updated_at, model };
}

export function ChatView({ place }: { place: ChatPlace }) {
  const { mode, compact } = place;
  const navigate = useNavigate();
  const [sessions, setSessions] = useState<ChatSession[]>([]);
  const [models, setModels] = useState<ModelInfo[]>([]);
  const [modelsError, setModelsError] = useState<string | null>(null);
  const [open, setOpen] = useState<ChatSession | null>(null);
  const [messages, setMessages] = useState<ChatMessage[]>([]);
  const [text, setText] = useState("");
  const [files, setFiles] = useState<File[]>([]);
  // One message on its way at a time.
  const { busy: sending, run: runSend, running: sendRunning } = useBusy();
  const [error, setError] = useState<string | null>(null);
  const inputRef = useRef<HTMLTextAreaElement | null>(null);
  const logRef = useRef<HTMLDivElement | null>(null);
  /** Ends the answer being streamed when the view goes away. */
  const leaving = useRef<AbortController | null>(null);
  useEffect(() => {
    const controller = new AbortController();
    leaving.current = controller;
    return () => controller.abort();
  }, []);
  // One new session per press (and one for the compact view's own start).
  const { run: creatingSession } = useBusy();

  const loadSessions = useCallback(async () => {
    const list = await fetchSessions(mode);
    if (list) setSessions(list);
  }, [mode]);

  useEffect(() => {
    let alive = true;
    void fetchSessions(mode).then((list) => {
      if (alive && list) setSessions(list);
    });
    return () => {
      alive = false;
    };
  }, [mode]);

  useEffect(() => {
    let alive = true;
    apiRequest<ModelInfo[]>("/api/models").then(
      (list) => {
        if (alive && Array.isArray(list)) setModels(list);
      },
      (failure: unknown) => {
        if (alive) setModelsError(messageOf(failure));
      },
    );
    return () => {
      alive = false;
    };
  }, []);

  // Bumped to move the focus into the input once the view has drawn.
  const [focusRequest, setFocusRequest] = useState(0);
  const focusInput = () => setFocusRequest((count) => count + 1);
  useLayoutEffect(() => {
    if (focusRequest > 0) inputRef.current?.focus();
  }, [focusRequest]);

  const createSession = useCallback(
    () =>
      creatingSession(async () => {
        try {
          const created = await apiRequest<ChatSession>("/api/chat/sessions", { method: "POST", body: JSON.stringify({ mode }) });
          void loadSessions();
          setOpen(sessionOnly(created));
          setMessages([]);
          setError(null);
          focusInput();
        } catch {
          // Not reported: the view stays as it was.
        }
      }),
    [mode, loadSessions, creatingSession],
  );

  useEffect(() => {
    if (!compact || open) return;
    void createSession();
  }, [compact, open, createSession]);

  const openSession = async (id: string) => {
    try {
      const session = await apiRequest<ChatSessionWithMessages>(`/api/chat/sessions/${encodeURIComponent(id)}`);
      setOpen(sessionOnly(session));
      setMessages(Array.isArray(session.messages) ? session.messages : []);
      setError(null);
    } catch {
      // Not reported.
    }
  };

  const deleteSession = async (id: string) => {
    try {
      await apiRequest(`/api/chat/sessions/${encodeURIComponent(id)}`, { method: "DELETE" });
      if (open?.id === id) {
        setOpen(null);
        setMessages([]);
      }
      void loadSessions();
    } catch {
      // Not reported.
    }
  };

  const offered = useMemo(() => offeredModels(models, mode), [models, mode]);
  const groups = useMemo(() => modelGroups(offered), [offered]);

  const changeModel = async (model: string) => {
    if (!open) return;
    setError(null);
    try {
      const updated = sessionOnly(
        await apiRequest<ChatSession>(`/api/chat/sessions/${encodeURIComponent(open.id)}`, { method: "PATCH", body: JSON.stringify({ model }) }),
      );
      setOpen(updated);
      setSessions((list) => list.map((session) => (session.id === updated.id ? updated : session)));
    } catch (failure) {
      setError(messageOf(failure));
    }
  };

  const send = async (given?: string) => {
    const session = open;
    const raw = given ?? text;
    if (!session || (raw.trim() === "" && files.length === 0)) return;
    await runSend(async () => {
      const content = raw.trim() || EMPTY_CONTENT;
      const attached = files;
      setText("");
      setFiles([]);
      setError(null);
      const [question, pending] = pendingPair(currentTime(), content, attached);
      setMessages((list) => [...list, question, pending]);
      let answer = pending;
      let answerBegan = false;
      const showAnswer = () => setMessages((list) => list.map((message) => (message.id === pending.id ? answer : message)));
      const signal = leaving.current?.signal;
      const onEvent = (event: unknown) => {
        answerBegan = true;
        const applied = applyStreamEvent(answer, event);
        answer = applied.answer;
        showAnswer();
        if (applied.error !== null) setError(applied.error);
      };
      const path = `/api/chat/sessions/${encodeURIComponent(session.id)}/messages`;
      try {
        if (attached.length) {
          const form = new FormData();
          form.append("content", content);
          for (const file of attached) form.append("files", file, file.name);
          await apiStreamForm(path, form, onEvent, { signal });
        } else {
          await apiStream(path, { content }, onEvent, { signal });
        }
      } catch (failure) {
        if (signal?.aborted) return;
        setError(messageOf(failure));
        if (!answerBegan) {
          // Nothing came back: the message goes back into the input, with its
          // files, ahead of anything dictated meanwhile, to be sent again.
          setMessages((list) => list.filter((message) => message.id !== question.id && message.id !== pending.id));
          setText((current) => (current.trim() === "" ? raw : withDictation(raw, current)));
          setFiles((current) => addFiles(attached, current).files);
        }
      } finally {
        if (!signal?.aborted) {
          answer = { ...answer, streaming: false, status: undefined };
          showAnswer();
          void loadSessions();
          focusInput();
        }
      }
    });
  };

  useLayoutEffect(() => {
    const log = logRef.current;
    if (log) log.scrollTop = log.scrollHeight;
  }, [messages]);

  const openDraft = (draft: ChatDraft) => {
    navigate("/mail/new", { state: { draft: { to: draft.to, subject: draft.subject, body: draft.body } } });
  };

  const onAddFiles = (batch: File[]) => {
    const result = addFiles(files, batch);
    setFiles(result.files);
    if (result.error) setError(result.error);
  };

  const cloud = open !== null && sessionProvider(open.model, offered) !== "local";
  const modelName = open?.model ?? "";

  return (
    <div className={`chat-view${compact ? " compact" : ""}`}>
      {!compact && <h1 className="visually-hidden">{translate(place.pageTitle)}</h1>}
      {!compact && (
        <SessionList
          sessions={sessions}
          openId={open?.id ?? null}
          newLabel={place.newLabel}
          onNew={() => void createSession()}
          onOpen={(id) => void openSession(id)}
          onDelete={(id) => void deleteSession(id)}
        />
      )}
      <section className="chat-main">
        {!open ? (
          <div className="chat-empty">
            <EmptyState
              icon={place.emptyIcon}
              title={place.emptyTitle}
              text={place.emptyText}
              action={
                <button type="button" className="btn btn-primary" onClick={() => void createSession()}>
                  {translate(place.newLabel)}
                </button>
              }
            />
          </div>
        ) : (
          <>
            {!compact && (
              <header className="chat-header">
                <h2 className="chat-title">{open.title}</h2>
                <ModelSelect value={open.model} groups={groups} disabled={sending} onChange={(model) => void changeModel(model)} />
              </header>
            )}
            <div className="chat-log" ref={logRef}>
              <div className="chat-column">
                {cloud && <Alert kind="warning">{CLOUD_WARNING}</Alert>}
                {modelsError && <Alert kind="warning">{`Не удалось получить список моделей: ${modelsError}`}</Alert>}
                {messages.length === 0 && compact && <EmptyState icon={place.emptyIcon} title={place.emptyTitle} text={place.emptyText} />}
                {messages.length === 0 && place.suggestions.length > 0 && (
                  <div className="suggestions">
                    <p className="suggestions-lead">{translate("Спроси голосом дела — ассистент сам заглянет в календарь, задачи и переписку:")}</p>
                    <div className="suggestions-list">
                      {place.suggestions.map((suggestion) => (
                        <button key={suggestion} type="button" className="btn btn-secondary btn-sm" disabled={sending} onClick={() => void send(suggestion)}>
                          {translate(suggestion)}
                        </button>
                      ))}
                    </div>
                  </div>
                )}
                {messages.map((message) => (
                  <MessageItem key={message.id} message={message} modelName={modelName} onOpenDraft={openDraft} />
                ))}
                {error && <Alert kind="error">{translate(error)}</Alert>}
              </div>
            </div>
            <Composer
              text={text}
              files={files}
              sending={sending}
              placeholder={place.placeholder}
              inputRef={inputRef}
              onText={setText}
              onAddFiles={onAddFiles}
              onRemoveFile={(index) => setFiles((list) => list.filter((_, at) => at !== index))}
              onSend={() => void send()}
              onDictated={(recognised) => {
                // While a message is on its way the dictated text waits in the input.
                if (sendRunning()) {
                  setText((current) => withDictation(current, recognised));
                  return;
                }
                const combined = withDictation(text, recognised);
                setText("");
                void send(combined);
              }}
            />
          </>
        )}
      </section>
    </div>
  );
}
