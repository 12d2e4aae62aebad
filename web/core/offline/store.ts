// The browser's database "mirovela-offline": copies of answers ("responses")
// and changes waiting to be sent ("mutations"). Every operation runs one
// transaction on a connection kept open between operations (opening one costs
// more than most reads); it is let go when another page needs the database
// changed or deleted, or when the browser closes it, and opened afresh after.
import { openDB, type DBSchema, type IDBPDatabase, type IDBPTransaction } from "idb";

import { OFFLINE_DB_NAME, OFFLINE_DB_VERSION } from "./database.ts";

export interface StoredCopy {
  key: string;
  value: unknown;
  updatedAt: number;
}

export interface QueuedChange {
  id: number;
  scope: string;
  path: string;
  method: string;
  body: string | null;
  createdAt: number;
  /**
   * Set when a replay pass took the change to send it: from then on it may
   * have reached the service, so a change that repeating could double is
   * checked against the service before it is sent again.
   */
  sentAt?: number;
}

interface OfflineSchema extends DBSchema {
  responses: { key: string; value: StoredCopy };
  mutations: { key: number; value: QueuedChange; indexes: { scope: string } };
}

type OfflineDb = IDBPDatabase<OfflineSchema>;

function openOfflineDb(forget: () => void): Promise<OfflineDb> {
  return openDB<OfflineSchema>(OFFLINE_DB_NAME, OFFLINE_DB_VERSION, {
    upgrade(db) {
      if (!db.objectStoreNames.contains("responses")) db.createObjectStore("responses", { keyPath: "key" });
      if (!db.objectStoreNames.contains("mutations")) {
        const mutations = db.createObjectStore("mutations", { keyPath: "id", autoIncrement: true });
        mutations.createIndex("scope", "scope");
      }
    },
    // Another page opens a newer version or deletes the database: step aside.
    blocking() {
      forget();
    },
    terminated: forget,
  });
}

interface Connection {
  factory: IDBFactory;
  db: Promise<OfflineDb>;
}

let connection: Connection | null = null;

/** The kept connection, opened on first use; a failed opening is tried again next time. */
function connect(): Promise<OfflineDb> {
  if (typeof indexedDB === "undefined") return Promise.reject(new Error("IndexedDB is not available"));
  // Another factory (a test's fresh database) is another database.
  if (connection?.factory === indexedDB) return connection.db;
  const factory = indexedDB;
  let db: Promise<OfflineDb> | null = null;
  const forget = () => {
    if (!db || connection?.db !== db) return;
    connection = null;
    db.then(
      (open) => open.close(),
      () => {},
    );
  };
  db = openOfflineDb(forget);
  connection = { factory, db };
  db.catch(forget);
  return db;
}

function isClosedConnection(failure: unknown): boolean {
  return failure instanceof DOMException && failure.name === "InvalidStateError";
}

async function withDb<T>(work: (db: OfflineDb) => Promise<T>): Promise<T> {
  const used = connect();
  try {
    return await work(await used);
  } catch (failure) {
    // The connection was let go under this operation (the browser closed it, or
    // another page needed the database) before its transaction could start:
    // run it once more on a new one.
    if (!isClosedConnection(failure) || connection?.db === used) throw failure;
    return work(await connect());
  }
}

type StoreName = "responses" | "mutations";
type Transaction<Name extends StoreName, Mode extends IDBTransactionMode> = IDBPTransaction<OfflineSchema, [Name], Mode>;

/**
 * Runs `work` in one transaction on one store and finishes when the
 * transaction completes; fails when the work fails or the transaction fails or
 * aborts. The transaction's end is always awaited, so an abort never goes
 * unheard, whatever the work was doing when it came.
 */
function inTransaction<Name extends StoreName, Mode extends IDBTransactionMode, T>(
  name: Name,
  mode: Mode,
  work: (transaction: Transaction<Name, Mode>) => Promise<T>,
): Promise<T> {
  return withDb(async (db) => {
    const transaction = db.transaction(name, mode);
    const [result] = await Promise.all([work(transaction), transaction.done]);
    return result;
  });
}

export function putCopy(key: string, value: unknown): Promise<void> {
  return inTransaction("responses", "readwrite", async (transaction) => {
    await transaction.store.put({ key, value, updatedAt: Date.now() });
  });
}

export function getCopy(key: string): Promise<unknown> {
  return inTransaction("responses", "readonly", async (transaction) => (await transaction.store.get(key))?.value);
}

export function addChange(change: Omit<QueuedChange, "id">): Promise<number> {
  // The id is given by the store; the record is written without one.
  return inTransaction("mutations", "readwrite", (transaction) => transaction.store.add(change as QueuedChange));
}

/** The changes of one scope in the order they were queued. */
export function listChanges(scope: string): Promise<QueuedChange[]> {
  return inTransaction("mutations", "readonly", async (transaction) => {
    const changes = await transaction.store.index("scope").getAll(scope);
    return changes.sort((a, b) => a.id - b.id);
  });
}

/**
 * The first change of a scope, marked as sent in the same transaction that
 * reads it. `sentBefore` is true when an earlier pass had already marked it
 * (its answer never came, its removal failed, or the page closed while it was
 * on its way): it may or may not have reached the service.
 */
export function takeNextChange(scope: string): Promise<{ change: QueuedChange; sentBefore: boolean } | undefined> {
  return inTransaction("mutations", "readwrite", async (transaction) => {
    // The index holds each scope's records in key order, that is in queue order.
    const cursor = await transaction.store.index("scope").openCursor(IDBKeyRange.only(scope));
    if (!cursor) return undefined;
    const change = cursor.value;
    const sentBefore = change.sentAt !== undefined;
    if (!sentBefore) await cursor.update({ ...change, sentAt: Date.now() });
    return { change, sentBefore };
  });
}

export function removeChange(id: number): Promise<void> {
  return inTransaction("mutations", "readwrite", (transaction) => transaction.store.delete(id));
}

export function countChanges(scope?: string): Promise<number> {
  return inTransaction("mutations", "readonly", (transaction) =>
    scope === undefined ? transaction.store.count() : transaction.store.index("scope").count(scope),
  );
}
