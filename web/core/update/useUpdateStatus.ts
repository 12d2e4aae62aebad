// The shell's update state: the latest of the "app-update-status" events and
// the answer of `get_update_status`. Only inside the desktop shell.
import { useEffect, useState } from "react";
import { invokeShell, isInsideShell, isPhoneShell, listenShell } from "../shell/bridge.ts";
import { SHELL_UPDATE_STATUS } from "../names.ts";

export interface UpdateInfo {
  currentVersion: string;
  availableVersion: string | null;
  /** The system's package manager installed this copy: updates come with its packages. */
  systemManaged?: boolean;
}

/** Shown instead of an install offer when the system's packages bring the updates. */
export const SYSTEM_PACKAGES_TEXT = "Обновления этой копии приходят вместе с пакетами системы.";

export function isUpdateInfo(value: unknown): value is UpdateInfo {
  if (typeof value !== "object" || value === null) return false;
  const info = value as Record<string, unknown>;
  return (
    typeof info.currentVersion === "string" &&
    (info.availableVersion === null || typeof info.availableVersion === "string") &&
    (info.systemManaged === undefined || typeof info.systemManaged === "boolean")
  );
}

export function isDesktopShellForUpdates(): boolean {
  return isInsideShell() && !isPhoneShell();
}

export function useUpdateStatus(): [UpdateInfo | null, (info: UpdateInfo) => void] {
  const [status, setStatus] = useState<UpdateInfo | null>(null);
  useEffect(() => {
    if (!isDesktopShellForUpdates()) return;
    let alive = true;
    const take = (value: unknown) => {
      if (alive && isUpdateInfo(value)) setStatus(value);
    };
    const stopListening = listenShell(SHELL_UPDATE_STATUS, take);
    invokeShell("get_update_status").then(take, () => {});
    return () => {
      alive = false;
      stopListening();
    };
  }, []);
  return [status, setStatus];
}
