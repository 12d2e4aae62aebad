import type { Job } from "../api/types.ts";

type ProgressFields = Pick<Job, "status" | "progress_current" | "progress_total">;

/** 100 for a finished job; else current ÷ total as a rounded share, at most 100; else none. */
export function jobPercent(job: ProgressFields): number | null {
  if (job.status === "done") return 100;
  if (job.progress_total) return Math.min(100, Math.round((job.progress_current / job.progress_total) * 100));
  return null;
}

export function JobProgress({ job, showValue = false, label }: { job: ProgressFields; showValue?: boolean; label?: string }) {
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
        aria-label={label}
      >
        <div className="progress-fill" style={percent === null ? undefined : { width: `${percent}%` }} />
      </div>
      {showValue && <span className="progress-value">{percent === null ? "—" : `${percent}%`}</span>}
    </div>
  );
}
