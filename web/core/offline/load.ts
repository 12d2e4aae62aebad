// The offline store on demand: the API client and the status line reach it
// through here, so the store and its database library load beside the first
// request instead of with the first script.
import { loadOnce } from "../onDemand.ts";

export type OfflineStore = typeof import("./index.ts");

/** The offline store's module; a failed load is tried again on the next call. */
export const loadOffline: () => Promise<OfflineStore> = loadOnce(() => import("./index.ts"));
