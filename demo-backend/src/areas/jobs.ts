// Operations: the job list and starting a job (kept in the store, which the
// frame's job cards read too), the job types on offer, the search index's state
// and the models held in memory.
import type { IndexStats, LoadedModels } from "../../../web/core/api/types.ts";
import { HttpError, intParam, isPlainObject } from "../http.ts";
import { JOB_TYPES } from "../store.ts";
import type { Area } from "./area.ts";

export const jobsArea: Area = ({ on, onTest, store }) => {
  on("GET", /^\/api\/jobs$/, ({ url }) => store.jobs(intParam(url, "limit", 50, 200)));
  on("POST", /^\/api\/jobs\/([a-z_]+)\/start$/, ({ params }) => store.startJob(params[0]));

  on("GET", /^\/api\/jobs\/types$/, () => [...JOB_TYPES]);

  on("GET", /^\/api\/jobs\/index\/stats$/, (): IndexStats => {
    const letters = store.letters({}, 100_000, 0);
    const kinds: Record<string, number> = {};
    for (const letter of letters) kinds[letter.kind] = (kinds[letter.kind] ?? 0) + 1;
    const personal = kinds.personal ?? 0;
    return {
      emails_indexed: Math.max(0, personal - 1),
      emails_total: letters.length,
      chunks: personal * 3 + 2,
      kinds,
    };
  });

  on("GET", /^\/api\/models\/loaded$/, (): LoadedModels => ({
    available: true,
    total_bytes: 5_360_000_000,
    models: [{ name: "qwen2.5:7b" }],
  }));

  // Tests keep a job running or waiting for as long as they look at it:
  // {"type": "email_index", "status": "running", "progress_current": 12, "progress_total": 40}.
  onTest("POST", /^\/api\/__test\/jobs$/, async ({ body }) => {
    const fields = await body();
    if (!isPlainObject(fields) || typeof fields.type !== "string") throw new HttpError(422, "type is required");
    const status = fields.status === "queued" ? "queued" : "running";
    const current = typeof fields.progress_current === "number" ? fields.progress_current : 0;
    const total = typeof fields.progress_total === "number" ? fields.progress_total : null;
    return store.holdJob(fields.type, status, current, total);
  });
};
