import { describe, expect, it } from "vitest";
import { jobTypeLabel } from "./jobLabels.ts";
import { menuInOrder, pinnedEntries, sheetEntries, titleFor } from "./menu.ts";

const labels = (entries: { label: string }[]) => entries.map((entry) => entry.label);

describe("menu order", () => {
  it("puts the saved paths first and the rest in default order", () => {
    expect(labels(menuInOrder(["/mail", "/board"]))).toEqual([
      "Почта",
      "Задачки",
      "Сводка",
      "Чат",
      "Поиск по почте",
      "Обращения",
      "Календарь",
      "Операции",
      "Настройки",
    ]);
  });

  it("skips paths without an entry and repeated paths", () => {
    expect(labels(menuInOrder(["/nowhere", "/settings", 42, "/settings"])).slice(0, 2)).toEqual(["Настройки", "Сводка"]);
  });

  it.each([[[]], [null], [undefined]])("uses the default order for %j", (order) => {
    expect(labels(menuInOrder(order))[0]).toBe("Сводка");
    expect(menuInOrder(order)).toHaveLength(9);
  });

  it("keeps the phone tab bar and sheet in default order", () => {
    expect(labels(pinnedEntries())).toEqual(["Сводка", "Почта", "Календарь", "Задачки"]);
    expect(labels(sheetEntries())).toEqual(["Чат", "Поиск по почте", "Обращения", "Операции", "Настройки"]);
  });
});

describe("title bar text", () => {
  it.each([
    ["/", ""],
    ["/board", ""],
    ["/settings", ""],
    ["/jobs/123", ""],
    ["/login", "Mirovela"],
    ["/mail", "Почта"],
    ["/mail/3f2a-11", "Почта"],
    ["/mail/new", "Почта"],
    ["/chat", "Чат"],
    ["/search", "Поиск по почте"],
    ["/mailbox", "Mirovela"],
    ["/unknown", "Mirovela"],
  ])("%s shows %j", (path, title) => {
    expect(titleFor(path)).toBe(title);
  });
});

describe("job type labels", () => {
  it("names known types and shows unknown ones raw", () => {
    expect(jobTypeLabel("imap_sync")).toBe("Синхронизация почты");
    expect(jobTypeLabel("style_profile")).toBe("Профиль стиля");
    expect(jobTypeLabel("mystery_job")).toBe("mystery_job");
    expect(jobTypeLabel("toString")).toBe("toString");
  });
});
