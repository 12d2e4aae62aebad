import type { ChatMode } from "../../core/api/types.ts";
import type { IconName } from "../../core/ui/Icon.tsx";

/** What differs between the places that show the chat view. */
export interface ChatPlace {
  mode: ChatMode;
  /** The page's name, its level-one heading (drawn for assistive technology only). */
  pageTitle: string;
  compact: boolean;
  newLabel: string;
  placeholder: string;
  emptyIcon: IconName;
  emptyTitle: string;
  emptyText: string;
  /** Russian texts sent as they are; their labels follow the interface language. */
  suggestions: string[];
}

export const CHAT_PAGE: ChatPlace = {
  mode: "chat",
  pageTitle: "Чат",
  compact: false,
  newLabel: "Новый чат",
  placeholder: "Спроси что-нибудь…",
  emptyIcon: "chat",
  emptyTitle: "Начни разговор",
  emptyText: "Локальная модель отвечает прямо на этом компьютере — переписка никуда не отправляется.",
  suggestions: ["Что у меня сегодня?", "Что горит в задачах?", "Сколько писем без ответа?", "Что писали про расписание Сорвалии?"],
};

export const ASK_WINDOW: ChatPlace = {
  ...CHAT_PAGE,
  compact: true,
  placeholder: "Скажи или напиши: поставь задачу, что у меня сегодня…",
  emptyText: "Секретарь посмотрит календарь, задачи и почту сам.",
};

export const MAIL_SEARCH: ChatPlace = {
  mode: "email_rag",
  pageTitle: "Поиск по почте",
  compact: false,
  newLabel: "Новый запрос",
  placeholder: "О чём договорились с… / когда прислали…",
  emptyIcon: "search",
  emptyTitle: "Спроси про свою почту",
  emptyText: "Ассистент найдёт подходящие письма и ответит по ним, показав, на какие именно опирался.",
  suggestions: [],
};
