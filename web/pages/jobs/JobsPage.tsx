// Operations: the index and models state, one launcher per job type and the
// history of jobs, polled every three seconds while the page is shown.
import { useCallback, useEffect, useState } from "react";
import { apiRequest } from "../../core/api/client.ts";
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

function messageOf(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

export default function JobsPage() {
  const ask = useConfirm();
  const [jobs, setJobs] = useState<Job[] | null>(null);
  const [types, setTypes] = useState<string[]>([]);
  const [stats, setStats] = useState<IndexStats | null>(null);
  const [models, setModels] = useState<LoadedModels | null>(null);
  const [error, setError] = useState<string | null>(null);

  const loadJobs = useCallback(async () => {
    try {
      const list = await apiRequest<Job[]>(JOBS_PATH);
      if (Array.isArray(list)) setJobs(list);
    } catch {
      // A first failure shows the empty history; later ones keep what is shown.
      setJobs((current) => current ?? []);
    }
  }, []);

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
      void loadJobs();
      apiRequest<IndexStats>("/api/jobs/index/stats").then((value) => alive && value && setStats(value), () => {});
      apiRequest<LoadedModels>("/api/models/loaded").then((value) => alive && value && setModels(value), () => {});
    };
    poll();
    const timer = window.setInterval(poll, POLL_MS);
    return () => {
      alive = false;
      window.clearInterval(timer);
    };
  }, [loadJobs]);

  const start = async (type: string) => {
    const question = confirmationFor(type, stats);
    if (question !== null) {
      const answer = await ask({
        title: "Запустить операцию?",
        text: (
          <div className="job-question">
            {question.split("\n\n").map((paragraph) => (
              <p key={paragraph}>{translate(paragraph)}</p>
            ))}
          </div>
        ),
        confirmLabel: "Запустить",
        danger: Boolean(jobTypeInfo(type)?.danger),
      });
      if (answer !== "yes") return;
    }
    setError(null);
    try {
      await apiRequest(`/api/jobs/${encodeURIComponent(type)}/start`, { method: "POST" });
      await loadJobs();
    } catch (failure) {
      setError(messageOf(failure));
    }
  };

  return (
    <div className="jobs-page">
      <PageHeader title={translate("Операции")} />
      <div className="jobs-body">
        {stats && <StatsTiles stats={stats} models={models} />}
        <Launchers types={types} running={runningTypes(jobs ?? [])} onStart={(type) => void start(type)} />
        {error && <Alert kind="error">{error}</Alert>}
        <History jobs={jobs} />
      </div>
    </div>
  );
}
