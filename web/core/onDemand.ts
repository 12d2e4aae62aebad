// Code fetched on demand, after the first draw.
import { useCallback, useEffect, useState } from "react";

/**
 * A loader that shares one load while it is in flight and keeps what arrived;
 * a failed load is tried afresh on the next call.
 */
export function loadOnce<T>(load: () => Promise<T>): () => Promise<T> {
  let loading: Promise<T> | null = null;
  return () =>
    (loading ??= load().catch((failure: unknown) => {
      loading = null;
      throw failure;
    }));
}

export interface LoadedAfterDraw<T> {
  /** What the load gave, once it has arrived; null until then and while it fails. */
  loaded: T | null;
  /** Loads now (again, if the first attempt failed) and gives the value. */
  require(): Promise<T>;
}

/** Starts `load` once the component is drawn, so that it is there before anybody needs it. */
export function useLoadedAfterDraw<T>(load: () => Promise<T>): LoadedAfterDraw<T> {
  const [loaded, setLoaded] = useState<T | null>(null);
  useEffect(() => {
    let mounted = true;
    load().then(
      (value) => mounted && setLoaded(() => value),
      () => {},
    );
    return () => {
      mounted = false;
    };
  }, [load]);
  const require = useCallback(
    () =>
      load().then((value) => {
        setLoaded(() => value);
        return value;
      }),
    [load],
  );
  return { loaded, require };
}
