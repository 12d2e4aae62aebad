import type { ReactNode } from "react";
import { Icon, type IconName } from "./Icon.tsx";

export type AlertKind = "error" | "success" | "warning";

const KIND_ICON: Record<AlertKind, IconName> = { error: "alert", success: "check", warning: "bell" };

export function Alert({ kind, children }: { kind: AlertKind; children: ReactNode }) {
  return (
    <div className={`alert alert-${kind}`} role={kind === "error" ? "alert" : "status"}>
      <Icon name={KIND_ICON[kind]} size={15} />
      <div className="alert-body">{children}</div>
    </div>
  );
}
