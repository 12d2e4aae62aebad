// Adding a task by hand, above the board.
import type { TaskCategory } from "../../core/api/types.ts";
import { translate } from "../../core/i18n/language.ts";
import { Icon } from "../../core/ui/Icon.tsx";
import { COLUMNS } from "./board.ts";

export interface AddForm {
  title: string;
  dueWords: string;
  category: TaskCategory;
  personal: boolean;
}

export const EMPTY_FORM: AddForm = { title: "", dueWords: "", category: "medium", personal: false };

export interface AddTaskFormProps {
  form: AddForm;
  /** A task is being added: "Добавить" waits for it. */
  busy: boolean;
  onChange(form: AddForm): void;
  onSubmit(): void;
}

export function AddTaskForm({ form, busy, onChange, onSubmit }: AddTaskFormProps) {
  const blank = form.title.trim() === "";
  return (
    <form
      className="task-add"
      onSubmit={(event) => {
        event.preventDefault();
        if (!blank) onSubmit();
      }}
    >
      <input
        className="input task-add-title"
        value={form.title}
        placeholder={translate("Добавить задачу вручную")}
        aria-label={translate("Добавить задачу вручную")}
        onChange={(event) => onChange({ ...form, title: event.target.value })}
      />
      <input
        className="input task-add-due"
        value={form.dueWords}
        placeholder={translate("срок, если есть")}
        aria-label={translate("срок, если есть")}
        title={translate("Необязательно. Словами: «до пятницы», «24 сентября»")}
        onChange={(event) => onChange({ ...form, dueWords: event.target.value })}
      />
      <select
        className="input task-add-category"
        value={form.category}
        aria-label={translate("В какую колонку доски")}
        onChange={(event) => onChange({ ...form, category: event.target.value as TaskCategory })}
      >
        {COLUMNS.map((column) => (
          <option key={column.key} value={column.key}>
            {translate(column.title)}
          </option>
        ))}
      </select>
      <button
        type="button"
        className={form.personal ? "btn btn-secondary task-add-personal on" : "btn btn-ghost task-add-personal"}
        aria-pressed={form.personal}
        title={translate("Личное дело — уйдёт в блок «Личное» под доской")}
        onClick={() => onChange({ ...form, personal: !form.personal })}
      >
        <Icon name="user" size={15} />
        {translate("Личное")}
      </button>
      <button type="submit" className="btn btn-primary" disabled={blank || busy}>
        <Icon name="plus" size={15} />
        {translate("Добавить")}
      </button>
    </form>
  );
}
