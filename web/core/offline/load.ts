// The offline store on demand: the API client and the status line reach it
// through here, so the store and its database library load beside the first
// request instead of with the first script.
export type OfflineStore = typeof import("./index.ts");

let loading: Promise<OfflineStore> | undefined;

/** The offline store's module; a failed load is tried again on the next call. */
export function loadOffline(): Promise<OfflineStore> {
  loading ??= import("./index.ts").catch((failure: unknown) => {
    loading = undefined;
    throw failure;
  });
  return loading;
}
