// The newest answer wins. Each load takes a number when it is asked for; its
// answer (or its failure) is handed on only while no newer load has been asked
// for since, so a slow older answer never replaces a newer one. A change that
// is shown at once (before its reload) outdates the loads already on their way,
// whose answers predate it. Polls ask only while nothing is on its way, so they
// never pile up on a slow link.
import { useState } from "react";

export interface Fresh<T> {
  value: T;
}

export class NewestAnswer {
  private asked = 0;
  private onTheirWay = 0;

  /** Some load is on its way (outdated or not). */
  get waiting(): boolean {
    return this.onTheirWay > 0;
  }

  /** Every load asked for so far is outdated. */
  supersede(): void {
    this.asked += 1;
  }

  /**
   * Asks; resolves with the answer while it is still the newest, or null once a
   * newer load was asked for. A failure is thrown only while it is the newest.
   */
  async take<T>(request: () => Promise<T>): Promise<Fresh<T> | null> {
    const round = ++this.asked;
    this.onTheirWay += 1;
    try {
      const value = await request();
      return round === this.asked ? { value } : null;
    } catch (failure) {
      if (round !== this.asked) return null;
      throw failure;
    } finally {
      this.onTheirWay -= 1;
    }
  }

  /** A poll's tick: asks as `take` does, unless a load is still on its way (then null, nothing asked). */
  poll<T>(request: () => Promise<T>): Promise<Fresh<T> | null> {
    if (this.waiting) return Promise.resolve(null);
    return this.take(request);
  }
}

/** One rule per kind of answer, kept for the component's life. */
export function useNewestAnswer(): NewestAnswer {
  const [answers] = useState(() => new NewestAnswer());
  return answers;
}
