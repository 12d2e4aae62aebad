import { describe, expect, it } from "vitest";
import { categoryAt, dragReducer, dropMove, edgeScroll, IDLE, startsOnControl, type DragAction, type DragState } from "./drag.ts";

function run(actions: DragAction[], from: DragState = IDLE): DragState {
  return actions.reduce(dragReducer, from);
}

describe("dragging a card", () => {
  it("with the mouse: marks the column under the pointer, and a drop elsewhere moves the card", () => {
    const state = run([
      { type: "start", mode: "mouse", taskId: "t1", from: "medium" },
      { type: "over", category: "later" },
    ]);
    expect(state).toMatchObject({ taskId: "t1", mode: "mouse", from: "medium", over: "later", pointer: null });
    expect(dropMove(state.taskId, state.from, "later")).toEqual({ taskId: "t1", category: "later" });
    expect(run([{ type: "end" }], state)).toEqual(IDLE);
  });

  it("with a finger: starts over its own column, follows the pointer and the column under it", () => {
    const started = run([{ type: "start", mode: "touch", taskId: "t1", from: "urgent", x: 10, y: 20 }]);
    expect(started).toMatchObject({ over: "urgent", pointer: { x: 10, y: 20 } });
    const moved = run([{ type: "move", x: 300, y: 40, category: "control" }], started);
    expect(moved).toMatchObject({ over: "control", pointer: { x: 300, y: 40 } });
    expect(run([{ type: "move", x: 5, y: 5, category: null }], moved).over).toBeNull();
  });

  it.each([
    ["on no column", "medium", null],
    ["on its own column", "medium", "medium"],
  ] as const)("a drop %s changes nothing", (_, from, target) => {
    expect(dropMove("t1", from, target)).toBeNull();
  });

  it("ignores moves and hovering when nothing is dragged, and pointer moves of a mouse drag", () => {
    expect(
      run([
        { type: "over", category: "later" },
        { type: "move", x: 1, y: 1, category: "later" },
      ]),
    ).toEqual(IDLE);
    const mouse = run([{ type: "start", mode: "mouse", taskId: "t1", from: "medium" }]);
    expect(run([{ type: "move", x: 1, y: 1, category: "later" }], mouse)).toBe(mouse);
    expect(dropMove(null, null, "later")).toBeNull();
  });

  it("cancels a drag that begins on a control inside the card, not one on the card's text", () => {
    document.body.innerHTML = `<article id="card"><div id="text">Отчёт</div><button><svg id="icon"></svg></button><a href="#" id="link">письмо</a></article><button id="outside"></button>`;
    const card = document.getElementById("card")!;
    expect(startsOnControl(document.getElementById("icon"), card)).toBe(true);
    expect(startsOnControl(document.getElementById("link"), card)).toBe(true);
    expect(startsOnControl(document.getElementById("text"), card)).toBe(false);
    expect(startsOnControl(card, card)).toBe(false);
  });

  it("finds the column from any element inside it, and only the four keys count", () => {
    document.body.innerHTML = `<section data-task-category="later"><div><span id="deep"></span></div></section><div data-task-category="someday"><span id="odd"></span></div>`;
    expect(categoryAt(document.getElementById("deep"))).toBe("later");
    expect(categoryAt(document.getElementById("odd"))).toBeNull();
    expect(categoryAt(null)).toBeNull();
  });

  it.each([
    [10, -16],
    [47, -16],
    [48, 0],
    [200, 0],
    [352, 0],
    [353, 16],
    [399, 16],
  ])("a finger at x=%i scrolls the board by %i", (x, step) => {
    expect(edgeScroll(x, { left: 0, right: 400 })).toBe(step);
  });
});
