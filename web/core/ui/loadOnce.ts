/**
 * A loader of code fetched on demand that shares one load while it is in flight
 * and keeps what arrived; a failed load is tried afresh on the next call.
 */
export function loadOnce<T>(load: () => Promise<T>): () => Promise<T> {
  let loading: Promise<T> | null = null;
  return () =>
    (loading ??= load().catch((failure: unknown) => {
      loading = null;
      throw failure;
    }));
}
