// The number fields of the models and sync card with their bounds and steps.

export interface NumberField {
  key: string;
  min: number;
  max?: number;
  step: number;
}

export const NUMBER_FIELDS: Readonly<Record<string, NumberField>> = Object.fromEntries(
  (
    [
      { key: "sync.interval_seconds", min: 30, step: 1 },
      { key: "style.rebuild_every_sent", min: 0, step: 1 },
      { key: "rag.sent_boost", min: 1, max: 5, step: 0.1 },
      { key: "style.sample_size", min: 0, max: 5000, step: 1 },
      { key: "rag.candidates", min: 5, max: 100, step: 1 },
      { key: "rag.top_k", min: 1, max: 30, step: 1 },
    ] satisfies NumberField[]
  ).map((field) => [field.key, field]),
);

/** True when the value is a number inside the field's bounds and on its step. */
export function numberFits(field: NumberField, value: unknown): boolean {
  if (typeof value !== "number" || !Number.isFinite(value)) return false;
  if (value < field.min || (field.max !== undefined && value > field.max)) return false;
  const steps = (value - field.min) / field.step;
  return Math.abs(steps - Math.round(steps)) < 1e-9;
}

/** The keys whose values do not fit; the form is not sent while any is listed. */
export function misfits(settings: Record<string, unknown>): string[] {
  return Object.values(NUMBER_FIELDS)
    .filter((field) => field.key in settings && !numberFits(field, settings[field.key]))
    .map((field) => field.key);
}

/** A number field's text as the setting's value: a number, or the text itself when it is none. */
export function numberFromInput(text: string): number | string {
  if (text.trim() === "") return text;
  const value = Number(text);
  return Number.isFinite(value) ? value : text;
}
