// The reader of one letter (a new reader is built for each id): loads the
// letter and its thread, marks it read once, and hosts the blocks around the
// body: attachments, forward panel, summary, tasks, thread and the reply dock.
import { useCallback, useEffect, useRef, useState } from "react";
import { useBusy } from "../../../core/actions/busy.ts";
import { useNavigate } from "react-router";
import { apiRequest } from "../../../core/api/client.ts";
import { messageOf } from "../../../core/api/errors.ts";
import type { Letter, ThreadItem } from "../../../core/api/types.ts";
import { formatFullDate } from "../../../core/format/index.ts";
import { translate } from "../../../core/i18n/language.ts";
import { Alert } from "../../../core/ui/Alert.tsx";
import { Avatar } from "../../../core/ui/Avatar.tsx";
import { useConfirm } from "../../../core/ui/confirm.tsx";
import { Icon } from "../../../core/ui/Icon.tsx";
import { SkeletonBar } from "../../../core/ui/Skeleton.tsx";
import { AttachmentsPanel } from "../attachments/AttachmentsPanel.tsx";
import { deleteQuestion } from "../mailList.ts";
import { ForwardPanel } from "../forward/ForwardPanel.tsx";
import { ReplySlot } from "../slots.tsx";
import { useLetterCache, type LetterAndThread } from "./letterCache.ts";
import { isAnswered } from "./letterBody.ts";
import { LetterBody } from "./LetterBody.tsx";
import { LetterTasks } from "./LetterTasks.tsx";
import { SummaryStrip } from "./SummaryStrip.tsx";
import { ThreadPanel } from "./ThreadPanel.tsx";
import { MAIL_FLAGS_EVENT } from "../../../core/names.ts";

const SEEN = "\\Seen";

/** The flags after a mark: the answer's, or for a queued mark the letter's own with `\Seen` set or taken off. */
export function flagsAfterMark(flags: string[], seen: boolean, answer: unknown): string[] {
  if (answer && typeof answer === "object" && "queued" in answer && (answer as { queued: unknown }).queued === true) {
    const others = flags.filter((flag) => flag !== SEEN);
    return seen ? [...others, SEEN] : others;
  }
  const given = answer && typeof answer === "object" ? (answer as { flags?: unknown }).flags : undefined;
  return Array.isArray(given) ? given.filter((flag): flag is string => typeof flag === "string") : flags;
}

function announceFlags(): void {
  window.dispatchEvent(new Event(MAIL_FLAGS_EVENT));
}

function ReaderSkeleton() {
  return (
    <div className="reader-skeleton" aria-busy="true">
      <SkeletonBar width="65%" height={20} />
      <SkeletonBar width="40%" height={13} />
      <SkeletonBar width="100%" height={260} />
    </div>
  );
}

export function Reader({ id, onShown }: { id: string; onShown?: (id: string) => void }) {
  const navigate = useNavigate();
  const ask = useConfirm();
  const cache = useLetterCache();
  // A letter fetched while the last one was read is drawn in the first pass, with no placeholder.
  const [early] = useState(() => cache?.ready(id) ?? null);
  const [letter, setLetter] = useState<Letter | null>(early?.letter ?? null);
  const [thread, setThread] = useState<ThreadItem[]>(early?.thread ?? []);
  /** The letter could not be loaded: the message stands in its place. */
  const [error, setError] = useState<string | null>(null);
  /** A mark or a deletion failed: the message stands above the letter, which stays. */
  const [actionError, setActionError] = useState<string | null>(null);
  const [marking, setMarking] = useState(false);
  const { busy: deleting, hold: holdDelete } = useBusy();
  const [forwardOpen, setForwardOpen] = useState(false);
  const autoMarked = useRef<string | null>(null);

  const mark = useCallback(
    async (seen: boolean) => {
      setMarking(true);
      setActionError(null);
      try {
        const answer = await apiRequest<unknown>(`/api/emails/${encodeURIComponent(id)}/seen`, { method: "POST", body: JSON.stringify({ seen }) });
        setLetter((current) => {
          if (!current || current.id !== id) return current;
          const flags = flagsAfterMark(current.flags, seen, answer);
          cache?.marked(id, flags);
          return { ...current, flags };
        });
        announceFlags();
      } catch (failure) {
        setActionError(messageOf(failure));
      } finally {
        setMarking(false);
      }
    },
    [id, cache],
  );

  useEffect(() => {
    let live = true;
    const shown = (answer: Letter) => {
      if (autoMarked.current !== id) {
        autoMarked.current = id;
        if (!(answer.flags ?? []).includes(SEEN)) void mark(true);
      }
    };
    if (early) {
      shown(early.letter);
      return;
    }
    // A fetch of this letter already on its way is awaited rather than asked for again.
    const pending = cache?.pending(id);
    if (pending) {
      pending.then(
        (answer) => {
          if (!live) return;
          setLetter(answer.letter);
          setThread(answer.thread);
          shown(answer.letter);
        },
        (failure: unknown) => live && setError(messageOf(failure)),
      );
      return () => {
        live = false;
      };
    }
    const path = `/api/emails/${encodeURIComponent(id)}`;
    const loaded: Partial<LetterAndThread> = {};
    const remember = () => loaded.letter && loaded.thread && cache?.keep(id, { letter: loaded.letter, thread: loaded.thread });
    apiRequest<Letter>(path).then(
      (answer) => {
        if (!live) return;
        setLetter(answer);
        loaded.letter = answer;
        remember();
        shown(answer);
      },
      (failure: unknown) => live && setError(messageOf(failure)),
    );
    apiRequest<ThreadItem[]>(`${path}/thread`).then(
      (answer) => {
        if (!live) return;
        loaded.thread = Array.isArray(answer) ? answer : [];
        setThread(loaded.thread);
        remember();
      },
      () => live && setThread([]),
    );
    return () => {
      live = false;
    };
  }, [id, mark, early, cache]);

  // Once the letter is drawn, the page may fetch its neighbours.
  const drawn = letter !== null;
  useEffect(() => {
    if (drawn) onShown?.(id);
  }, [drawn, id, onShown]);

  const remove = async () => {
    if (!letter) return;
    await holdDelete(async (showDeleting) => {
      if ((await ask(deleteQuestion(letter.subject))) !== "yes") return;
      showDeleting();
      setActionError(null);
      try {
        await apiRequest(`/api/emails/${encodeURIComponent(id)}/delete`, { method: "POST" });
        cache?.forget();
        announceFlags();
        navigate("/mail");
      } catch (failure) {
        setActionError(messageOf(failure));
      }
    });
  };

  if (error) {
    return (
      <div className="reader reader-failed">
        <Alert kind="error">{error}</Alert>
      </div>
    );
  }
  if (!letter) return <ReaderSkeleton />;

  const read = letter.flags.includes(SEEN);
  const answered = isAnswered(letter, thread);
  const recipients = (letter.to_addrs ?? []).join(", ");
  const readTitle = read ? translate("Вернуть письмо в непрочитанные") : translate("Отметить прочитанным");

  return (
    <article className="reader" data-letter-id={letter.id}>
      <header className="reader-header">
        <div className="reader-title-line">
          <h1 className="reader-subject">{letter.subject || translate("(без темы)")}</h1>
          {answered && (
            <span className="badge reader-answered">
              <Icon name="reply" size={12} />
              {translate("Вы ответили")}
            </span>
          )}
        </div>
        <div className="reader-tools">
          <button type="button" className="btn btn-ghost btn-sm reader-read" title={readTitle} disabled={marking} onClick={() => void mark(!read)}>
            <Icon name={marking ? "loader" : read ? "mail" : "check"} className={marking ? "spin" : undefined} />
            {read ? translate("Непрочитанное") : translate("Прочитано")}
          </button>
          <button
            type="button"
            className="btn btn-ghost btn-sm reader-forward"
            title={translate("Переслать письмо")}
            aria-expanded={forwardOpen}
            onClick={() => setForwardOpen((open) => !open)}
          >
            <Icon name="send" />
            {translate("Переслать")}
          </button>
          <button
            type="button"
            className="btn btn-danger-ghost btn-sm reader-delete"
            title={translate("Убрать письмо в корзину на сервере")}
            disabled={deleting}
            onClick={() => void remove()}
          >
            <Icon name={deleting ? "loader" : "trash"} className={deleting ? "spin" : undefined} />
            {translate("Удалить")}
          </button>
        </div>
        <div className="reader-meta">
          <Avatar name={letter.from_name} address={letter.from_addr} size="sm" />
          <span className="reader-from">{letter.from_name || letter.from_addr}</span>
          <span className="reader-to">
            {translate("Кому: ")}
            {recipients || "—"}
          </span>
          <span className="reader-date">{formatFullDate(letter.received_at)}</span>
        </div>
        <AttachmentsPanel letter={letter} />
      </header>
      {actionError && (
        <div className="reader-action-error">
          <Alert kind="error">{actionError}</Alert>
        </div>
      )}
      <div className="reader-scroll">
        {forwardOpen && <ForwardPanel letter={letter} onClose={() => setForwardOpen(false)} />}
        <SummaryStrip letter={letter} />
        <LetterTasks letter={letter} />
        <LetterBody letter={letter} />
        <ThreadPanel letterId={letter.id} thread={thread} />
      </div>
      <ReplySlot letter={letter} />
    </article>
  );
}
