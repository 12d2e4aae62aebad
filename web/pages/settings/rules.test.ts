import { describe, expect, it } from "vitest";
import { accountBody, EMPTY_ACCOUNT_FORM, formFromAccount, withFolder, withSmtpMode } from "./account.ts";
import { parseJsonLines, importMessage } from "./corpus.ts";
import { moveBefore, shownOrder, swapWithNeighbour, MENU_PATHS } from "./menuOrder.ts";
import { misfits, NUMBER_FIELDS, numberFits } from "./numbers.ts";
import { playbookSections, playbookSize } from "./playbook.ts";
import { pickedCount, priceText, searchCatalogue, withPick } from "./providers/catalogue.ts";
import { mergeAnswer, settingsToSend } from "./settingsObject.ts";
import type { CatalogueModel } from "../../core/api/types.ts";

describe("mail account body", () => {
  it("sends nulls for empty secrets and backfill, the folders split and trimmed, numbers for ports", () => {
    const body = accountBody({
      ...EMPTY_ACCOUNT_FORM,
      username: "anna@school.ru",
      imap_host: "imap.school.ru",
      smtp_host: "smtp.school.ru",
      imap_port: "993",
      smtp_port: "2525",
      sync_folders: "INBOX, , Sent ,",
      backfill_window_days: "",
    });
    expect(body).toEqual({
      username: "anna@school.ru",
      password: null,
      imap_host: "imap.school.ru",
      imap_port: 993,
      imap_use_ssl: true,
      smtp_host: "smtp.school.ru",
      smtp_port: 2525,
      smtp_mode: "starttls",
      smtp_username: null,
      smtp_password: null,
      sync_folders: ["INBOX", "Sent"],
      backfill_window_days: null,
    });
    expect(accountBody({ ...EMPTY_ACCOUNT_FORM, backfill_window_days: "0", password: "p", smtp_username: "u", smtp_password: "s" })).toMatchObject({
      backfill_window_days: 0,
      password: "p",
      smtp_username: "u",
      smtp_password: "s",
    });
  });

  it("starts a stored account's form with empty passwords and joined folders", () => {
    const form = formFromAccount({
      username: "anna@school.ru",
      imap_host: "imap.school.ru",
      imap_port: 993,
      imap_use_ssl: true,
      smtp_host: "smtp.school.ru",
      smtp_port: 465,
      smtp_mode: "ssl",
      smtp_username: null,
      sync_folders: ["INBOX", "Sent"],
      backfill_window_days: null,
      has_password: true,
      has_smtp_password: true,
    });
    expect(form).toMatchObject({ password: "", smtp_password: "", smtp_username: "", sync_folders: "INBOX, Sent", backfill_window_days: "", smtp_port: "465" });
    expect(formFromAccount(null)).toEqual(EMPTY_ACCOUNT_FORM);
  });

  it.each([
    ["starttls", "587", "ssl", "465"],
    ["ssl", "465", "starttls", "587"],
    ["starttls", "2525", "ssl", "2525"],
    ["ssl", "587", "ssl", "465"],
  ] as const)("switching %s:%s to %s gives port %s", (from, port, to, expected) => {
    expect(withSmtpMode({ ...EMPTY_ACCOUNT_FORM, smtp_mode: from, smtp_port: port }, to).smtp_port).toBe(expected);
  });

  it("adds a folder from the test only once", () => {
    expect(withFolder("INBOX, Sent", "Архив")).toBe("INBOX, Sent, Архив");
    expect(withFolder("INBOX,  Sent ", "Sent")).toBe("INBOX,  Sent ");
  });
});

describe("number fields", () => {
  it.each([
    ["sync.interval_seconds", 30, true],
    ["sync.interval_seconds", 29, false],
    ["sync.interval_seconds", 86400, true],
    ["style.rebuild_every_sent", 0, true],
    ["style.rebuild_every_sent", -1, false],
    ["rag.sent_boost", 1, true],
    ["rag.sent_boost", 1.5, true],
    ["rag.sent_boost", 1.3, true],
    ["rag.sent_boost", 1.25, false],
    ["rag.sent_boost", 5.1, false],
    ["style.sample_size", 5000, true],
    ["style.sample_size", 5001, false],
    ["style.sample_size", 2.5, false],
    ["rag.candidates", 4, false],
    ["rag.candidates", 100, true],
    ["rag.top_k", 0, false],
    ["rag.top_k", 30, true],
    ["rag.top_k", 31, false],
    ["rag.top_k", "", false],
    ["rag.top_k", Number.NaN, false],
  ])("%s = %j fits: %s", (key, value, fits) => {
    expect(numberFits(NUMBER_FIELDS[key], value)).toBe(fits);
  });

  it("lists the keys that keep the form from being sent", () => {
    expect(misfits({ "rag.top_k": 31, "rag.candidates": 40, "profile.about": "x" })).toEqual(["rag.top_k"]);
    expect(misfits({ "rag.top_k": 8 })).toEqual([]);
  });
});

describe("menu order", () => {
  it("drops unknown saved paths and appends the missing ones in default order", () => {
    expect(shownOrder(["/board", "/nowhere", "/mail", "/board"])).toEqual([
      "/board",
      "/mail",
      "/",
      "/chat",
      "/search",
      "/cases",
      "/calendar",
      "/jobs",
      "/settings",
    ]);
    expect(shownOrder(undefined)).toEqual(MENU_PATHS);
  });

  it.each([
    ["/settings", "/", ["/settings", "/", "/chat", "/mail", "/search", "/cases", "/board", "/calendar", "/jobs"]],
    ["/", "/mail", ["/chat", "/", "/mail", "/search", "/cases", "/board", "/calendar", "/jobs", "/settings"]],
    ["/mail", "/mail", MENU_PATHS],
  ])("dropping %s on %s puts it just before that row", (dragged, target, expected) => {
    expect(moveBefore(MENU_PATHS, dragged, target)).toEqual(expected);
  });

  it("swaps with a neighbour and leaves the ends alone", () => {
    expect(swapWithNeighbour(["a", "b", "c"], 0, 1)).toEqual(["b", "a", "c"]);
    expect(swapWithNeighbour(["a", "b", "c"], 2, -1)).toEqual(["a", "c", "b"]);
    expect(swapWithNeighbour(["a", "b", "c"], 0, -1)).toEqual(["a", "b", "c"]);
    expect(swapWithNeighbour(["a", "b", "c"], 2, 1)).toEqual(["a", "b", "c"]);
  });
});

describe("cloud catalogues", () => {
  const model = (model_id: string, display_name: string, purpose: string): CatalogueModel => ({ model_id, display_name, purpose, pricing: null });

  it("allows three picks over both catalogues", () => {
    let picks: Record<string, string[]> = { openrouter: ["a", "b"], polza: [] };
    picks = withPick(picks, "polza", "c");
    expect(pickedCount(picks)).toBe(3);
    expect(withPick(picks, "openrouter", "d")).toEqual({ openrouter: ["a", "b"], polza: ["c"] });
    expect(withPick({ openrouter: ["a"] }, "openrouter", "a")).toEqual({ openrouter: ["a"] });
  });

  it.each([
    [{ prompt_per_million: 0.0015, completion_per_million: 12.5, currency: "USD" }, "$0,0015 вход · $13 ответ / 1 млн"],
    [{ prompt_per_million: 3, completion_per_million: 15, currency: "USD" }, "$3 вход · $15 ответ / 1 млн"],
    [{ prompt_per_million: 0.15, completion_per_million: null, currency: "RUB" }, "₽0,15 вход · — ответ / 1 млн"],
    [{ prompt_per_million: 0, completion_per_million: 1740, currency: "RUB" }, "₽0 вход · ₽1\u00a0740 ответ / 1 млн"],
    [{ prompt_per_million: 2.456, completion_per_million: 8, currency: "EUR" }, "EUR 2,46 вход · EUR 8 ответ / 1 млн"],
    [{ prompt_per_million: null, completion_per_million: null, currency: "USD" }, "цена не указана"],
    [null, "цена не указана"],
  ])("prices %j as %s", (pricing, text) => {
    expect(priceText(pricing)).toBe(text);
  });

  it("searches names, ids and purposes, leaves picked ones out, and caps the list", () => {
    const many = Array.from({ length: 40 }, (_, i) => model(`m/${i}`, `Model ${i}`, i === 7 ? "Пишет код" : "Письма"));
    expect(searchCatalogue(many, [], "")).toHaveLength(10);
    expect(searchCatalogue(many, [], "model")).toHaveLength(30);
    expect(searchCatalogue(many, [], "  КОД ").map((found) => found.model_id)).toEqual(["m/7"]);
    expect(searchCatalogue(many, ["m/7"], "код")).toEqual([]);
  });
});

describe("sample corpus file", () => {
  it("keeps the JSON objects, skips blank lines and counts broken ones by line number", () => {
    const text = ['{"id":"1","text":"a"}', "", "   ", "not json", '{"id":"2","text":"b"}\r', "[1,2]", '{"id":"3"}'].join("\n");
    expect(parseJsonLines(text)).toEqual({
      rows: [{ id: "1", text: "a" }, { id: "2", text: "b" }, { id: "3" }],
      unreadable: [4, 6],
    });
    expect(parseJsonLines("\n\n  \n")).toEqual({ rows: [], unreadable: [] });
  });

  it("reports what was imported, skipped and unreadable", () => {
    expect(importMessage({ imported: 3, total: 17, skipped: 0 }, 1)).toBe("Загружено 3, всего в корпусе 17, нечитаемых строк: 1");
    expect(importMessage({ imported: 2, total: 2, skipped: 1 }, 0)).toBe("Загружено 2, всего в корпусе 2, пропущено без id/text: 1");
  });
});

describe("playbook outline", () => {
  it("lists level-two headings without numbers and bold marks", () => {
    expect(playbookSections("## 1. **Тон писем**\n### Не раздел\nтекст\n##  Сроки\n##Слитно\n## ## нет")).toEqual(["Тон писем", "Сроки"]);
  });

  it.each([
    ["", 0, 0],
    ["## А\n## Б\nтекст", 3, 15],
  ])("counts lines and characters of %j", (text, lines, characters) => {
    expect(playbookSize(text)).toEqual({ lines, characters });
  });
});

describe("settings object", () => {
  it("sends every card's edits with the shared-mailbox text as a list", () => {
    const edited = { "profile.about": "Завуч", "ui.nav_order": ["/mail"], "cases.source_addresses": ["old@school.ru"] };
    expect(settingsToSend(edited, " a@school.ru, ,b@school.ru ", { "mail.signature_html": "<p>А</p>" })).toEqual({
      "profile.about": "Завуч",
      "ui.nav_order": ["/mail"],
      "cases.source_addresses": ["a@school.ru", "b@school.ru"],
      "mail.signature_html": "<p>А</p>",
    });
  });

  it("takes the answer but keeps a key edited again while the save was under way", () => {
    const sent = { "profile.about": "А", "rag.top_k": 8 };
    const current = { "profile.about": "АБ", "rag.top_k": 8 };
    expect(mergeAnswer(current, sent, { "profile.about": "А", "rag.top_k": 8, "sync.enabled": true })).toEqual({
      "profile.about": "АБ",
      "rag.top_k": 8,
      "sync.enabled": true,
    });
  });
});
