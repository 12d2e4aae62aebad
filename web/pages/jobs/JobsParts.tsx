import { useEffect, useState } from "react";
import type { IndexStats, Job, LoadedModels } from "../../core/api/types.ts";
import { formatElapsed, formatListDate, formatSize } from "../../core/format/index.ts";
import { translate } from "../../core/i18n/language.ts";
import { EmptyState } from "../../core/ui/EmptyState.tsx";
import { Icon } from "../../core/ui/Icon.tsx";
import { JobProgress } from "../../core/ui/JobProgress.tsx";
import { StackSkeleton } from "../../core/ui/Skeleton.tsx";
import { jobTypeInfo, machineNoise, STATUS_BADGES } from "./jobTypes.ts";

export function StatsTiles({ stats, models }: { stats: IndexStats; models: LoadedModels | null }) {
  const loaded = models?.models ?? [];
  const memory = models?.available ? formatSize(models.total_bytes) || "0" : "—";
  return (
    <div className="job-stats">
      <div className="stat-tile">
        <div className="stat-value num">{`${stats.emails_indexed} / ${stats.emails_total}`}</div>
        <div className="stat-label">{translate("писем проиндексировано")}</div>
      </div>
      <div className="stat-tile">
        <div className="stat-value num">{stats.chunks}</div>
        <div className="stat-label">{translate("фрагментов в индексе")}</div>
      </div>
      <div className="stat-tile">
        <div className="stat-value num">
          {stats.kinds?.personal ?? 0}
          <span className="stat-subdued">{` / ${machineNoise(stats.kinds)}`}</span>
        </div>
        <div className="stat-label">{translate("переписка / машинный шум")}</div>
      </div>
      <div className={`stat-tile${loaded.length > 1 ? " warning" : ""}`}>
        <div className="stat-value num">{memory}</div>
        <div className="stat-label">{loaded.length ? `в памяти: ${loaded.map((model) => model.name).join(", ")}` : translate("моделей в памяти нет")}</div>
      </div>
    </div>
  );
}

export interface LaunchersProps {
  types: string[];
  running: Set<string>;
  /** A start is being sent: the launchers wait for it. */
  starting: boolean;
  onStart(type: string): void;
}

export function Launchers({ types, running, starting, onStart }: LaunchersProps) {
  if (types.length === 0) return null;
  return (
    <div className="card launchers">
      {types.map((type) => {
        const info = jobTypeInfo(type);
        const busy = running.has(type);
        return (
          <div key={type} className="launcher">
            <div className="launcher-text">
              <div className="launcher-title">{info ? translate(info.title) : type}</div>
              {info && <div className="launcher-description">{translate(info.description)}</div>}
            </div>
            <button type="button" className="btn btn-secondary btn-sm" disabled={busy || starting} onClick={() => onStart(type)}>
              <Icon name={busy ? "loader" : "play"} size={14} className={busy ? "spin" : undefined} />
              {translate(busy ? "Выполняется" : "Запустить")}
            </button>
          </div>
        );
      })}
    </div>
  );
}

/** Re-renders once a second while any job is running, so durations advance. */
function useTick(active: boolean): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    if (!active) return;
    const timer = window.setInterval(() => setNow(new Date()), 1000);
    return () => window.clearInterval(timer);
  }, [active]);
  return now;
}

function JobCard({ job, now }: { job: Job; now: Date }) {
  const info = jobTypeInfo(job.type);
  const badge = STATUS_BADGES[job.status] ?? STATUS_BADGES.queued;
  const live = job.status === "queued" || job.status === "running";
  const duration = job.started_at ? formatElapsed(job.started_at, live ? null : job.finished_at, now) : "";
  return (
    <div className="card job-history-card">
      <div className="job-history-main">
        <div className="job-history-head">
          <span className="job-history-title">{info ? translate(info.title) : job.type}</span>
          <span className={`${badge.className} job-badge`}>
            <Icon name={badge.icon} size={12} className={job.status === "running" ? "spin" : undefined} />
            {translate(badge.text)}
          </span>
        </div>
        <div className={`job-history-message${job.error ? " failed" : ""}`}>{job.error || job.message || "—"}</div>
        <JobProgress job={job} showValue label={info ? translate(info.title) : job.type} />
        {job.progress_total ? <div className="job-history-count num">{`${job.progress_current} / ${job.progress_total}`}</div> : null}
      </div>
      <div className="job-history-times">
        <span>{formatListDate(job.created_at)}</span>
        {duration && <span className="num">{duration}</span>}
      </div>
    </div>
  );
}

export function History({ jobs }: { jobs: Job[] | null }) {
  const now = useTick(Boolean(jobs?.some((job) => job.status === "running" || job.status === "queued")));
  return (
    <section className="job-history">
      <h2 className="section-title">{translate("История")}</h2>
      {jobs === null ? (
        <StackSkeleton count={3} height={78} />
      ) : jobs.length === 0 ? (
        <EmptyState icon="tasks" title="Операций ещё не было" text="Запусти операцию кнопкой выше." />
      ) : (
        <div className="job-history-list">
          {jobs.map((job) => (
            <JobCard key={job.id} job={job} now={now} />
          ))}
        </div>
      )}
    </section>
  );
}
