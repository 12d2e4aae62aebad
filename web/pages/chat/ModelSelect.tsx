import { translate } from "../../core/i18n/language.ts";
import type { ModelGroup } from "./chatLogic.ts";

export interface ModelSelectProps {
  value: string;
  groups: ModelGroup[];
  disabled: boolean;
  onChange(model: string): void;
}

/** The header's model choice; the session's own model stays offered even when the list lacks it. */
export function ModelSelect({ value, groups, disabled, onChange }: ModelSelectProps) {
  const known = groups.some((group) => group.options.some((option) => option.value === value));
  return (
    <select
      className="input model-select"
      title="Модель"
      aria-label="Модель"
      value={value}
      disabled={disabled}
      onChange={(event) => onChange(event.target.value)}
    >
      {!known && <option value={value}>{value}</option>}
      {groups.map((group) => (
        <optgroup key={group.provider} label={translate(group.label)}>
          {group.options.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </optgroup>
      ))}
    </select>
  );
}
