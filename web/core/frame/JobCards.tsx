import type { Job } from "../api/types.ts";
import { translate } from "../i18n/language.ts";
import { Icon } from "../ui/Icon.tsx";
import { JobProgress } from "../ui/JobProgress.tsx";
import { jobTypeLabel } from "./jobLabels.ts";

export function JobCard({ job }: { job: Job }) {
  return (
    <div className="job-card">
      <div className="job-card-head">
        <Icon name="loader" size={13} className="spin" />
        <span>{translate(jobTypeLabel(job.type))}</span>
      </div>
      <JobProgress job={job} />
      {job.message && <div className="job-card-message">{job.message}</div>}
    </div>
  );
}

/** The phone strip of the first running job. */
export function JobStrip({ jobs }: { jobs: Job[] }) {
  const first = jobs[0];
  if (!first) return null;
  return (
    <div className="job-strip" role="status">
      <Icon name="loader" size={13} className="spin" />
      <span className="job-strip-label">{translate(jobTypeLabel(first.type))}</span>
      <JobProgress job={first} />
    </div>
  );
}
