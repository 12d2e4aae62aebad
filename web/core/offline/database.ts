// The offline database's name and version, shared by the store and the first script's look into it.
export const OFFLINE_DB_NAME = "mirovela-offline";
export const OFFLINE_DB_VERSION = 1;
