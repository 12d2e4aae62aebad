import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import { Redirect } from "../ui/links.tsx";
import { forgetAccessKey, readAccessKey, storeAccessKey } from "./accessKey.ts";

export interface AuthState {
  isAuthenticated: boolean;
  signIn(key: string): void;
  signOut(): void;
}

const AuthContext = createContext<AuthState | null>(null);

export function AuthProvider({ children }: { children: ReactNode }) {
  const [isAuthenticated, setAuthenticated] = useState(() => readAccessKey() !== null);
  const signIn = useCallback((key: string) => {
    storeAccessKey(key);
    setAuthenticated(true);
  }, []);
  const signOut = useCallback(() => {
    // Only the key goes: the saved address, offline copies and queue stay.
    forgetAccessKey();
    setAuthenticated(false);
  }, []);
  const state = useMemo(() => ({ isAuthenticated, signIn, signOut }), [isAuthenticated, signIn, signOut]);
  return <AuthContext.Provider value={state}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthState {
  const state = useContext(AuthContext);
  if (!state) throw new Error("useAuth must be used within AuthProvider");
  return state;
}

/** Shows its children only while signed in; otherwise replaces the location by /login. */
export function RequireAuth({ children }: { children: ReactNode }) {
  const { isAuthenticated } = useAuth();
  if (!isAuthenticated) return <Redirect to="/login" />;
  return <>{children}</>;
}
