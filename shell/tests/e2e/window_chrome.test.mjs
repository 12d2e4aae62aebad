import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, describe, it } from "node:test";

import { Desktop, ShellSession, testShellBinary, waitFor } from "./harness.mjs";

// The page's title row is the window's title bar: the window manager draws no frame, pressing in
// the row and dragging moves the window, a double press toggles maximise.
describe("the page's title row as the window's title bar", () => {
  let desktop;
  let session;
  let id;

  const x = (...args) => execFileSync(args[0], args.slice(1), { env: desktop.env, stdio: "pipe" }).toString();
  const geometry = () => {
    const fields = Object.fromEntries(
      x("xdotool", "getwindowgeometry", "--shell", id)
        .split("\n")
        .filter(Boolean)
        .map((line) => line.split("=")),
    );
    return { x: Number(fields.X), y: Number(fields.Y), width: Number(fields.WIDTH), height: Number(fields.HEIGHT) };
  };
  const property = (name) => x("xprop", "-id", id, name).trim();
  const maximized = () => /_NET_WM_STATE_MAXIMIZED_VERT/.test(property("_NET_WM_STATE")) && /_NET_WM_STATE_MAXIMIZED_HORZ/.test(property("_NET_WM_STATE"));
  // The page's own record of the mouse: where presses landed and how many releases it saw.
  const pageMouse = () => session.execute("return window.seenMouse");

  // Presses at a point of the window, drags by steps until `until` holds or the steps run out, and
  // lets go; resolves once the page or the window manager has seen the release.
  async function drag(from, step, until, steps = 40) {
    const releasesBefore = (await pageMouse()).releases;
    x("xdotool", "mousemove", "--window", id, String(from[0]), String(from[1]), "mousedown", "1");
    let reached = false;
    try {
      for (let i = 1; i <= steps && !reached; i += 1) {
        x("xdotool", "mousemove", "--window", id, "--", String(from[0] + step[0] * i), String(from[1] + step[1] * i));
        reached = await until();
      }
    } finally {
      x("xdotool", "mouseup", "1");
    }
    return { reached, releasesBefore };
  }

  before(async () => {
    desktop = await Desktop.start();
    session = await ShellSession.start(desktop, { binary: testShellBinary });
    [id] = await waitFor("the window", () => {
      const ids = desktop.visibleShellWindows();
      return ids.length === 1 && ids;
    });
    // The interface's own title row: 52 pixels high, its history buttons 82 pixels from the left.
    const row = await waitFor("the title row", () =>
      session.execute(`
        const row = document.querySelector(".titlebar[data-drag-region]");
        const box = row && row.getBoundingClientRect();
        return box && box.height > 0 && { top: box.top, height: box.height, back: row.querySelector("button").getBoundingClientRect().left };`),
    );
    assert.deepEqual(row, { top: 0, height: 52, back: 82 });
    await session.execute(`
      window.seenMouse = { presses: [], releases: 0 };
      document.addEventListener("mousedown", (event) => window.seenMouse.presses.push([event.clientX, event.clientY]), true);
      document.addEventListener("mouseup", () => { window.seenMouse.releases += 1; }, true);`);
  });
  after(async () => desktop?.stop());

  it("has no frame of the window manager: the page's row is the top of the window", async () => {
    assert.match(property("_NET_FRAME_EXTENTS"), /= 0, 0, 0, 0$/);
    x("xdotool", "mousemove", "--window", id, "600", "10", "click", "1");
    const [[clientX, clientY]] = await waitFor("the page to see the press", async () => {
      const { presses } = await pageMouse();
      return presses.length > 0 && presses;
    });
    // Only GTK's resize edge lies between the window's border and the page, the same on every side.
    const [edgeX, edgeY] = [600 - clientX, 10 - clientY];
    assert.ok(edgeX === edgeY && edgeY >= 0 && edgeY <= 8, `press landed at ${clientX},${clientY}`);
  });

  it("moves the window when the row is dragged, and only while the button is held", async () => {
    const start = geometry();
    const { reached } = await drag([600, 26], [8, 5], () => {
      const now = geometry();
      return now.x >= start.x + 40 && now.y >= start.y + 20;
    });
    assert.ok(reached, `the window followed the pointer: ${JSON.stringify(start)} → ${JSON.stringify(geometry())}`);
    const moved = await waitFor("the move to end", () => {
      const before = geometry();
      x("xdotool", "mousemove_relative", "--", "30", "30");
      const after = geometry();
      return after.x === before.x && after.y === before.y && after;
    });
    assert.deepEqual([moved.width, moved.height], [start.width, start.height]);
  });

  it("leaves presses on the row's controls and below the row to the page", async () => {
    const cases = [
      { name: "a button in the row", at: [97, 26] },
      { name: "the page below the row", at: [600, 300] },
    ];
    for (const c of cases) {
      const start = geometry();
      const { releasesBefore } = await drag(c.at, [8, 5], () => false, 12);
      await waitFor(`the page to see the release (${c.name})`, async () => (await pageMouse()).releases > releasesBefore);
      const end = geometry();
      assert.deepEqual([end.x, end.y], [start.x, start.y], c.name);
    }
  });

  it("keeps its resize edges", async () => {
    const start = geometry();
    const { reached } = await drag([1, 450], [-8, 0], () => geometry().width >= start.width + 40);
    assert.ok(reached, `the left edge followed the pointer: ${JSON.stringify(start)} → ${JSON.stringify(geometry())}`);
    x("xdotool", "windowsize", "--sync", id, String(start.width), String(start.height));
  });

  it("maximises on a double press in the row and restores on the next", async () => {
    const start = geometry();
    assert.equal(maximized(), false);
    x("xdotool", "mousemove", "--window", id, "700", "20", "click", "--repeat", "2", "--delay", "80", "1");
    await waitFor("the window to maximise", () => maximized());
    await waitFor("the window to fill the screen", () => geometry().width > start.width);
    x("xdotool", "mousemove", "--window", id, "700", "20", "click", "--repeat", "2", "--delay", "80", "1");
    await waitFor("the window to restore", () => !maximized());
    await waitFor("the window's own size again", () => {
      const now = geometry();
      return now.width === start.width && now.height === start.height;
    });
  });

  it("keeps the window manager's keyboard close and its minimise", async () => {
    x("xdotool", "windowactivate", "--sync", id);
    x("xdotool", "windowminimize", "--sync", id);
    await waitFor("the window to minimise", () => /_NET_WM_STATE_HIDDEN/.test(property("_NET_WM_STATE")));
    x("xdotool", "windowactivate", "--sync", id);
    await waitFor("the window back", () => desktop.visibleShellWindows().length === 1);
    x("xdotool", "key", "--clearmodifiers", "alt+F4");
    await waitFor("the close request to hide the window", () => desktop.visibleShellWindows().length === 0);
  });
});
