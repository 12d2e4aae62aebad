// The menu order card's rules: which items are shown in which order, and how a
// drop or a button moves one.
import { NAV_ENTRIES } from "../../core/frame/menu.ts";

export const MENU_PATHS: readonly string[] = NAV_ENTRIES.map((entry) => entry.path);

export function menuLabel(path: string): string {
  return NAV_ENTRIES.find((entry) => entry.path === path)?.label ?? path;
}

/** Saved paths that are menu items, in their order, then the missing items in default order. */
export function shownOrder(saved: unknown): string[] {
  const chosen: string[] = [];
  if (Array.isArray(saved)) {
    for (const path of saved) {
      if (typeof path === "string" && MENU_PATHS.includes(path) && !chosen.includes(path)) chosen.push(path);
    }
  }
  return [...chosen, ...MENU_PATHS.filter((path) => !chosen.includes(path))];
}

/** The dragged item taken out, then put where the target row stands in what remains. */
export function moveBefore(order: readonly string[], dragged: string, target: string): string[] {
  if (dragged === target || !order.includes(dragged) || !order.includes(target)) return [...order];
  const rest = order.filter((path) => path !== dragged);
  rest.splice(rest.indexOf(target), 0, dragged);
  return rest;
}

/** Swaps the row at `index` with its neighbour above (-1) or below (+1). */
export function swapWithNeighbour(order: readonly string[], index: number, direction: -1 | 1): string[] {
  const other = index + direction;
  if (index < 0 || index >= order.length || other < 0 || other >= order.length) return [...order];
  const next = [...order];
  [next[index], next[other]] = [next[other], next[index]];
  return next;
}
