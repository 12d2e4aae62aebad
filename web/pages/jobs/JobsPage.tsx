// Operations: the index and models state, one launcher per job type and the
// history of jobs, polled every three seconds while the page is shown. A poll
// asks only when its last request has answered, and an older answer never
// replaces a newer one. One start is sent at a time.
import { useCallback, useEffect, useState } from "react";
import { useBusy } from "../../core/actions/busy.ts";
import { useNewestAnswer } from "../../core/actions/newest.ts";
import { apiRequest } from "../../core/api/client.ts";
import { messageOf } from "../../core/api/errors.ts";
import type { IndexStats, Job, LoadedModels } from "../../core/api/types.ts";
import { translate } from "../../core/i18n/language.ts";
import { Alert } from "../../core/ui/Alert.tsx";
import { useConfirm } from "../../core/ui/confirm.tsx";
import { PageHeader } from "../../core/ui/PageHeader.tsx";
import { confirmationFor, jobTypeInfo, runningTypes } from "./jobTypes.ts";
import { History, Launchers, StatsTiles } from "./JobsParts.tsx";
import "./jobs.css";

export const POLL_MS = 3000;
const JOBS_PATH = "/api/jobs?limit=50";

export default function JobsPage() {
  const ask = useConfirm();
  const [jobs, setJobs] = useState<Job[] | null>(null);
  const [types, setTypes] = useState<string[]>([]);
  const [stats, setStats] = useState<IndexStats | null>(null);
  const [models, setModels] = useState<LoadedModels | null>(null);
  const [error, setError] = useState<string | null>(null);
  const jobAnswers = useNewestAnswer();
  const statsAnswers = useNewestAnswer();
  const modelAnswers = useNewestAnswer();
  const starting = useBusy();

  /** The job list now (`take`), or at a poll's tick unless the last is still on its way (`poll`). */
  const loadJobs = useCallback(
    async (ask: "take" | "poll") => {
      try {
        const fresh = await jobAnswers[ask](() => apiRequest<Job[]>(JOBS_PATH));
        if (fresh && Array.isArray(fresh.value)) setJobs(fresh.value);
      } catch {
        // A first failure shows the empty history; later ones keep what is shown.
        setJobs((current) => current ?? []);
      }
    },
    [jobAnswers],
  );

  useEffect(() => {
    let alive = true;
    apiRequest<string[]>("/api/jobs/types").then(
      (list) => {
        if (alive && Array.isArray(list)) setTypes(list.filter((type): type is string => typeof type === "string"));
      },
      () => {},
    );
    const poll = () => {
      if (!alive) return;
      void loadJobs("poll");
      statsAnswers
        .poll(() => apiRequest<IndexStats>("/api/jobs/index/stats"))
        .then(
          (fresh) => alive && fresh?.value && setStats(fresh.value),
          () => {},
        );
      modelAnswers
        .poll(() => apiRequest<LoadedModels>("/api/models/loaded"))
        .then(
          (fresh) => alive && fresh?.value && setModels(fresh.value),
          () => {},
        );
    };
    poll();
    const timer = window.setInterval(poll, POLL_MS);
    return () => {
      alive = false;
      window.clearInterval(timer);
    };
  }, [loadJobs, statsAnswers, modelAnswers]);

  const start = (type: string) =>
    starting.run(async () => {
      const question = confirmationFor(type, stats);
      if (question !== null) {
        const answer = await ask({
          title: translate("Запустить операцию?"),
          text: (
            <div className="job-question">
              {question.split("\n\n").map((paragraph) => (
                <p key={paragraph}>{translate(paragraph)}</p>
              ))}
            </div>
          ),
          confirmLabel: translate("Запустить"),
          danger: Boolean(jobTypeInfo(type)?.danger),
        });
        if (answer !== "yes") return;
      }
      setError(null);
      try {
        await apiRequest(`/api/jobs/${encodeURIComponent(type)}/start`, { method: "POST" });
      } catch (failure) {
        setError(messageOf(failure));
        return;
      }
      await loadJobs("take");
    });

  return (
    <div className="jobs-page">
      <PageHeader title={translate("Операции")} />
      <div className="jobs-body">
        {stats && <StatsTiles stats={stats} models={models} />}
        <Launchers types={types} running={runningTypes(jobs ?? [])} starting={starting.busy} onStart={(type) => void start(type)} />
        {error && <Alert kind="error">{error}</Alert>}
        <History jobs={jobs} />
      </div>
    </div>
  );
}
