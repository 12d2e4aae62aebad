// The frame of every card on the settings page: a head with the title, the
// description and anything on the right, then the card's body.
import type { FormEvent, ReactNode } from "react";
import { translate as t } from "../../core/i18n/language.ts";
import { Alert } from "../../core/ui/Alert.tsx";
import { Icon } from "../../core/ui/Icon.tsx";

export interface SettingsCardProps {
  title: ReactNode;
  description?: ReactNode;
  aside?: ReactNode;
  className?: string;
  /** Given for a card that is a form. */
  onSubmit?: (event: FormEvent<HTMLFormElement>) => void;
  /** The form checks its fields in `onSubmit` (and names what does not fit) instead of the browser stopping it first. */
  checksItself?: boolean;
  children?: ReactNode;
}

export function SettingsCard({ title, description, aside, className, onSubmit, checksItself = false, children }: SettingsCardProps) {
  const head = (
    <div className="settings-card-head">
      <div className="settings-card-heading">
        <h2 className="card-title">{title}</h2>
        {description !== undefined && <p className="card-description">{description}</p>}
      </div>
      {aside !== undefined && <div className="settings-card-aside">{aside}</div>}
    </div>
  );
  const classes = `card settings-card ${className ?? ""}`.trim();
  if (onSubmit) {
    return (
      <form className={classes} onSubmit={onSubmit} noValidate={checksItself}>
        {head}
        {children}
      </form>
    );
  }
  return (
    <section className={classes}>
      {head}
      {children}
    </section>
  );
}

/** A button's text, or a spinning loader and the running text while it runs. */
export function BusyText({ busy, idle, running }: { busy: boolean; idle: ReactNode; running?: ReactNode }) {
  if (!busy) return <>{idle}</>;
  return (
    <>
      <Icon name="loader" size={14} className="spin" />
      {running ?? idle}
    </>
  );
}

/** The name a field is shown under: its accessible name, else its label's first words, else its name. */
function fieldName(element: Element): string {
  return (
    element.getAttribute("aria-label") ?? element.closest("label")?.querySelector(".field-label")?.firstChild?.textContent ?? element.getAttribute("name") ?? ""
  );
}

/**
 * The names of a form's fields that keep it from being sent (empty where
 * required, out of bounds, off their step), with those named by `extra` keys.
 */
export function misfitNames(form: HTMLFormElement, extraKeys: readonly string[] = []): string[] {
  const invalid = [...form.elements].filter((element) => "validity" in element && !(element as HTMLInputElement).validity.valid);
  const named = extraKeys.map((key) => form.querySelector(`[name="${CSS.escape(key)}"]`) ?? key);
  const names = [...invalid, ...named].map((item) => (typeof item === "string" ? item : fieldName(item)));
  return [...new Set(names.filter((name) => name !== ""))];
}

/** The card's own notice naming the fields to correct. */
export function MisfitNotice({ names }: { names: readonly string[] }) {
  if (names.length === 0) return null;
  return <Alert kind="error">{`${t("Проверьте поля:")} ${names.join(", ")}`}</Alert>;
}
