import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { ENGLISH_TABLE } from "./englishTable.ts";
import { countWithNoun, currentLanguage, dateLocale, pluralRu, setLanguage, translate } from "./language.ts";
import { LanguageSwitch } from "./LanguageSwitch.tsx";
import { useLanguage } from "./useLanguage.ts";
import expectedKeys from "./tableKeys.fixture.json";

describe("English table", () => {
  it("holds every key of the list, in its order, before the texts added since", () => {
    expect(expectedKeys).toHaveLength(546);
    expect([...ENGLISH_TABLE.keys()].slice(0, expectedKeys.length)).toEqual(expectedKeys);
  });

  it("renders every key in English", () => {
    for (const [russian, english] of ENGLISH_TABLE) {
      expect(english.trim(), russian).not.toBe("");
      expect(/[А-Яа-яЁё]/.test(english), `${russian} → ${english}`).toBe(false);
    }
  });

  it.each([
    ["Нет связи с сервером", "No connection to"],
    ["В", "To"],
    ["за", "last"],
    ["из", "of"],
    ["Инициатор:", "Organiser:"],
    ["И ещё писем: {n}", "And {n} more"],
    ["И ещё задач: {n}", "And {n} more tasks"],
    ["Изменить", "Edit"],
    ["Редактировать", "Edit"],
    ["Все", "All"],
    ["Всё", "All"],
    ["Private by design", "Private by design"],
    ["ГБ", "GB"],
  ])("renders %j as %j", (russian, english) => {
    expect(ENGLISH_TABLE.get(russian)).toBe(english);
  });
});

describe("language state", () => {
  it.each([
    [null, "ru-RU", "ru"],
    ["fr", "RU", "ru"],
    ["xx", "uk-UA", "en"],
    [null, "en-GB", "en"],
    ["en", "ru-RU", "en"],
    ["ru", "en-US", "ru"],
  ])("stored %j with browser %j gives %j", (stored, browser, expected) => {
    if (stored !== null) localStorage.setItem("kestrova_lang", stored);
    vi.spyOn(navigator, "language", "get").mockReturnValue(browser);
    expect(currentLanguage()).toBe(expected);
  });

  it("stores the choice, sets lang and announces the switch", () => {
    const heard = vi.fn();
    window.addEventListener("kestrova:lang", heard);
    setLanguage("en");
    window.removeEventListener("kestrova:lang", heard);
    expect(localStorage.getItem("kestrova_lang")).toBe("en");
    expect(document.documentElement.lang).toBe("en");
    expect(heard).toHaveBeenCalledTimes(1);
    expect(dateLocale()).toBe("en-US");
  });

  it("translates only in English mode and leaves unknown texts in Russian", () => {
    expect(translate("Почта")).toBe("Почта");
    setLanguage("en");
    expect(translate("Почта")).toBe("Mail");
    expect(translate("Текст, которого нет в таблице")).toBe("Текст, которого нет в таблице");
  });
});

describe("English table on demand", () => {
  // A fresh copy of the module, as a page that has not needed English yet.
  async function freshLanguageModule() {
    vi.resetModules();
    return import("./language.ts");
  }

  it("is not there until English is needed, then translates", async () => {
    localStorage.setItem("kestrova_lang", "en");
    const language = await freshLanguageModule();
    expect(language.translate("Почта")).toBe("Почта");
    await language.languageReady();
    expect(language.translate("Почта")).toBe("Mail");
  });

  it("needs nothing in Russian", async () => {
    const language = await freshLanguageModule();
    await language.languageReady();
    localStorage.setItem("kestrova_lang", "en");
    expect(language.translate("Почта")).toBe("Почта");
  });

  it("announces a switch to English only once the table is there", async () => {
    const language = await freshLanguageModule();
    const heard = vi.fn(() => language.translate("Почта"));
    window.addEventListener("kestrova:lang", heard);
    language.setLanguage("en");
    expect(heard).not.toHaveBeenCalled();
    await language.loadEnglishTable();
    await Promise.resolve();
    window.removeEventListener("kestrova:lang", heard);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(heard).toHaveReturnedWith("Mail");
  });
});

describe("plurals", () => {
  it.each([
    [1, "задача"],
    [2, "задачи"],
    [4, "задачи"],
    [5, "задач"],
    [11, "задач"],
    [12, "задач"],
    [14, "задач"],
    [21, "задача"],
    [22, "задачи"],
    [111, "задач"],
    [0, "задач"],
    [-1, "задача"],
  ])("pluralRu(%i) is %s", (count, form) => {
    expect(pluralRu(count, "задача", "задачи", "задач")).toBe(form);
  });

  it("counts in Russian with the Russian form and digit grouping", () => {
    expect(countWithNoun(21, "задача", "задачи", "задач")).toBe("21 задача");
    expect(countWithNoun(12, "задача", "задачи", "задач")).toBe("12 задач");
    expect(countWithNoun(1234, "задача", "задачи", "задач")).toBe(`${(1234).toLocaleString("ru-RU")} задачи`);
    expect(countWithNoun(1234, "задача", "задачи", "задач")).not.toBe("1234 задачи");
  });

  it("counts in English with the one form only for exactly 1", () => {
    setLanguage("en");
    expect(countWithNoun(21, "задача", "задачи", "задач")).toBe("21 tasks");
    expect(countWithNoun(1, "задача", "задачи", "задач")).toBe("1 task");
    expect(countWithNoun(1234, "письмо", "письма", "писем")).toBe("1,234 letters");
  });
});

describe("language switch", () => {
  function Probe() {
    useLanguage();
    return <span>{translate("Почта")}</span>;
  }

  it("marks the current language pressed and redraws subscribers on a switch", async () => {
    render(
      <>
        <LanguageSwitch />
        <Probe />
      </>,
    );
    expect(screen.getByRole("group", { name: "Язык интерфейса" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "RU" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByText("Почта")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "EN" }));
    expect(screen.getByText("Mail")).toBeInTheDocument();
    expect(screen.getByRole("group", { name: "Language" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "EN" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByRole("button", { name: "EN" })).toHaveAttribute("title", "English");
    act(() => setLanguage("ru"));
    expect(document.documentElement.lang).toBe("ru");
    expect(screen.getByText("Почта")).toBeInTheDocument();
  });
});
