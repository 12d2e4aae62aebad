import type { ReactNode } from "react";
import { translate } from "../i18n/language.ts";
import { Icon, type IconName } from "./Icon.tsx";

export interface EmptyStateProps {
  icon: IconName;
  title: string;
  text?: ReactNode;
  action?: ReactNode;
}

export function EmptyState({ icon, title, text, action }: EmptyStateProps) {
  return (
    <div className="empty-state">
      <span className="empty-state-icon">
        <Icon name={icon} size={20} />
      </span>
      <div className="empty-state-title">{translate(title)}</div>
      {text !== undefined && text !== null && <div className="empty-state-text">{typeof text === "string" ? translate(text) : text}</div>}
      {action}
    </div>
  );
}
