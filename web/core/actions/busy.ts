// One press, one action. The busy mark is taken synchronously, before the
// action's first `await`, so a second press, a second key or a second event
// that arrives while the first action runs finds the mark held and does
// nothing. One mark can serve several kinds of action ("account", "probe",
// ...) that must run one at a time.
import { useCallback, useState } from "react";

/** A mark held by at most one action at a time; usable outside React. */
export class BusyMark<K = true> {
  private held = false;
  private shown: K | null = null;

  constructor(private readonly onChange?: (shown: K | null) => void) {}

  /** The kind of the action shown as running, or null. */
  get current(): K | null {
    return this.shown;
  }

  /** Whether an action holds the mark, shown or not yet. */
  get running(): boolean {
    return this.held;
  }

  /**
   * Runs `work` unless an action holds the mark; then it resolves `undefined`
   * without running it. The mark is released when `work` settles, failed or not.
   */
  run<T>(kind: K, work: () => Promise<T> | T): Promise<T | undefined> {
    return this.hold((show) => {
      show(kind);
      return work();
    });
  }

  /**
   * The same, but the action shows as running only from the moment `work`
   * calls `show`: an action that first asks a question holds the mark while
   * the question is open and shows itself busy once its request goes out.
   */
  async hold<T>(work: (show: (kind: K) => void) => Promise<T> | T): Promise<T | undefined> {
    if (this.held) return undefined;
    this.held = true;
    try {
      return await work((kind) => {
        if (this.held) this.show(kind);
      });
    } finally {
      this.held = false;
      this.show(null);
    }
  }

  private show(kind: K | null): void {
    if (kind === this.shown) return;
    this.shown = kind;
    this.onChange?.(kind);
  }
}

export interface BusyAction<K> {
  /** The kind of the action shown as running, for drawing (disabled buttons, a spinner). */
  busy: K | null;
  run<T>(kind: K, work: () => Promise<T> | T): Promise<T | undefined>;
  hold<T>(work: (show: (kind: K) => void) => Promise<T> | T): Promise<T | undefined>;
  /** Whether an action holds the mark at this moment, shown or not: for events that must wait their turn. */
  running(): boolean;
}

/** A component's busy mark: the state to draw and the gate every press goes through. */
export function useBusyAction<K>(): BusyAction<K> {
  const [busy, setBusy] = useState<K | null>(null);
  const [mark] = useState(() => new BusyMark<K>(setBusy));
  const run = useCallback(<T>(kind: K, work: () => Promise<T> | T) => mark.run(kind, work), [mark]);
  const hold = useCallback(<T>(work: (show: (kind: K) => void) => Promise<T> | T) => mark.hold(work), [mark]);
  const running = useCallback(() => mark.running, [mark]);
  return { busy, run, hold, running };
}

/** The same for a component with one kind of action. */
export function useBusy(): {
  busy: boolean;
  run<T>(work: () => Promise<T> | T): Promise<T | undefined>;
  hold<T>(work: (show: () => void) => Promise<T> | T): Promise<T | undefined>;
  running(): boolean;
} {
  const action = useBusyAction<true>();
  const { run, hold, running } = action;
  const runOne = useCallback(<T>(work: () => Promise<T> | T) => run(true, work), [run]);
  const holdOne = useCallback(<T>(work: (show: () => void) => Promise<T> | T) => hold((show) => work(() => show(true))), [hold]);
  return { busy: action.busy !== null, run: runOne, hold: holdOne, running };
}
