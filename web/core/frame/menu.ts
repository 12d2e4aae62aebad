import type { IconName } from "../ui/Icon.tsx";

export interface NavEntry {
  path: string;
  label: string;
  icon: IconName;
}

export const NAV_ENTRIES: readonly NavEntry[] = [
  { path: "/", label: "Сводка", icon: "grid" },
  { path: "/chat", label: "Чат", icon: "chat" },
  { path: "/mail", label: "Почта", icon: "mail" },
  { path: "/search", label: "Поиск по почте", icon: "search" },
  { path: "/cases", label: "Обращения", icon: "inbox" },
  { path: "/board", label: "Задачки", icon: "tasks" },
  { path: "/calendar", label: "Календарь", icon: "clock" },
  { path: "/jobs", label: "Операции", icon: "database" },
  { path: "/settings", label: "Настройки", icon: "settings" },
];

const PINNED_PATHS: readonly string[] = ["/", "/mail", "/calendar", "/board"];

export function pinnedEntries(): NavEntry[] {
  return PINNED_PATHS.map((path) => NAV_ENTRIES.find((entry) => entry.path === path)!);
}

export function sheetEntries(): NavEntry[] {
  return NAV_ENTRIES.filter((entry) => !PINNED_PATHS.includes(entry.path));
}

/** The entries named in the saved order first, in its order; the rest in default order. */
export function menuInOrder(order: readonly unknown[] | null | undefined): NavEntry[] {
  if (!order || order.length === 0) return [...NAV_ENTRIES];
  const chosen: NavEntry[] = [];
  for (const path of order) {
    const entry = NAV_ENTRIES.find((candidate) => candidate.path === path);
    if (entry && !chosen.includes(entry)) chosen.push(entry);
  }
  return [...chosen, ...NAV_ENTRIES.filter((entry) => !chosen.includes(entry))];
}

/** `/` matches only itself; other entries match themselves and their sub-paths. */
export function isEntryActive(entryPath: string, location: string): boolean {
  if (entryPath === "/") return location === "/";
  return location === entryPath || location.startsWith(`${entryPath}/`);
}

const UNTITLED_SECTIONS = new Set(["", "cases", "board", "calendar", "jobs", "settings"]);

/** The untranslated title-bar text for a location. */
export function titleFor(location: string): string {
  const firstSegment = location.split("/")[1] ?? "";
  if (UNTITLED_SECTIONS.has(firstSegment)) return "";
  if (location === "/login") return "Mirovela";
  const entry = NAV_ENTRIES.find((candidate) => candidate.path !== "/" && isEntryActive(candidate.path, location));
  return entry?.label ?? "Mirovela";
}
