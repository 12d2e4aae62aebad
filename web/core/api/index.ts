export * from "./client.ts";
export * from "./address.ts";
export * from "./accessKey.ts";
export { AuthProvider, useAuth, RequireAuth, type AuthState } from "./auth.tsx";
export type * from "./types.ts";
