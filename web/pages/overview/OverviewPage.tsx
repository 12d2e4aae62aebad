// The start page: loads the dashboard summary on opening, every two minutes
// and whenever the window regains focus. It only reads; of several loads on
// their way, only the newest one's answer (or failure) is shown.
import { useCallback, useEffect, useState } from "react";
import { useNewestAnswer } from "../../core/actions/newest.ts";
import { readOnOpen, takeArrived } from "../../core/api/earlyReads.ts";
import type { Dashboard } from "../../core/api/types.ts";
import { translate } from "../../core/i18n/language.ts";
import { PageHeader } from "../../core/ui/PageHeader.tsx";
import { dayTitle } from "../calendar/layout.ts";
import "../work.css";
import "./overview.css";
import { OVERVIEW_REFRESH_MS } from "./overview.ts";
import { OverviewView } from "./OverviewView.tsx";

export default function OverviewPage() {
  // A summary that arrived while the page's code loaded is drawn with the page, and not asked for again.
  const [arrived] = useState(() => takeArrived("/api/dashboard"));
  const [summary, setSummary] = useState<Dashboard | null>(arrived ? (arrived[0] as Dashboard) : null);
  const [error, setError] = useState<string | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const loads = useNewestAnswer();

  const load = useCallback(() => {
    loads
      .take(() => readOnOpen<Dashboard>("/api/dashboard"))
      .then(
        (fresh) => {
          if (!fresh) return;
          setSummary(fresh.value);
          setError(null);
          setNow(Date.now());
        },
        (failure: unknown) => {
          setError(failure instanceof Error ? failure.message : String(failure));
          setNow(Date.now());
        },
      );
  }, [loads]);

  useEffect(() => {
    if (!arrived) load();
    const timer = window.setInterval(load, OVERVIEW_REFRESH_MS);
    window.addEventListener("focus", load);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener("focus", load);
    };
  }, [load, arrived]);

  return (
    <div className="work-page">
      <PageHeader title={translate("Сводка")} subtitle={dayTitle(new Date(now))} />
      <OverviewView summary={summary} error={error} now={now} />
    </div>
  );
}
