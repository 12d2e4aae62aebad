// The connection status line: hidden, offline, and back online with changes
// still waiting; the browser's own "online" only starts the replay.
import { act, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

const replayQueue = vi.hoisted(() => vi.fn(async () => {}));
vi.mock("../offline/index.ts", () => ({ replayQueue }));

import { ConnectionBanner } from "./ConnectionBanner.tsx";

const announce = (offline: boolean, queued: number) =>
  act(() => {
    window.dispatchEvent(new CustomEvent("mirovela:offline", { detail: { offline, queued } }));
  });
const line = () => screen.queryByRole("status");

beforeEach(() => replayQueue.mockClear());

describe("ConnectionBanner", () => {
  it.each<[string, boolean, number, string | null, boolean]>([
    ["online with nothing waiting", false, 0, null, false],
    ["offline", true, 0, "Без связи — показываю локальные данные", false],
    ["offline with changes waiting", true, 3, "Без связи — показываю локальные данные · ждут отправки: 3", false],
    ["back online while changes are sent", false, 2, "Связь восстановлена · ждут отправки: 2", true],
  ])("%s", (_name, offline, queued, text, spinning) => {
    render(<ConnectionBanner />);
    announce(!offline, 1);
    announce(offline, queued);
    if (text === null) {
      expect(line()).toBeNull();
      return;
    }
    expect(line()).toHaveTextContent(text);
    expect(line()?.querySelector(".spin") !== null).toBe(spinning);
  });

  it("follows the browser going offline, and on its return starts the replay without claiming the service is back", async () => {
    render(<ConnectionBanner />);
    announce(false, 2);
    act(() => {
      window.dispatchEvent(new Event("offline"));
    });
    expect(line()).toHaveTextContent("Без связи — показываю локальные данные · ждут отправки: 2");
    act(() => {
      window.dispatchEvent(new Event("online"));
    });
    // The store loads on demand, so the replay starts a moment later.
    await waitFor(() => expect(replayQueue).toHaveBeenCalledTimes(1));
    expect(line()).toHaveTextContent("Без связи");
    // The replay reached the service.
    announce(false, 0);
    expect(line()).toBeNull();
  });
});
