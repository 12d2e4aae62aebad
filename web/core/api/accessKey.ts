// The access key typed on the sign-in page, kept in local storage under
// "kestrova_token". Its absence means signed out.
import { ACCESS_KEY_STORAGE_KEY } from "../names.ts";

export function readAccessKey(): string | null {
  try {
    return localStorage.getItem(ACCESS_KEY_STORAGE_KEY) || null;
  } catch {
    return null;
  }
}

export function storeAccessKey(key: string): void {
  localStorage.setItem(ACCESS_KEY_STORAGE_KEY, key);
}

export function forgetAccessKey(): void {
  try {
    localStorage.removeItem(ACCESS_KEY_STORAGE_KEY);
  } catch {
    // Nothing stored that could be removed.
  }
}
