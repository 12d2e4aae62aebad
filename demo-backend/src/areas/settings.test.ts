import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { AccountBody, CalendarTestResult, CorpusStats, Lesson, ModelInfo, ProvidersAnswer, SettingsAnswer } from "../../../web/core/api/types.ts";
import { createDemoServer } from "../server.ts";

const KEY = "test-key";
let base = "";
let close: () => void;

beforeAll(async () => {
  const { server } = createDemoServer({ accessKey: KEY, staticDir: "/nonexistent", testMode: true });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  close = () => {
    server.close();
    server.closeAllConnections();
  };
});
afterAll(() => close());
beforeEach(() => call("/api/__test/reset", "POST"));

async function call(path: string, method = "GET", body?: unknown): Promise<{ status: number; text: string; json: () => unknown }> {
  const answer = await fetch(base + path, {
    method,
    headers: { Authorization: `Bearer ${KEY}`, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await answer.text();
  return { status: answer.status, text, json: () => JSON.parse(text) };
}

async function ok<T>(path: string, method = "GET", body?: unknown): Promise<T> {
  const answer = await call(path, method, body);
  expect(answer.status, `${method} ${path}: ${answer.text}`).toBeLessThan(300);
  return (answer.text === "" ? undefined : answer.json()) as T;
}

const secretMatches = async (secret: string, value: string) => (await ok<{ matches: boolean }>("/api/__test/secret-check", "POST", { secret, value })).matches;

const ACCOUNT: AccountBody = {
  username: "belova@school-sorvalia.ru",
  password: "s3cret-mail-pass",
  imap_host: "imap.yandex.ru",
  imap_port: 993,
  imap_use_ssl: true,
  smtp_host: "smtp.yandex.ru",
  smtp_port: 587,
  smtp_mode: "starttls",
  smtp_username: null,
  smtp_password: null,
  sync_folders: ["INBOX", "Sent"],
  backfill_window_days: null,
};

describe("application settings", () => {
  it("supplies every key the settings page reads", async () => {
    const { settings } = await ok<SettingsAnswer>("/api/settings");
    for (const key of [
      "profile.about",
      "mail.signature_html",
      "cases.source_addresses",
      "ollama.embed_model",
      "rag.top_k",
      "rag.candidates",
      "rag.rerank",
      "draft.instructions",
    ]) {
      expect(settings, key).toHaveProperty([key]);
    }
  });

  it.each([
    ["rag.top_k", 31],
    ["rag.sent_boost", 0.5],
    ["sync.interval_seconds", 10],
    ["style.sample_size", 12.5],
    ["rag.rerank", "yes"],
  ])("refuses %s = %j with the key in the reason", async (key, value) => {
    const { settings } = await ok<SettingsAnswer>("/api/settings");
    const answer = await call("/api/settings", "PUT", { ...settings, [key]: value });
    expect(answer.status).toBe(422);
    expect(answer.text).toContain(key);
  });
});

describe("mail account", () => {
  it("stores the password without returning it and keeps it when null is sent", async () => {
    const saved = await call("/api/settings/account", "PUT", ACCOUNT);
    expect(saved.status).toBe(200);
    expect(saved.text).not.toContain(ACCOUNT.password);
    expect(saved.json()).toMatchObject({ username: ACCOUNT.username, has_password: true, has_smtp_password: false, backfill_window_days: null });
    await ok("/api/settings/account", "PUT", { ...ACCOUNT, password: null, smtp_port: 2525 });
    expect(await secretMatches("account", ACCOUNT.password!)).toBe(true);
    expect((await call("/api/settings")).text).not.toContain(ACCOUNT.password);
  });

  it("tests the stored account: folders on success, a readable reason on failure", async () => {
    await ok("/api/settings/account", "PUT", ACCOUNT);
    expect(await ok("/api/settings/account/test", "POST")).toEqual({
      imap: { ok: true, error: "", folders: expect.arrayContaining(["INBOX"]) },
      smtp: { ok: true, error: "" },
    });
    await ok("/api/settings/account", "PUT", { ...ACCOUNT, imap_host: "imap.school.invalid", smtp_mode: "ssl" });
    const failed = await ok<{ imap: { ok: boolean; error: string }; smtp: { ok: boolean; error: string } }>("/api/settings/account/test", "POST");
    expect(failed.imap).toEqual({ ok: false, error: "сервер imap.school.invalid не найден (DNS)" });
    expect(failed.smtp.ok).toBe(false);
    expect(failed.smtp.error).toContain("587");
  });

  it("refuses an account without a host", async () => {
    const answer = await call("/api/settings/account", "PUT", { ...ACCOUNT, imap_host: " " });
    expect(answer.status).toBe(422);
    expect(answer.text).toContain("imap_host");
  });
});

describe("cloud catalogues", () => {
  it("stores a key it never returns, lists picked models in /api/models and limits picks to three in all", async () => {
    const before = await ok<ProvidersAnswer>("/api/settings/ai-providers");
    expect(before.providers.map((provider) => [provider.provider, provider.has_key])).toEqual([
      ["openrouter", false],
      ["polza", false],
    ]);
    expect((await call("/api/settings/ai-providers/openrouter/models")).status).toBe(400);
    const saved = await call("/api/settings/ai-providers", "PUT", {
      provider: "openrouter",
      api_key: "sk-or-v1-abcdef",
      models: ["openai/gpt-4o", "anthropic/claude-sonnet-4"],
    });
    expect(saved.text).not.toContain("sk-or-v1-abcdef");
    expect(await secretMatches("provider:openrouter", "sk-or-v1-abcdef")).toBe(true);
    const catalogue = await ok<{ models: unknown[] }>("/api/settings/ai-providers/openrouter/models");
    expect(catalogue.models.length).toBeGreaterThan(20);
    const models = await ok<ModelInfo[]>("/api/models");
    expect(models.filter((model) => model.provider === "openrouter").map((model) => model.name)).toEqual([
      "openrouter::openai/gpt-4o",
      "openrouter::anthropic/claude-sonnet-4",
    ]);
    const tooMany = await call("/api/settings/ai-providers", "PUT", { provider: "polza", api_key: "pz-key-123", models: ["gpt-4o", "deepseek-v3"] });
    expect(tooMany.status).toBe(422);
    await ok("/api/settings/ai-providers", "PUT", { provider: "polza", api_key: "pz-key-123", models: ["deepseek-v3"] });
    // No api_key keeps the stored one; an empty one removes it.
    await ok("/api/settings/ai-providers", "PUT", { provider: "polza", models: ["deepseek-v3"] });
    expect(await secretMatches("provider:polza", "pz-key-123")).toBe(true);
    const removed = await ok<ProvidersAnswer>("/api/settings/ai-providers", "PUT", { provider: "polza", api_key: "", models: ["deepseek-v3"] });
    expect(removed.providers.find((provider) => provider.provider === "polza")).toMatchObject({ has_key: false, models: ["deepseek-v3"] });
  });
});

describe("calendar connection", () => {
  it("saves with the password kept when null, tests the stored connection", async () => {
    const saved = await call("/api/calendar", "PUT", {
      url: "https://caldav.fastmail.com/dav/",
      username: "anna@fastmail.com",
      path: "",
      password: "app-pass-1",
      has_password: false,
      timezone: "Europe/Moscow",
    });
    expect(saved.text).not.toContain("app-pass-1");
    expect(saved.json()).toMatchObject({ url: "https://caldav.fastmail.com/dav/", has_password: true, timezone: "Europe/Moscow" });
    const tested = await ok<CalendarTestResult>("/api/calendar/test", "POST");
    expect(tested.ok).toBe(true);
    expect(tested.calendars?.map((calendar) => calendar.name)).toContain("Работа");
    await ok("/api/calendar", "PUT", { url: "https://dav.school.invalid", username: "anna", path: "", password: null });
    expect(await secretMatches("calendar", "app-pass-1")).toBe(true);
    expect(await ok("/api/calendar/test", "POST")).toEqual({ ok: false, error: "Сервер dav.school.invalid не найден" });
  });
});

describe("lessons and samples", () => {
  it("adds, switches and deletes a lesson", async () => {
    expect((await call("/api/lessons", "POST", { rule: "   " })).status).toBe(422);
    await ok("/api/lessons", "POST", { rule: "  Не писать «срочно» в теме  " });
    const added = (await ok<Lesson[]>("/api/lessons")).find((lesson) => lesson.rule === "Не писать «срочно» в теме")!;
    expect(added.active).toBe(true);
    await ok(`/api/lessons/${added.id}/active`, "POST", { active: false });
    expect((await ok<Lesson[]>("/api/lessons")).find((lesson) => lesson.id === added.id)?.active).toBe(false);
    await ok(`/api/lessons/${added.id}`, "DELETE");
    expect((await call(`/api/lessons/${added.id}`, "DELETE")).status).toBe(404);
  });

  it("imports rows, skipping those without id or text, adding or replacing", async () => {
    const start = await ok<CorpusStats>("/api/exemplars/stats");
    const rows = [{ id: "a", text: "Добрый день!", type: "greeting" }, { id: "b", text: "Письмо" }, { id: "c" }, { text: "без id" }, "строка"];
    expect(await ok("/api/exemplars/import?replace=false", "POST", { rows })).toEqual({ imported: 2, total: start.total + 2, skipped: 3 });
    expect(await ok("/api/exemplars/import?replace=true", "POST", { rows })).toEqual({ imported: 2, total: 2, skipped: 3 });
    expect(await ok("/api/exemplars/stats")).toEqual({ total: 2, by_type: { greeting: 1, full_letter: 1 } });
    expect((await call("/api/exemplars/import?replace=maybe", "POST", { rows })).status).toBe(422);
  });
});
