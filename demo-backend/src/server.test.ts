import { mkdtempSync, mkdirSync, writeFileSync } from "node:fs";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { Dashboard, Job, Reminder, SettingsAnswer } from "../../web/core/api/types.ts";
import { createDemoServer } from "./server.ts";
import { DEMO_JOB_DURATION_MS } from "./store.ts";

const KEY = "test-key";
let now = Date.parse("2026-12-15T09:00:00Z");
const clock = () => now;

const staticDir = mkdtempSync(join(tmpdir(), "mirovela-static-"));
mkdirSync(join(staticDir, "assets"));
writeFileSync(join(staticDir, "index.html"), "<!doctype html><title>Mirovela</title>");
writeFileSync(join(staticDir, "assets", "index-AbCdEf12.js"), "console.log(1)");
writeFileSync(join(tmpdir(), "mirovela-secret.txt"), "secret");

function listen(testMode: boolean, compress?: boolean) {
  const { server } = createDemoServer({ accessKey: KEY, staticDir, testMode, clock, compress });
  return new Promise<{ base: string; close: () => Promise<void> }>((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as AddressInfo;
      resolve({
        base: `http://127.0.0.1:${port}`,
        close: () =>
          new Promise((done) => {
            server.close(() => done());
            server.closeAllConnections();
          }),
      });
    });
  });
}

let base = "";
let close: () => Promise<void>;

beforeAll(async () => {
  ({ base, close } = await listen(true));
});
afterAll(() => close());
beforeEach(async () => {
  now = Date.parse("2026-12-15T09:00:00Z");
  await call("/api/__test/reset", { method: "POST" });
});

async function call(path: string, init: RequestInit & { key?: string | null } = {}) {
  const headers = new Headers(init.headers);
  const key = init.key === undefined ? KEY : init.key;
  if (key) headers.set("Authorization", `Bearer ${key}`);
  if (init.body) headers.set("Content-Type", "application/json");
  return fetch(base + path, { ...init, headers });
}

async function json<T>(path: string, init: RequestInit & { key?: string | null } = {}): Promise<T> {
  const answer = await call(path, init);
  expect(answer.ok, `${path}: ${answer.status}`).toBe(true);
  return (await answer.json()) as T;
}

describe("sign-in and access", () => {
  it("answers health without a key", async () => {
    expect(await (await call("/api/health?probe=1", { key: null })).json()).toEqual({ ok: true });
  });

  it.each([
    [KEY, 200],
    ["wrong", 401],
    ["", 401],
    [`${KEY} `, 401],
  ])("login with %j answers %i", async (token, status) => {
    const answer = await call("/api/auth/login", { method: "POST", key: null, body: JSON.stringify({ token }) });
    expect(answer.status).toBe(status);
  });

  it("refuses a malformed login body with a detail", async () => {
    const answer = await call("/api/auth/login", { method: "POST", key: null, body: "{nope" });
    expect(answer.status).toBe(400);
    expect(((await answer.json()) as { detail: unknown }).detail).toBeTypeOf("string");
  });

  it.each([null, "wrong"])("answers 401 with a detail to data calls with key %j", async (key) => {
    const answer = await call("/api/settings", { key });
    expect(answer.status).toBe(401);
    expect(((await answer.json()) as { detail: unknown }).detail).toBeTypeOf("string");
  });

  it("answers unknown paths with 404 and known paths with the wrong method with 405", async () => {
    expect((await call("/api/nothing")).status).toBe(404);
    expect((await call("/api/settings", { method: "DELETE" })).status).toBe(405);
  });
});

describe("CORS", () => {
  it.each([
    ["app://localhost", "app://localhost"],
    ["http://127.0.0.1:5173", "http://127.0.0.1:5173"],
    ["https://evil.example", null],
  ])("for origin %s allows %s", async (origin, allowed) => {
    const answer = await fetch(`${base}/api/settings`, {
      method: "OPTIONS",
      headers: { Origin: origin, "Access-Control-Request-Method": "PUT" },
    });
    expect(answer.status).toBe(204);
    expect(answer.headers.get("access-control-allow-origin")).toBe(allowed);
  });
});

describe("test endpoints", () => {
  it("exist only when started for tests", async () => {
    const plain = await listen(false);
    try {
      const answer = await fetch(`${plain.base}/api/__test/reset`, { method: "POST", headers: { Authorization: `Bearer ${KEY}` } });
      expect(answer.status).toBe(404);
    } finally {
      await plain.close();
    }
  });

  it("reset restores the seeded data", async () => {
    const [first] = await json<Reminder[]>("/api/reminders");
    await call(`/api/reminders/${first.id}/dismiss`, { method: "POST" });
    expect(await json<Reminder[]>("/api/reminders")).toHaveLength(1);
    await call("/api/__test/reset", { method: "POST" });
    expect(await json<Reminder[]>("/api/reminders")).toHaveLength(2);
  });
});

describe("settings", () => {
  it("stores the whole object and keeps defaults for keys left out", async () => {
    const { settings } = await json<SettingsAnswer>("/api/settings");
    expect(settings["ui.nav_order"]).toEqual([]);
    const saved = await json<{ settings: Record<string, unknown> }>("/api/settings", {
      method: "PUT",
      body: JSON.stringify({ "ui.nav_order": ["/mail", "/board"], "profile.about": "Завуч" }),
    });
    expect(saved.settings["ui.nav_order"]).toEqual(["/mail", "/board"]);
    expect(saved.settings["sync.interval_seconds"]).toBe(300);
    expect((await json<SettingsAnswer>("/api/settings")).settings["profile.about"]).toBe("Завуч");
  });

  it.each([["[1,2]"], ['{"ui.nav_order":"mail"}'], ["42"]])("refuses %s with 422", async (body) => {
    expect((await call("/api/settings", { method: "PUT", body })).status).toBe(422);
  });
});

describe("mail list", () => {
  it("filters by kind and direction, newest first, and pages", async () => {
    type Row = { kind: string; direction: string; received_at: string };
    const personal = await json<Row[]>("/api/emails?kind=personal&direction=inbound");
    expect(personal.length).toBeGreaterThan(2);
    expect(personal.every((row) => row.kind === "personal" && row.direction === "inbound")).toBe(true);
    expect([...personal].sort((a, b) => b.received_at.localeCompare(a.received_at))).toEqual(personal);
    const noise = await json<Row[]>("/api/emails?kind=noise");
    expect(noise.length).toBeGreaterThan(0);
    expect(noise.every((row) => row.kind !== "personal")).toBe(true);
    expect(await json<Row[]>("/api/emails?kind=personal&direction=inbound&limit=2&offset=1")).toEqual(personal.slice(1, 3));
  });
});

describe("mail counts", () => {
  it("counts unread letters by filter and on the server", async () => {
    const personal = await json<{ unread: number }>("/api/emails/unread-count?kind=personal&direction=inbound");
    const all = await json<{ unread: number }>("/api/emails/unread-count");
    expect(personal.unread).toBeGreaterThan(0);
    expect(all.unread).toBeGreaterThan(personal.unread);
    expect(await json("/api/emails/unread-server")).toEqual({ ok: true, unread: all.unread });
    await call("/api/__test/state", { method: "POST", body: JSON.stringify({ serverUnreadAvailable: false }) });
    expect(await json("/api/emails/unread-server")).toEqual({ ok: false, unread: null });
  });
});

describe("jobs", () => {
  it("runs a started job to the end over its demo duration", async () => {
    const started = await json<Job>("/api/jobs/imap_sync/start", { method: "POST" });
    expect(started.status).toBe("running");
    now += DEMO_JOB_DURATION_MS / 2;
    const [midway] = await json<Job[]>("/api/jobs?limit=10");
    expect(midway).toMatchObject({ id: started.id, status: "running", progress_current: 20, progress_total: 40 });
    now += DEMO_JOB_DURATION_MS;
    const [finished] = await json<Job[]>("/api/jobs?limit=1");
    expect(finished).toMatchObject({ id: started.id, status: "done", progress_current: 40 });
  });

  it.each([
    { status: "running", progress_current: 12, progress_total: 40 },
    { status: "queued", progress_current: 0, progress_total: null },
  ])("keeps a job a test holds $status until the next reset", async (held) => {
    const job = await json<Job>("/api/__test/jobs", { method: "POST", body: JSON.stringify({ type: "email_index", ...held }) });
    now += DEMO_JOB_DURATION_MS * 10;
    const [listed] = await json<Job[]>("/api/jobs?limit=1");
    expect(listed).toMatchObject({ id: job.id, type: "email_index", ...held });
    await call("/api/__test/reset", { method: "POST" });
    expect((await json<Job[]>("/api/jobs?limit=10")).map((each) => each.id)).not.toContain(job.id);
  });

  it("refuses unknown job types and bad limits", async () => {
    expect((await call("/api/jobs/format_disk/start", { method: "POST" })).status).toBe(404);
    expect((await call("/api/jobs?limit=-1")).status).toBe(422);
  });
});

describe("reminders", () => {
  it("snoozes by the given minutes and keeps the task's reminder time in step", async () => {
    const [due] = await json<Reminder[]>("/api/reminders");
    const snoozed = await json<Reminder>(`/api/reminders/${due.id}/snooze`, { method: "POST", body: JSON.stringify({ minutes: 30 }) });
    expect(Date.parse(snoozed.remind_at)).toBe(now + 30 * 60_000);
    const tasks = await json<{ id: string; remind_at: string | null }[]>("/api/tasks");
    expect(tasks.find((task) => task.id === due.task_id)?.remind_at).toBe(snoozed.remind_at);
  });

  it.each([["{}"], ['{"minutes":0}'], ['{"minutes":"30"}'], ['{"minutes":1e9}']])("refuses snooze body %s", async (body) => {
    const [due] = await json<Reminder[]>("/api/reminders");
    expect((await call(`/api/reminders/${due.id}/snooze`, { method: "POST", body })).status).toBe(422);
  });

  it("dismisses, deletes, and answers 404 for unknown reminders", async () => {
    const [first, second] = await json<Reminder[]>("/api/reminders");
    expect((await call(`/api/reminders/${first.id}/dismiss`, { method: "POST" })).status).toBe(200);
    expect((await call(`/api/reminders/${second.id}`, { method: "DELETE" })).status).toBe(204);
    expect(await json<Reminder[]>("/api/reminders")).toEqual([]);
    expect((await call(`/api/reminders/${first.id}/dismiss`, { method: "POST" })).status).toBe(404);
  });
});

describe("dashboard", () => {
  it("summarises mail, urgent tasks, due reminders and the rest of today's events", async () => {
    const dashboard = await json<Dashboard>("/api/dashboard");
    expect(dashboard.mail.days).toBe(14);
    expect(dashboard.urgent.map((task) => task.title)).toContain("Сдать отчёт по движению учащихся");
    expect(dashboard.urgent.find((task) => task.title.startsWith("Сдать"))?.overdue).toBe(true);
    expect(dashboard.reminders_due).toHaveLength(1);
    expect(dashboard.calendar_error).toBeNull();
    for (const event of dashboard.events) expect(Date.parse(event.end ?? event.start)).toBeGreaterThanOrEqual(now);
  });
});

describe("static files", () => {
  it.each([
    ["/", "text/html", "Mirovela"],
    ["/mail/123", "text/html", "Mirovela"],
    ["/assets/index-AbCdEf12.js", "text/javascript", "console.log"],
    ["/%2e%2e/%2e%2e/mirovela-secret.txt", "text/html", "Mirovela"],
    ["/..%2f..%2fmirovela-secret.txt", "text/html", "Mirovela"],
  ])("GET %s answers %s", async (path, type, content) => {
    const answer = await fetch(base + path);
    expect(answer.status).toBe(200);
    expect(answer.headers.get("content-type")).toContain(type);
    expect(await answer.text()).toContain(content);
  });

  it.each([
    ["/assets/index-AbCdEf12.js", "gzip, deflate, br", "gzip"],
    ["/", "br;q=1.0, gzip;q=0.8", "gzip"],
    ["/", "*", "gzip"],
    ["/assets/index-AbCdEf12.js", "identity", null],
    ["/assets/index-AbCdEf12.js", "gzip;q=0", null],
    ["/assets/index-AbCdEf12.js", "", null],
  ])("GET %s with Accept-Encoding %j is sent as %s", async (path, accepted, encoding) => {
    const answer = await fetch(base + path, { headers: { "Accept-Encoding": accepted } });
    expect(answer.headers.get("content-encoding")).toBe(encoding);
    expect(answer.headers.get("vary")).toBe("Accept-Encoding");
    expect(await answer.text()).toMatch(/console\.log|Mirovela/);
  });

  it("gzips a large JSON answer for a client that accepts it and leaves a small one as it is", async () => {
    const headers = { Authorization: `Bearer ${KEY}`, "Accept-Encoding": "gzip" };
    const large = await fetch(`${base}/api/emails?limit=50`, { headers });
    expect(large.headers.get("content-encoding")).toBe("gzip");
    expect(Array.isArray(await large.json())).toBe(true);
    const plain = await fetch(`${base}/api/emails?limit=50`, { headers: { ...headers, "Accept-Encoding": "identity" } });
    expect(plain.headers.get("content-encoding")).toBeNull();
    const small = await fetch(`${base}/api/auth/login`, { method: "POST", headers, body: JSON.stringify({ token: "wrong" }) });
    expect(small.headers.get("content-encoding")).toBeNull();
  });

  it("sends nothing compressed when compression is switched off, whatever the client accepts", async () => {
    const plainServer = await listen(false, false);
    try {
      const headers = { Authorization: `Bearer ${KEY}`, "Accept-Encoding": "gzip, deflate, br" };
      for (const path of ["/api/emails?limit=50", "/assets/index-AbCdEf12.js", "/"]) {
        const answer = await fetch(plainServer.base + path, { headers });
        expect(answer.ok, path).toBe(true);
        expect(answer.headers.get("content-encoding"), path).toBeNull();
      }
    } finally {
      await plainServer.close();
    }
  });

  it("caches hashed assets for good and the host page never without asking", async () => {
    expect((await fetch(`${base}/assets/index-AbCdEf12.js`)).headers.get("cache-control")).toContain("immutable");
    expect((await fetch(`${base}/`)).headers.get("cache-control")).toBe("no-cache");
  });
});

describe("letters, tasks and the test switches used by the offline store and the mail watcher", () => {
  it("opens, marks and deletes a letter, lists unread ones and the letters kept for offline reading", async () => {
    const unread = await json<{ id: string; flags: string[] }[]>("/api/emails?kind=personal&direction=inbound&unread=true&threaded=false&limit=20");
    expect(unread.length).toBeGreaterThan(0);
    for (const letter of unread) expect(letter.flags).not.toContain("\\Seen");
    const id = unread[0].id;
    expect(await json<{ id: string; body_text: string }>(`/api/emails/${id}`)).toMatchObject({ id, body_text: expect.any(String) });
    expect(await json(`/api/emails/${id}/seen`, { method: "POST", body: JSON.stringify({ seen: true }) })).toEqual({
      flags: expect.arrayContaining(["\\Seen"]),
    });
    expect((await call(`/api/emails/${id}/delete`, { method: "POST" })).status).toBe(204);
    expect((await call(`/api/emails/${id}`)).status).toBe(404);
    const offline = await json<{ id: string; body_text: string }[]>("/api/emails/offline?per_direction=2");
    expect(offline.length).toBeLessThanOrEqual(4);
    expect(offline[0]).toHaveProperty("body_text");
  });

  it("deletes a task (404 the second time) and finishes another", async () => {
    const tasks = await json<{ id: string }[]>("/api/tasks");
    expect((await call(`/api/tasks/${tasks[0].id}`, { method: "DELETE" })).status).toBe(204);
    expect((await call(`/api/tasks/${tasks[0].id}`, { method: "DELETE" })).status).toBe(404);
    expect(await json(`/api/tasks/${tasks[1].id}/status`, { method: "POST", body: JSON.stringify({ status: "done" }) })).toMatchObject({ status: "done" });
    expect(await json<string[]>("/api/__test/changes")).toEqual([
      `DELETE /api/tasks/${tasks[0].id}`,
      `DELETE /api/tasks/${tasks[0].id}`,
      `POST /api/tasks/${tasks[1].id}/status`,
    ]);
  });

  it("drops every request but the test ones while switched off, and answers again when switched back", async () => {
    await call("/api/__test/state", { method: "POST", body: JSON.stringify({ offline: true }) });
    await expect(fetch(`${base}/api/health?probe=1`)).rejects.toThrow();
    await call("/api/__test/state", { method: "POST", body: JSON.stringify({ offline: false }) });
    expect((await fetch(`${base}/api/health?probe=1`)).status).toBe(200);
  });

  it("receives a new letter on request", async () => {
    const letter = await json<{ id: string }>("/api/__test/letters", { method: "POST", body: JSON.stringify({ from_name: "Ольга", subject: "Привет" }) });
    const unread = await json<{ id: string }[]>("/api/emails?kind=personal&direction=inbound&unread=true&limit=20");
    expect(unread.map((item) => item.id)).toContain(letter.id);
  });
});
