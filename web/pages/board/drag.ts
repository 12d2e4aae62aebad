// Moving cards between columns by dragging: one state machine for the mouse
// (native drag and drop) and for a finger or pen (pointer capture on the
// handle, a floating preview, edge scrolling of the board).
import type { TaskCategory } from "../../core/api/types.ts";
import { isCategory } from "./board.ts";

export type DragMode = "mouse" | "touch";

export interface DragState {
  taskId: string | null;
  mode: DragMode | null;
  /** The column the card stands in. */
  from: TaskCategory | null;
  /** The column under the pointer. */
  over: TaskCategory | null;
  /** Where the finger's preview is drawn. */
  pointer: { x: number; y: number } | null;
}

export const IDLE: DragState = { taskId: null, mode: null, from: null, over: null, pointer: null };

export type DragAction =
  | { type: "start"; mode: DragMode; taskId: string; from: TaskCategory; x?: number; y?: number }
  | { type: "over"; category: TaskCategory | null }
  | { type: "move"; x: number; y: number; category: TaskCategory | null }
  | { type: "end" };

export function dragReducer(state: DragState, action: DragAction): DragState {
  switch (action.type) {
    case "start":
      return {
        taskId: action.taskId,
        mode: action.mode,
        from: action.from,
        // A finger starts over the card's own column.
        over: action.mode === "touch" ? action.from : null,
        pointer: action.mode === "touch" && action.x !== undefined && action.y !== undefined ? { x: action.x, y: action.y } : null,
      };
    case "over":
      if (state.taskId === null || state.over === action.category) return state;
      return { ...state, over: action.category };
    case "move":
      if (state.taskId === null || state.mode !== "touch") return state;
      return { ...state, over: action.category, pointer: { x: action.x, y: action.y } };
    case "end":
      return IDLE;
  }
}

/** What a drop on `target` changes: nothing on no column or on the card's own column. */
export function dropMove(taskId: string | null, from: TaskCategory | null, target: TaskCategory | null): { taskId: string; category: TaskCategory } | null {
  if (taskId === null || target === null || target === from) return null;
  return { taskId, category: target };
}

const INTERACTIVE = "button, a, input, textarea, select";

/** A native drag that begins on a control inside the card is not a card drag. */
export function startsOnControl(target: EventTarget | null, card: Element): boolean {
  if (!(target instanceof Element)) return false;
  const control = target.closest(INTERACTIVE);
  return control !== null && card.contains(control);
}

/** The column holding an element: the nearest ancestor carrying a known category marker. */
export function categoryAt(element: Element | null): TaskCategory | null {
  let current: Element | null = element;
  while (current) {
    const marker = current.getAttribute("data-task-category");
    if (marker !== null && isCategory(marker)) return marker;
    current = current.parentElement;
  }
  return null;
}

const EDGE_PX = 48;
const EDGE_STEP_PX = 16;

/** How far to scroll the board for a finger at `x`: toward the near edge, else none. */
export function edgeScroll(x: number, board: { left: number; right: number }): number {
  if (x - board.left < EDGE_PX) return -EDGE_STEP_PX;
  if (board.right - x < EDGE_PX) return EDGE_STEP_PX;
  return 0;
}
