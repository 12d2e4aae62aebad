// The mail page: the list pane with its filters on the left, the reader (or
// the new-letter form, or a placeholder) on the right. Owns the list's state
// and its requests; the panes only draw.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type UIEvent } from "react";
import { useLocation, useNavigate, useParams } from "react-router";
import { AppLink } from "../../core/ui/links.tsx";
import { useBusy } from "../../core/actions/busy.ts";
import { useNewestAnswer } from "../../core/actions/newest.ts";
import { apiRequest } from "../../core/api/client.ts";
import { readOnOpen, takeArrived } from "../../core/api/earlyReads.ts";
import { messageOf } from "../../core/api/errors.ts";
import { hasUnsentWriting } from "../../core/frame/unsentWriting.ts";
import type { Job, LetterSummary, SettingsAnswer, UnreadCountAnswer } from "../../core/api/types.ts";
import { useLanguage } from "../../core/i18n/useLanguage.ts";
import { translate } from "../../core/i18n/language.ts";
import { useConfirm } from "../../core/ui/confirm.tsx";
import { EmptyState } from "../../core/ui/EmptyState.tsx";
import { Icon } from "../../core/ui/Icon.tsx";
import { MailListPane } from "./MailListPane.tsx";
import {
  appendPage,
  deleteQuestion,
  firstToOpen,
  isUnread,
  keepUnchanged,
  listQuery,
  listStep,
  LOAD_MORE_DISTANCE,
  markAllBody,
  markAllQuestion,
  PAGE_SIZE,
  SEARCH_WAIT_MS,
  START_FILTERS,
  stepIndex,
  SYNC_POLL_MS,
  WIDE_WINDOW,
  type MailFilters,
} from "./mailList.ts";
import { FramePool, FramePoolContext } from "./reader/framePool.ts";
import { LetterCache, LetterCacheContext, whenIdle } from "./reader/letterCache.ts";
import { Reader } from "./reader/Reader.tsx";
import { ComposeSlot } from "./slots.tsx";
import { MAIL_FLAGS_EVENT } from "../../core/names.ts";
import "./mail.css";

async function findSyncJob(): Promise<Job | null> {
  const jobs = await apiRequest<Job[]>("/api/jobs?limit=20");
  return (Array.isArray(jobs) ? jobs : []).find((job) => job.type === "imap_sync") ?? null;
}

/** True when the browser's history has already moved past the entry this render saw (a memory router keeps none). */
function addressMovedOn(renderedKey: string): boolean {
  const current = (window.history.state as { key?: unknown } | null)?.key;
  return typeof current === "string" && current !== renderedKey;
}

function isRunning(job: Job | null): boolean {
  return job !== null && (job.status === "running" || job.status === "queued");
}

export default function MailPage() {
  useLanguage();
  const { id } = useParams();
  const { pathname, key: locationKey } = useLocation();
  const navigate = useNavigate();
  const ask = useConfirm();
  const isNew = pathname === "/mail/new";
  const openId = !isNew && id ? id : null;

  // A first list and count that arrived while the page's code loaded are drawn with the page, and not asked for again.
  const [arrived] = useState(() => {
    const query = listQuery(START_FILTERS, 0);
    const answers = takeArrived(`/api/emails?${query}`, `/api/emails/unread-count?${query}`);
    if (!answers) return null;
    const [list, count] = answers as [LetterSummary[] | undefined, UnreadCountAnswer | undefined];
    return { page: Array.isArray(list) ? list : [], unread: typeof count?.unread === "number" ? count.unread : 0 };
  });
  const [letters, setLetters] = useState<LetterSummary[]>(arrived?.page ?? []);
  const [folders, setFolders] = useState<string[]>([]);
  const [filters, setFilters] = useState<MailFilters>(START_FILTERS);
  const [unreadCount, setUnreadCount] = useState(arrived?.unread ?? 0);
  const [hasMore, setHasMore] = useState((arrived?.page.length ?? 0) >= PAGE_SIZE);
  const [loading, setLoading] = useState(arrived === null);
  const { busy: loadingMore, run: runLoadMore } = useBusy();
  const { busy: markingAll, hold: holdMarkAll } = useBusy();
  const [syncJob, setSyncJob] = useState<Job | null>(null);
  /** Lookups of the sync job: the newest wins, a poll waits for the last, a start outdates them. */
  const syncLookups = useNewestAnswer();
  const starting = useBusy();
  const [error, setError] = useState<string | null>(null);
  /** The neighbours of the open letter, fetched while it is read, and the letter frame kept between letters. */
  const [cache] = useState(() => new LetterCache());
  const [frames] = useState(() => new FramePool());
  useEffect(() => {
    frames.warm();
    return () => frames.dispose();
  }, [frames]);

  // The latest values for callbacks that outlive a render (timers, key presses).
  const filtersRef = useRef(filters);
  const lettersRef = useRef(letters);
  const openIdRef = useRef(openId);
  useLayoutEffect(() => {
    filtersRef.current = filters;
    lettersRef.current = letters;
    openIdRef.current = openId;
  });
  /** Each load gets a number; answers of an older load are dropped. */
  const generation = useRef(0);

  /** The filters the latest load asked for: a change asks at the press, and the effect does not ask again. */
  const askedFor = useRef<MailFilters | null>(arrived ? START_FILTERS : null);

  const load = useCallback(async () => {
    const current = filtersRef.current;
    askedFor.current = current;
    const round = ++generation.current;
    setError(null);
    const query = listQuery(current, 0);
    try {
      const [list, count] = await Promise.all([
        readOnOpen<LetterSummary[]>(`/api/emails?${query}`),
        readOnOpen<UnreadCountAnswer>(`/api/emails/unread-count?${query}`),
      ]);
      if (round !== generation.current) return;
      const page = Array.isArray(list) ? list : [];
      // A reload after a read mark changes one row: the others keep their objects and are not drawn again.
      setLetters((held) => keepUnchanged(held, page));
      setUnreadCount(typeof count?.unread === "number" ? count.unread : 0);
      setHasMore(page.length >= PAGE_SIZE);
    } catch (failure) {
      if (round !== generation.current) return;
      setError(messageOf(failure));
    } finally {
      if (round === generation.current) setLoading(false);
    }
  }, []);

  // Reload whenever a filter changes; a search waits for the typing to stop.
  useEffect(() => {
    if (filters.search === "") {
      // A change from a press has asked already; the first visit asks here.
      if (askedFor.current !== filters) void load();
      return;
    }
    const timer = window.setTimeout(() => void load(), SEARCH_WAIT_MS);
    return () => window.clearTimeout(timer);
  }, [filters, load]);

  const loadMore = useCallback(
    () =>
      runLoadMore(async () => {
        const round = generation.current;
        try {
          const page = await apiRequest<LetterSummary[]>(`/api/emails?${listQuery(filtersRef.current, lettersRef.current.length)}`);
          if (round !== generation.current) return;
          const fresh = Array.isArray(page) ? page : [];
          setLetters((held) => appendPage(held, fresh));
          setHasMore(fresh.length >= PAGE_SIZE);
        } catch (failure) {
          if (round === generation.current) setError(messageOf(failure));
        }
      }),
    [runLoadMore],
  );

  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    const list = event.currentTarget;
    if (!hasMore || loading || error) return;
    if (list.scrollHeight - list.scrollTop - list.clientHeight <= LOAD_MORE_DISTANCE) void loadMore();
  };

  // The reader announces marks and deletions; the list follows.
  useEffect(() => {
    const reload = () => void load();
    window.addEventListener(MAIL_FLAGS_EVENT, reload);
    return () => window.removeEventListener(MAIL_FLAGS_EVENT, reload);
  }, [load]);

  // The sync job and the folders, once; failures stay silent.
  useEffect(() => {
    let alive = true;
    syncLookups.take(findSyncJob).then(
      (fresh) => alive && fresh && setSyncJob(fresh.value),
      () => {},
    );
    apiRequest<SettingsAnswer>("/api/settings").then(
      (answer) => alive && setFolders(Array.isArray(answer?.account?.sync_folders) ? answer.account.sync_folders : []),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [syncLookups]);

  const syncing = isRunning(syncJob);
  useEffect(() => {
    if (!syncing) return;
    const timer = window.setInterval(() => {
      // A tick whose last lookup has not answered yet asks for nothing.
      if (syncLookups.waiting) return;
      syncLookups.poll(findSyncJob).then(
        (fresh) => fresh && setSyncJob(fresh.value),
        () => {},
      );
      void load();
    }, SYNC_POLL_MS);
    return () => window.clearInterval(timer);
  }, [syncing, load, syncLookups]);

  const startSync = () =>
    starting.run(async () => {
      setError(null);
      try {
        const job = await apiRequest<Job>("/api/jobs/imap_sync/start", { method: "POST" });
        syncLookups.supersede();
        setSyncJob(job);
      } catch (failure) {
        setError(messageOf(failure));
      }
    });

  const markAll = () =>
    holdMarkAll(async (showMarking) => {
      const unreadInList = lettersRef.current.filter(isUnread).length;
      if ((await ask(markAllQuestion(filtersRef.current, unreadInList))) !== "yes") return;
      showMarking();
      setError(null);
      try {
        await apiRequest("/api/emails/seen-all", { method: "POST", body: JSON.stringify(markAllBody(filtersRef.current)) });
        cache.forget();
        await load();
      } catch (failure) {
        setError(messageOf(failure));
      }
    });

  const remove = async (letter: LetterSummary) => {
    if ((await ask(deleteQuestion(letter.subject))) !== "yes") return;
    try {
      await apiRequest(`/api/emails/${encodeURIComponent(letter.id)}/delete`, { method: "POST" });
      cache.forget();
      if (openIdRef.current === letter.id) navigate("/mail");
      await load();
    } catch (failure) {
      setError(messageOf(failure));
    }
  };

  // The rows keep one delete handler, so moving through the list redraws only
  // the two rows whose current mark changes; it always runs the latest `remove`.
  const removeLatest = useRef(remove);
  useEffect(() => {
    removeLatest.current = remove;
  });
  const onDelete = useCallback((letter: LetterSummary) => void removeLatest.current(letter), []);
  // The router's navigate changes with every address; the rows keep one opener.
  const navigateLatest = useRef(navigate);
  useLayoutEffect(() => {
    navigateLatest.current = navigate;
  });
  const onOpen = useCallback((letterId: string) => void navigateLatest.current(`/mail/${letterId}`), []);

  // A wide window opens the first letter by itself.
  useEffect(() => {
    if (openId || isNew || loading || letters.length === 0) return;
    if (window.innerWidth < WIDE_WINDOW) return;
    // A click may have moved on (to a new letter, say) after this render: only the bare list is replaced.
    if (addressMovedOn(locationKey)) return;
    const first = firstToOpen(letters);
    if (first) navigate(`/mail/${first.id}`, { replace: true });
  }, [openId, isNew, loading, letters, navigate, locationKey]);

  // j / k (and о / л on a Russian layout) move through the list.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const step = listStep(event);
      // Moving to another letter would throw away a reply or a new letter not yet sent.
      if (step === 0 || hasUnsentWriting()) return;
      const list = lettersRef.current;
      const current = list.findIndex((letter) => letter.id === openIdRef.current);
      const next = stepIndex(openIdRef.current ? current : -1, step, list.length);
      if (next === null) return;
      event.preventDefault();
      const target = list[next];
      if (target.id !== openIdRef.current) navigate(`/mail/${target.id}`);
      document.querySelector(`[data-mail-row="${CSS.escape(target.id)}"]`)?.scrollIntoView({ block: "nearest" });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [navigate]);

  // The letters a "j" or "k" would open next are fetched while this one is read, the next first,
  // once the page is idle: never ahead of the drawing of the letter just opened.
  const shownRef = useRef<string | null>(null);
  const prefetchAround = useCallback(
    (shownId: string) => {
      shownRef.current = shownId;
      whenIdle(() => {
        const list = lettersRef.current;
        const index = list.findIndex((letter) => letter.id === shownId);
        if (index < 0 || openIdRef.current !== shownId) return;
        for (const neighbour of [list[index + 1], list[index - 1]]) if (neighbour) cache.prefetch(neighbour.id);
      });
    },
    [cache],
  );
  // A letter opened before its list arrived gets its neighbours once the list is there.
  useEffect(() => {
    if (openId && shownRef.current === openId) prefetchAround(openId);
  }, [letters, openId, prefetchAround]);

  const changeFilters = (change: Partial<MailFilters>) => {
    const next = { ...filtersRef.current, ...change };
    filtersRef.current = next;
    setLoading(true);
    setFilters(next);
    // Without a search text the list is asked for at the press, before the placeholder is drawn.
    if (next.search === "") void load();
  };
  const readerShown = isNew || openId !== null;

  return (
    <div className={readerShown ? "mail-page reader-shown" : "mail-page"}>
      <section className="mail-list-pane" aria-label={translate("Почта")}>
        {/* The open letter's subject is the page's heading; without one, the list is. */}
        {!readerShown && <h1 className="visually-hidden">{translate("Почта")}</h1>}
        <MailListPane
          letters={letters}
          folders={folders}
          filters={filters}
          openId={openId}
          unreadCount={unreadCount}
          hasMore={hasMore}
          loading={loading}
          loadingMore={loadingMore}
          markingAll={markingAll}
          syncJob={syncing ? syncJob : null}
          syncing={syncing || starting.busy}
          error={error}
          onFilters={changeFilters}
          onMarkAll={() => void markAll()}
          onSync={() => void startSync()}
          onLoadMore={() => void loadMore()}
          onDelete={onDelete}
          onOpen={onOpen}
          onScroll={onScroll}
        />
      </section>
      <section className="reader-pane" aria-label={translate("Письмо")}>
        {!isNew && (
          <AppLink to="/mail" className="btn btn-ghost btn-sm mail-back">
            <Icon name="back" />
            {translate("К списку")}
          </AppLink>
        )}
        {isNew ? (
          <ComposeSlot />
        ) : openId ? (
          <LetterCacheContext value={cache}>
            <FramePoolContext value={frames}>
              <Reader key={openId} id={openId} onShown={prefetchAround} />
            </FramePoolContext>
          </LetterCacheContext>
        ) : loading ? null : letters.length > 0 ? (
          <EmptyState
            icon="inbox"
            title="Выбери письмо слева"
            text="Кнопки ответа появляются вместе с письмом. J и K листают список, R — ответить, A — ответ моделью."
          />
        ) : (
          <EmptyState icon="inbox" title="Писем нет" text="Смени фильтр слева или запусти синхронизацию кнопкой обновления." />
        )}
      </section>
    </div>
  );
}
