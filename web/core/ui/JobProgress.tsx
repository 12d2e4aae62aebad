import type { Job, JobStatus } from "../api/types.ts";
import { jobTypeLabel } from "../frame/jobLabels.ts";
import { translate } from "../i18n/language.ts";

type ProgressFields = Pick<Job, "status" | "progress_current" | "progress_total">;

/** A job's state in words, as its bar and its badge say it. */
export const JOB_STATUS_TEXTS: Readonly<Record<JobStatus, string>> = {
  queued: "В очереди",
  running: "Выполняется",
  done: "Готово",
  failed: "Ошибка",
};

/** 100 for a finished job; else current ÷ total as a rounded share, at most 100; else none. */
export function jobPercent(job: ProgressFields): number | null {
  if (job.status === "done") return 100;
  if (job.progress_total) return Math.min(100, Math.round((job.progress_current / job.progress_total) * 100));
  return null;
}

/** The bar's name for assistive technology: which job, and how it stands. */
function jobProgressName(job: Pick<Job, "type" | "status">, label?: string): string {
  const state = Object.hasOwn(JOB_STATUS_TEXTS, job.status) ? translate(JOB_STATUS_TEXTS[job.status]) : job.status;
  return `${label ?? translate(jobTypeLabel(job.type))} · ${state}`;
}

/** The bar of one job, named by the job's label (its type's, unless `label` is given) and its state. */
export function JobProgress({ job, showValue = false, label }: { job: ProgressFields & Pick<Job, "type">; showValue?: boolean; label?: string }) {
  const percent = jobPercent(job);
  const indeterminate = percent === null && (job.status === "running" || job.status === "queued");
  return (
    <div className="job-progress">
      <div
        className={`progress ${job.status}${indeterminate ? " indeterminate" : ""}`}
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent ?? undefined}
        aria-label={jobProgressName(job, label)}
      >
        <div className="progress-fill" style={percent === null ? undefined : { width: `${percent}%` }} />
      </div>
      {showValue && <span className="progress-value">{percent === null ? "—" : `${percent}%`}</span>}
    </div>
  );
}
