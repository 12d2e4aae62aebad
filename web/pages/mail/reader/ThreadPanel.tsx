// The whole conversation under the letter, with its summary.
import { useState } from "react";
import { useBusy } from "../../../core/actions/busy.ts";
import { AppLink } from "../../../core/ui/links.tsx";
import { apiRequest } from "../../../core/api/client.ts";
import { messageOf } from "../../../core/api/errors.ts";
import type { SummaryAnswer, ThreadItem } from "../../../core/api/types.ts";
import { formatListDate } from "../../../core/format/index.ts";
import { translate } from "../../../core/i18n/language.ts";
import { Alert } from "../../../core/ui/Alert.tsx";
import { Avatar } from "../../../core/ui/Avatar.tsx";
import { Icon } from "../../../core/ui/Icon.tsx";

/** The text an open item shows, and whether the quote switch is offered. */
function itemText(item: Pick<ThreadItem, "body" | "body_full">, withQuote: boolean): { text: string; canSwitch: boolean } {
  const canSwitch = item.body !== "" && item.body_full !== "" && item.body_full.length - item.body.length > 40;
  const text = withQuote || item.body === "" ? item.body_full : item.body;
  return { text, canSwitch };
}

function openAtStart(thread: ThreadItem[]): Set<string> {
  return new Set(thread.filter((item) => !item.current).map((item) => item.id));
}

interface PanelState {
  key: string;
  open: Set<string>;
  withQuote: Set<string>;
  summary: SummaryAnswer | null;
  summaryError: string | null;
  asked: boolean;
}

export function ThreadPanel({ letterId, thread }: { letterId: string; thread: ThreadItem[] }) {
  const key = `${letterId}\n${thread.map((item) => item.id).join(",")}`;
  const fresh = (): PanelState => ({ key, open: openAtStart(thread), withQuote: new Set(), summary: null, summaryError: null, asked: false });
  const [stored, setStored] = useState<PanelState>(fresh);
  const { busy, run } = useBusy();
  const state = stored.key === key ? stored : fresh();
  if (thread.length < 2) return null;

  const others = thread.filter((item) => !item.current);
  const allOpen = others.every((item) => state.open.has(item.id));
  const toggle = (set: Set<string>, id: string) => {
    const next = new Set(set);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return next;
  };

  const summarise = () =>
    run(async () => {
      setStored({ ...state, summaryError: null });
      try {
        const answer = await apiRequest<SummaryAnswer>(`/api/emails/${encodeURIComponent(letterId)}/thread-summary?force=${state.asked}`, { method: "POST" });
        setStored((current) => ({ ...(current.key === key ? current : state), summary: answer, summaryError: null, asked: true }));
      } catch (failure) {
        setStored((current) => ({ ...(current.key === key ? current : state), summaryError: messageOf(failure) }));
      }
    });

  return (
    <section className="thread-panel" aria-label={translate("Вся переписка")}>
      <div className="thread-head">
        <h2 className="thread-title">
          {translate("Вся переписка")} · <span className="num">{thread.length}</span>
        </h2>
        <button
          type="button"
          className="btn btn-ghost btn-sm"
          onClick={() => setStored({ ...state, open: allOpen ? new Set() : new Set(others.map((item) => item.id)) })}
        >
          {allOpen ? translate("Свернуть все") : translate("Развернуть все")}
        </button>
        <button type="button" className="btn btn-ghost btn-sm" disabled={busy} onClick={() => void summarise()}>
          <Icon name={busy ? "loader" : "spark"} className={busy ? "spin" : undefined} />
          {state.summary ? translate("Заново") : translate("Сводка ветки")}
        </button>
      </div>
      {state.summary && typeof state.summary.summary === "string" && <p className="thread-summary">{state.summary.summary}</p>}
      {state.summaryError && <Alert kind="error">{state.summaryError}</Alert>}
      <ol className="thread-items">
        {thread.map((item) => {
          const open = item.current || state.open.has(item.id);
          const sent = item.direction === "sent";
          const { text, canSwitch } = itemText(item, state.withQuote.has(item.id));
          const classes = ["thread-item", item.current && "current", sent ? "sent" : "inbound", open && "open"].filter(Boolean).join(" ");
          const line = (
            <>
              {sent ? <Avatar name="Я" address={null} size="sm" /> : <Avatar name={item.from_name} address={item.from_addr} size="sm" />}
              <span className="thread-party">{sent ? translate("Я") : item.from_name || item.from_addr}</span>
              {item.unread && !item.current && <span className="unread-dot" role="img" aria-label={translate("непрочитано")} />}
              {!open && !item.current && <span className="thread-preview">{item.preview}</span>}
              {item.attachments > 0 && (
                <span className="thread-clip" title={`${translate("Вложений в письме")}: ${item.attachments}`}>
                  <Icon name="clip" size={13} />
                  {item.attachments}
                </span>
              )}
              <span className="thread-date">{formatListDate(item.sent_at)}</span>
            </>
          );
          return (
            <li key={item.id} className={classes}>
              {item.current ? (
                <div className="thread-line">{line}</div>
              ) : (
                <button type="button" className="thread-line" aria-expanded={open} onClick={() => setStored({ ...state, open: toggle(state.open, item.id) })}>
                  {line}
                </button>
              )}
              {item.current ? (
                <p className="thread-current">{translate("Это письмо открыто выше")}</p>
              ) : (
                open && (
                  <div className="thread-body">
                    {text ? (
                      <div className="thread-text">{text}</div>
                    ) : (
                      <p className="thread-far">{translate("Письмо далеко в истории — откройте его целиком.")}</p>
                    )}
                    <div className="thread-links">
                      {canSwitch && (
                        <button type="button" className="link-button" onClick={() => setStored({ ...state, withQuote: toggle(state.withQuote, item.id) })}>
                          {state.withQuote.has(item.id) ? translate("Скрыть цитату") : translate("Показать цитату")}
                        </button>
                      )}
                      <AppLink to={`/mail/${item.id}`}>{translate("Открыть письмо целиком")}</AppLink>
                    </div>
                  </div>
                )
              )}
            </li>
          );
        })}
      </ol>
    </section>
  );
}
