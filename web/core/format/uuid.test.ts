import { afterEach, describe, expect, it, vi } from "vitest";
import { newUuid } from "./uuid.ts";

afterEach(() => vi.unstubAllGlobals());

describe("newUuid", () => {
  it("makes distinct version 4 identifiers without crypto.randomUUID, as on a plain-HTTP page", () => {
    const { getRandomValues } = crypto;
    vi.stubGlobal("crypto", { getRandomValues: getRandomValues.bind(crypto) });
    const made = Array.from({ length: 64 }, () => newUuid());
    for (const id of made) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(new Set(made).size).toBe(made.length);
  });
});
