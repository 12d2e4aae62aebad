// The list pane: compose link, search, filters, the rows and paging. Draws
// only; the page owns the state and the requests.
import { memo, useEffect, useState, type MouseEvent, type UIEvent } from "react";
import { AppLink } from "../../core/ui/links.tsx";
import type { Job, LetterSummary } from "../../core/api/types.ts";
import { formatListDate } from "../../core/format/index.ts";
import { currentLanguage, translate, type Language } from "../../core/i18n/language.ts";
import { Alert } from "../../core/ui/Alert.tsx";
import { Avatar } from "../../core/ui/Avatar.tsx";
import { Icon } from "../../core/ui/Icon.tsx";
import { JobProgress } from "../../core/ui/JobProgress.tsx";
import { MailListSkeleton } from "../../core/ui/Skeleton.tsx";
import { DIRECTION_TABS, isUnread, KIND_LABELS, KIND_TABS, type DirectionFilter, type KindFilter, type MailFilters } from "./mailList.ts";

export interface MailListPaneProps {
  letters: LetterSummary[];
  folders: string[];
  filters: MailFilters;
  openId: string | null;
  unreadCount: number;
  hasMore: boolean;
  loading: boolean;
  loadingMore: boolean;
  markingAll: boolean;
  syncJob: Job | null;
  syncing: boolean;
  error: string | null;
  onFilters: (change: Partial<MailFilters>) => void;
  onMarkAll: () => void;
  onSync: () => void;
  onLoadMore: () => void;
  onDelete: (letter: LetterSummary) => void;
  /** Opens a letter in the page; the same for every render, so rows are not drawn again. */
  onOpen: (id: string) => void;
  onScroll: (event: UIEvent<HTMLDivElement>) => void;
}

function Tabs<T extends string>({
  label,
  tabs,
  value,
  onChange,
}: {
  label: string;
  tabs: { value: T; label: string }[];
  value: T;
  onChange: (value: T) => void;
}) {
  return (
    <div className="segmented mail-tabs" role="group" aria-label={label}>
      {tabs.map((tab) => (
        <button
          key={tab.value}
          type="button"
          className={tab.value === value ? "segmented-item active" : "segmented-item"}
          aria-pressed={tab.value === value}
          onClick={() => onChange(tab.value)}
        >
          {translate(tab.label)}
        </button>
      ))}
    </div>
  );
}

interface MailRowProps {
  letter: LetterSummary;
  current: boolean;
  onDelete: (letter: LetterSummary) => void;
  onOpen: (id: string) => void;
  /** The interface language: its texts and dates are drawn anew when it changes. */
  language: Language;
}

/** A plain left click opens the letter in the page; a modified or other click is the browser's. */
function followRow(event: MouseEvent<HTMLAnchorElement>, id: string, onOpen: (id: string) => void): void {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey || event.ctrlKey || event.shiftKey) return;
  event.preventDefault();
  onOpen(id);
}

/** One row; drawn again only when one of its props changes, not on every move through the list. */
const MailRow = memo(function MailRow({ letter, current, onDelete, onOpen }: MailRowProps) {
  const unread = isUnread(letter);
  const sent = letter.direction === "sent";
  const kindLabel = KIND_LABELS[letter.kind];
  const party = sent ? `→ ${letter.to_addrs[0] ?? ""}` : letter.from_name || letter.from_addr;
  const classes = ["mail-row", current && "current", unread && "unread", kindLabel && "noise"].filter(Boolean).join(" ");
  return (
    <li className="mail-row-item">
      {/* A plain link, not one that follows the router's location: a move redraws only the two rows whose mark changes. */}
      <a
        href={`/mail/${letter.id}`}
        className={classes}
        data-mail-row={letter.id}
        aria-current={current ? "true" : undefined}
        onClick={(event) => followRow(event, letter.id, onOpen)}
      >
        {sent ? <Avatar address={letter.to_addrs[0] ?? null} size="sm" /> : <Avatar name={letter.from_name} address={letter.from_addr} size="sm" />}
        <span className="mail-row-main">
          <span className="mail-row-top">
            <span className="mail-row-party">{party.trim() === "" || party === "→ " ? "—" : party}</span>
            <span className="mail-row-date">{formatListDate(letter.received_at)}</span>
          </span>
          <span className="mail-row-subject">
            {unread && <span className="mail-tag-unread">{translate("непрочитано")}</span>}
            {(letter.thread_size ?? 0) > 1 && <span className="mail-thread-size">{letter.thread_size}</span>}
            {letter.answered && (
              <span className="mail-answered" title={translate("Вы ответили на это письмо")}>
                <Icon name="reply" size={13} />
              </span>
            )}
            <span className="mail-row-subject-text">{letter.subject || translate("(без темы)")}</span>
          </span>
          {(letter.preview || kindLabel) && (
            <span className="mail-row-preview">
              {kindLabel && <span className="mail-kind">{kindLabel}</span>}
              {letter.preview}
            </span>
          )}
        </span>
        {unread && <span className="unread-dot" role="img" aria-label={translate("непрочитано")} />}
      </a>
      <button
        type="button"
        className="icon-button mail-row-delete"
        title={translate("Убрать письмо в корзину на сервере")}
        aria-label={translate("Убрать письмо в корзину на сервере")}
        onClick={(event) => {
          event.preventDefault();
          event.stopPropagation();
          onDelete(letter);
        }}
      >
        <Icon name="trash" size={15} />
      </button>
    </li>
  );
});

/** Rows drawn at once when a new list replaces the placeholder: more than the tallest window shows. */
export const FIRST_ROWS = 30;

/**
 * How many rows to draw: a list that replaces the placeholder shows its first rows in the first
 * frame and the rest in the next task after that frame is painted, so a new filter's rows appear
 * without waiting for the hundred below the fold. Reloads that keep the list draw it whole.
 */
function useRowsInSteps(loading: boolean): number {
  const [limit, setLimit] = useState(Number.POSITIVE_INFINITY);
  const [wasLoading, setWasLoading] = useState(loading);
  if (wasLoading !== loading) {
    setWasLoading(loading);
    if (!loading) setLimit(FIRST_ROWS);
  }
  useEffect(() => {
    if (limit === Number.POSITIVE_INFINITY) return;
    let timer = 0;
    const frame = requestAnimationFrame(() => (timer = window.setTimeout(() => setLimit(Number.POSITIVE_INFINITY))));
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [limit]);
  return limit;
}

export function MailListPane(props: MailListPaneProps) {
  const { letters, folders, filters, unreadCount, loading, syncJob, syncing, error } = props;
  const rowLimit = useRowsInSteps(loading);
  const allRowsDrawn = rowLimit >= letters.length;
  const markTitle = unreadCount === 0 ? translate("Непрочитанных в этом фильтре нет") : `${translate("Прочитать все письма в этом фильтре (")}${unreadCount})`;
  const syncTitle = syncing ? translate("Синхронизация идёт") : translate("Синхронизировать почту");
  const unreadTitle = filters.unreadOnly ? translate("Показать все письма") : translate("Показать только непрочитанные");
  return (
    <>
      <div className="mail-list-head">
        <AppLink to="/mail/new" className="btn btn-primary mail-compose">
          <Icon name="send" />
          {translate("Написать письмо")}
        </AppLink>
        <label className="mail-search">
          <Icon name="search" />
          <input
            className="input"
            type="search"
            value={filters.search}
            placeholder={translate("Поиск по письмам")}
            aria-label={translate("Поиск по письмам")}
            onChange={(event) => props.onFilters({ search: event.target.value })}
          />
        </label>
        <div className="mail-filter-line">
          <Tabs<KindFilter> label={translate("Письма")} tabs={KIND_TABS} value={filters.kind} onChange={(kind) => props.onFilters({ kind })} />
          <span className="mail-filter-tools">
            <button
              type="button"
              className="icon-button"
              title={markTitle}
              aria-label={markTitle}
              disabled={props.markingAll || unreadCount === 0}
              onClick={props.onMarkAll}
            >
              <Icon name={props.markingAll ? "loader" : "check"} className={props.markingAll ? "spin" : undefined} />
            </button>
            <button type="button" className="icon-button" title={syncTitle} aria-label={syncTitle} disabled={syncing} onClick={props.onSync}>
              <Icon name="refresh" className={syncing ? "spin" : undefined} />
            </button>
          </span>
        </div>
        <div className="mail-filter-line">
          <Tabs<DirectionFilter>
            label={translate("Направление")}
            tabs={DIRECTION_TABS}
            value={filters.direction}
            onChange={(direction) => props.onFilters({ direction })}
          />
          {(unreadCount > 0 || filters.unreadOnly) && (
            <button
              type="button"
              className={filters.unreadOnly ? "mail-unread-toggle on" : "mail-unread-toggle"}
              aria-pressed={filters.unreadOnly}
              title={unreadTitle}
              onClick={() => props.onFilters({ unreadOnly: !filters.unreadOnly })}
            >
              <span className="num">{unreadCount}</span> {translate("Непрочитанные")}
            </button>
          )}
        </div>
        {folders.length > 2 && (
          <div className="mail-filter-line">
            <select
              className="input mail-folder"
              value={filters.folder ?? ""}
              aria-label={translate("Папка")}
              onChange={(event) => props.onFilters({ folder: event.target.value === "" ? null : event.target.value })}
            >
              <option value="">{translate("Все папки")}</option>
              {folders.map((folder) => (
                <option key={folder} value={folder}>
                  {folder}
                </option>
              ))}
            </select>
            <span className="mail-loaded num">{letters.length}</span>
          </div>
        )}
        {syncing && syncJob && (
          <div className="mail-sync">
            <JobProgress job={syncJob} />
            {syncJob.message && <span className="mail-sync-message">{syncJob.message}</span>}
          </div>
        )}
      </div>
      <div className="mail-list-scroll" onScroll={props.onScroll}>
        {error && <Alert kind="error">{error}</Alert>}
        {loading ? (
          <MailListSkeleton count={8} />
        ) : error ? null : letters.length === 0 ? (
          <p className="mail-list-empty">{translate("Писем нет. Проверь фильтр или запусти синхронизацию.")}</p>
        ) : (
          <ul className="mail-rows">
            {(allRowsDrawn ? letters : letters.slice(0, rowLimit)).map((letter) => (
              <MailRow
                key={letter.id}
                letter={letter}
                current={letter.id === props.openId}
                onDelete={props.onDelete}
                onOpen={props.onOpen}
                language={currentLanguage()}
              />
            ))}
          </ul>
        )}
        {props.hasMore && !loading && !error && allRowsDrawn && (
          <div className="mail-more">
            {props.loadingMore ? (
              <MailListSkeleton count={2} />
            ) : (
              <button type="button" className="btn btn-ghost btn-sm" onClick={props.onLoadMore}>
                {translate("Показать ещё")}
              </button>
            )}
          </div>
        )}
      </div>
    </>
  );
}
