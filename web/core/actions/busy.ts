// One press, one action. The busy mark is taken synchronously, before the
// action's first `await`, so a second press, a second key or a second event
// that arrives while the first action runs finds the mark held and does
// nothing. One mark can serve several kinds of action ("account", "probe",
// ...) that must run one at a time.
import { useCallback, useState } from "react";

/** A mark held by at most one action at a time; usable outside React. */
export class BusyMark<K = true> {
  private holder: K | null = null;

  constructor(private readonly onChange?: (holder: K | null) => void) {}

  /** The kind of the action running, or null. */
  get current(): K | null {
    return this.holder;
  }

  /**
   * Runs `work` unless an action holds the mark; then it resolves `undefined`
   * without running it. The mark is released when `work` settles, failed or not.
   */
  async run<T>(kind: K, work: () => Promise<T> | T): Promise<T | undefined> {
    if (this.holder !== null) return undefined;
    this.holder = kind;
    this.onChange?.(kind);
    try {
      return await work();
    } finally {
      this.holder = null;
      this.onChange?.(null);
    }
  }
}

export interface BusyAction<K> {
  /** The kind of the action running, for drawing (disabled buttons, a spinner). */
  busy: K | null;
  run<T>(kind: K, work: () => Promise<T> | T): Promise<T | undefined>;
}

/** A component's busy mark: the state to draw and the gate every press goes through. */
export function useBusyAction<K>(): BusyAction<K> {
  const [busy, setBusy] = useState<K | null>(null);
  const [mark] = useState(() => new BusyMark<K>(setBusy));
  const run = useCallback(<T>(kind: K, work: () => Promise<T> | T) => mark.run(kind, work), [mark]);
  return { busy, run };
}

/** The same for a component with one kind of action. */
export function useBusy(): { busy: boolean; run<T>(work: () => Promise<T> | T): Promise<T | undefined> } {
  const action = useBusyAction<true>();
  const { run } = action;
  const runOne = useCallback(<T>(work: () => Promise<T> | T) => run(true, work), [run]);
  return { busy: action.busy !== null, run: runOne };
}
