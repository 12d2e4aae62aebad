import { describe, expect, it } from "vitest";
import type { IndexStats, Job } from "../../core/api/types.ts";
import { confirmationFor, machineNoise, runningTypes } from "./jobTypes.ts";

const STATS: IndexStats = { emails_indexed: 10, emails_total: 165, chunks: 30, kinds: { personal: 120, bulk: 30, spam: 10, unclassified: 5 } };

function job(type: string, status: Job["status"]): Job {
  return {
    id: `${type}-${status}`,
    type,
    status,
    message: null,
    error: null,
    progress_current: 0,
    progress_total: null,
    created_at: "",
    started_at: null,
    finished_at: null,
  };
}

describe("operations rules", () => {
  it("counts machine noise without personal and unclassified letters", () => {
    expect(machineNoise(STATS.kinds)).toBe(40);
    expect(machineNoise(undefined)).toBe(0);
  });

  it.each([
    ["email_reindex", null, /^Удалить текущий индекс/],
    ["email_reclassify", null, /^Сбросить метки/],
    ["imap_resync", STATS, /^Удалить из базы все письма \(165\) и скачать ящик заново\?\n\nПисьма вернутся/],
    ["imap_resync", null, /^Удалить из базы все письма и скачать ящик заново\?\n\n/],
  ] as const)("%s asks first", (type, stats, question) => {
    expect(confirmationFor(type, stats)).toMatch(question);
  });

  it.each(["imap_sync", "style_profile", "some_new_type"])("%s starts without a question", (type) => {
    expect(confirmationFor(type, STATS)).toBeNull();
  });

  it("counts a type as running while a job of it is queued or running", () => {
    const running = runningTypes([job("imap_sync", "done"), job("email_index", "queued"), job("style_profile", "running"), job("reply_cases", "failed")]);
    expect([...running].sort()).toEqual(["email_index", "style_profile"]);
  });
});
