import { AppLink } from "../../core/ui/links.tsx";
import type { CasesStats, IncomingRequest, ReplyPair } from "../../core/api/types.ts";
import { formatListDate } from "../../core/format/index.ts";
import { countWithNoun, translate } from "../../core/i18n/language.ts";
import { EmptyState } from "../../core/ui/EmptyState.tsx";
import { Icon } from "../../core/ui/Icon.tsx";
import { StackSkeleton } from "../../core/ui/Skeleton.tsx";

function Tile({ value, label }: { value: string | number; label: string }) {
  return (
    <div className="stat-tile">
      <div className="stat-value num">{value}</div>
      <div className="stat-label">{translate(label)}</div>
    </div>
  );
}

export function StatsRow({ stats }: { stats: CasesStats }) {
  return (
    <div className="cases-stats">
      <div className="stat-tiles">
        <Tile value={stats.incoming} label="получено обращений" />
        <Tile value={stats.usable} label="идут в черновик" />
        <Tile value={stats.total} label="пар с ответом" />
        <Tile value={stats.hidden} label="выключено вручную" />
        <Tile value={stats.sources.length ? stats.sources.join(", ") : "—"} label="откуда приходят" />
      </div>
      <p className="cases-note">{`${translate("Ответы короче")} ${stats.min_reply_chars} ${translate("знаков в черновики не идут.")}`}</p>
    </div>
  );
}

export interface IncomingListProps {
  requests: IncomingRequest[] | null;
  more: boolean;
  loadingMore: boolean;
  onMore(): void;
}

export function IncomingList({ requests, more, loadingMore, onMore }: IncomingListProps) {
  if (requests === null) return <StackSkeleton count={3} height={70} />;
  if (requests.length === 0) {
    return <EmptyState icon="inbox" title="Обращений пока нет" text="Проверь адреса общих ящиков в настройках и синхронизацию почты." />;
  }
  return (
    <div className="case-list">
      {requests.map((request) => (
        <AppLink key={request.id} to={`/mail/${encodeURIComponent(request.id)}`} className={`case-item${request.unread ? " unread" : ""}`}>
          <div className="case-head">
            <span className="case-subject">{request.subject || translate("(без темы)")}</span>
            {request.paired ? (
              <span className="badge">{translate("Ответ найден")}</span>
            ) : (
              <span className="badge badge-plain">{translate("Без найденного ответа")}</span>
            )}
          </div>
          <div className="case-meta">
            {formatListDate(request.received_at)} · {request.from_addr}
          </div>
          {request.preview && <div className="case-preview">{request.preview}</div>}
        </AppLink>
      ))}
      {more && (
        <button type="button" className="btn btn-secondary case-more" disabled={loadingMore} onClick={onMore}>
          {translate("Показать ещё")}
        </button>
      )}
    </div>
  );
}

function pairMeta(pair: ReplyPair): string {
  const request = countWithNoun(pair.request_length, "знак", "знака", "знаков");
  const reply = countWithNoun(pair.reply_length, "знак", "знака", "знаков");
  return `${formatListDate(pair.requested_at)} · ${request} в обращении · ${reply} в ответе`;
}

export interface PairListProps {
  pairs: ReplyPair[] | null;
  unfolded: string | null;
  starting: boolean;
  started: boolean;
  onRebuild(): void;
  onUnfold(id: string): void;
  onSwitch(pair: ReplyPair): void;
}

export function PairList({ pairs, unfolded, starting, started, onRebuild, onUnfold, onSwitch }: PairListProps) {
  return (
    <div className="pair-list">
      <div className="pair-intro">
        <span>{translate("Здесь только обращения с найденным ответом. Новые пары появятся после пересборки.")}</span>
        <button type="button" className="btn btn-secondary btn-sm" disabled={starting} onClick={onRebuild}>
          <Icon name="refresh" size={14} />
          {translate("Пересобрать примеры")}
        </button>
        {started && <AppLink to="/jobs">{translate("Операция запущена — посмотреть ход")}</AppLink>}
      </div>
      {pairs === null ? (
        <StackSkeleton count={3} height={70} />
      ) : pairs.length === 0 ? (
        <EmptyState icon="inbox" title="База пуста" text="Задай адреса в настройках и запусти «База обращений» в операциях." />
      ) : (
        pairs.map((pair) => {
          const open = unfolded === pair.source_email_id;
          return (
            <div key={pair.source_email_id} className={`card pair-card${pair.hidden ? " hidden-pair" : ""}`}>
              <div className="pair-head">
                <button type="button" className="pair-toggle" aria-expanded={open} onClick={() => onUnfold(pair.source_email_id)}>
                  <Icon name={open ? "back" : "plus"} size={14} />
                  <span className="pair-subject">{pair.subject || translate("(без темы)")}</span>
                </button>
                <button
                  type="button"
                  className="btn btn-ghost btn-sm pair-switch"
                  title={translate(pair.hidden ? "Вернуть в подборку" : "Убрать из подборки")}
                  onClick={() => onSwitch(pair)}
                >
                  <Icon name={pair.hidden ? "refresh" : "trash"} size={14} />
                  {translate(pair.hidden ? "Вернуть" : "Убрать")}
                </button>
              </div>
              <div className="pair-meta">{pairMeta(pair)}</div>
              {open && (
                <div className="pair-body">
                  <div className="pair-column">
                    <div className="pair-column-title">{translate("Обращение")}</div>
                    <div className="letter-text">{pair.request_text}</div>
                  </div>
                  <div className="pair-column">
                    <div className="pair-column-title">{translate("Мой ответ")}</div>
                    <div className="letter-text">{pair.reply_text}</div>
                  </div>
                </div>
              )}
            </div>
          );
        })
      )}
    </div>
  );
}
