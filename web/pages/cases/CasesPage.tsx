// Requests from the shared mailboxes and the reply examples built from them.
import { useCallback, useEffect, useState } from "react";
import { useBusy } from "../../core/actions/busy.ts";
import { apiRequest } from "../../core/api/client.ts";
import { messageOf } from "../../core/api/errors.ts";
import type { CasesStats, IncomingRequest, ReplyPair } from "../../core/api/types.ts";
import { translate } from "../../core/i18n/language.ts";
import { Alert } from "../../core/ui/Alert.tsx";
import { PageHeader } from "../../core/ui/PageHeader.tsx";
import { IncomingList, PairList, StatsRow } from "./CasesParts.tsx";
import "./cases.css";

export const PAGE_SIZE = 100;
const PAIRS_PATH = "/api/cases?limit=200";
const STATS_PATH = "/api/cases/stats";

type Tab = "incoming" | "examples";

interface Loaded {
  pairs: ReplyPair[];
  incoming: IncomingRequest[];
  stats: CasesStats | null;
  error: string | null;
}

async function loadAll(): Promise<Loaded> {
  try {
    const [pairs, incoming, stats] = await Promise.all([
      apiRequest<ReplyPair[]>(PAIRS_PATH),
      apiRequest<IncomingRequest[]>(`/api/cases/incoming?limit=${PAGE_SIZE}`),
      apiRequest<CasesStats>(STATS_PATH),
    ]);
    return { pairs: Array.isArray(pairs) ? pairs : [], incoming: Array.isArray(incoming) ? incoming : [], stats, error: null };
  } catch (failure) {
    return { pairs: [], incoming: [], stats: null, error: messageOf(failure) };
  }
}

export default function CasesPage() {
  const [pairs, setPairs] = useState<ReplyPair[] | null>(null);
  const [incoming, setIncoming] = useState<IncomingRequest[] | null>(null);
  const [stats, setStats] = useState<CasesStats | null>(null);
  const [tab, setTab] = useState<Tab>("incoming");
  const { busy: loadingMore, run: runLoadMore } = useBusy();
  const { busy: starting, run: runStart } = useBusy();
  const [started, setStarted] = useState(false);
  const [unfolded, setUnfolded] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  const apply = useCallback((loaded: Loaded) => {
    setPairs(loaded.pairs);
    setIncoming(loaded.incoming);
    setStats(loaded.stats);
    if (loaded.error !== null) setError(loaded.error);
  }, []);

  useEffect(() => {
    let alive = true;
    void loadAll().then((loaded) => {
      if (alive) apply(loaded);
    });
    return () => {
      alive = false;
    };
  }, [apply]);

  const showMore = () =>
    runLoadMore(async () => {
      if (!incoming) return;
      try {
        const next = await apiRequest<IncomingRequest[]>(`/api/cases/incoming?limit=${PAGE_SIZE}&offset=${incoming.length}`);
        if (Array.isArray(next)) setIncoming((list) => [...(list ?? []), ...next]);
      } catch (failure) {
        setError(messageOf(failure));
      }
    });

  const rebuild = () =>
    runStart(async () => {
      setError(null);
      try {
        await apiRequest("/api/jobs/reply_cases/start", { method: "POST" });
        setStarted(true);
      } catch (failure) {
        setError(messageOf(failure));
      }
    });

  const switchPair = async (pair: ReplyPair) => {
    const hidden = !pair.hidden;
    setPairs((list) => list?.map((item) => (item.source_email_id === pair.source_email_id ? { ...item, hidden } : item)) ?? null);
    try {
      await apiRequest(`/api/cases/${encodeURIComponent(pair.source_email_id)}/hidden`, { method: "POST", body: JSON.stringify({ hidden }) });
      const fresh = await apiRequest<CasesStats>(STATS_PATH).catch(() => null);
      if (fresh) setStats(fresh);
    } catch (failure) {
      setError(messageOf(failure));
      apply(await loadAll());
    }
  };

  const tabs: { id: Tab; label: string; count: number | undefined }[] = [
    { id: "incoming", label: "Все обращения", count: stats?.incoming },
    { id: "examples", label: "Примеры ответов", count: stats?.total },
  ];
  return (
    <div className="cases-page">
      <PageHeader title={translate("Обращения")} />
      <div className="cases-body">
        {error && <Alert kind="error">{error}</Alert>}
        {stats && <StatsRow stats={stats} />}
        <div className="cases-tabs" role="tablist" aria-label={translate("Обращения")}>
          {tabs.map((item) => (
            <button
              key={item.id}
              type="button"
              role="tab"
              aria-selected={tab === item.id}
              className={`btn btn-sm ${tab === item.id ? "btn-secondary" : "btn-ghost"}`}
              onClick={() => setTab(item.id)}
            >
              {translate(item.label)}
              {item.count !== undefined && ` · ${item.count}`}
            </button>
          ))}
        </div>
        <div role="tabpanel" className="cases-panel">
          {tab === "incoming" ? (
            <IncomingList
              requests={incoming}
              more={stats !== null && incoming !== null && incoming.length < stats.incoming}
              loadingMore={loadingMore}
              onMore={() => void showMore()}
            />
          ) : (
            <PairList
              pairs={pairs}
              unfolded={unfolded}
              starting={starting}
              started={started}
              onRebuild={() => void rebuild()}
              onUnfold={(id) => setUnfolded((current) => (current === id ? null : id))}
              onSwitch={(pair) => void switchPair(pair)}
            />
          )}
        </div>
      </div>
    </div>
  );
}
