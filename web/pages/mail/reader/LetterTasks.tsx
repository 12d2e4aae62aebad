// Tasks from a letter: the assistant writes them out, or the user types one,
// linked to the letter, into a column of the tasks board.
import { useRef, useState, type FormEvent } from "react";
import { useBusyAction } from "../../../core/actions/busy.ts";
import { AppLink } from "../../../core/ui/links.tsx";
import { apiRequest } from "../../../core/api/client.ts";
import { messageOf } from "../../../core/api/errors.ts";
import type { Letter, NewTask, TaskCategory } from "../../../core/api/types.ts";
import { countWithNoun, translate } from "../../../core/i18n/language.ts";
import { Alert } from "../../../core/ui/Alert.tsx";
import { Icon } from "../../../core/ui/Icon.tsx";

const TASK_COLUMNS: { value: TaskCategory; label: string }[] = [
  { value: "urgent", label: "Срочное" },
  { value: "medium", label: "Среднее" },
  { value: "later", label: "Перспективное" },
  { value: "control", label: "Контроль" },
];

function newTaskBody(title: string, due: string, category: TaskCategory, letterId: string): NewTask {
  const dueText = due.trim();
  return { title: title.trim(), due_text: dueText === "" ? null : dueText, category, source_email_id: letterId };
}

/** The column last chosen; it outlives the reader of one letter. */
let lastColumn: TaskCategory = "medium";

interface LetterState {
  letterId: string;
  formOpen: boolean;
  title: string;
  due: string;
  result: number | null;
  error: string | null;
}

export function LetterTasks({ letter }: { letter: Pick<Letter, "id" | "subject"> }) {
  const fresh = (): LetterState => ({ letterId: letter.id, formOpen: false, title: "", due: "", result: null, error: null });
  const [stored, setStored] = useState<LetterState>(fresh);
  // The chosen column outlives the letter; the rest starts over for each letter.
  const [column, setColumnState] = useState<TaskCategory>(lastColumn);
  const setColumn = (value: TaskCategory) => {
    lastColumn = value;
    setColumnState(value);
  };
  const { busy, run } = useBusyAction<"extract" | "create">();
  const titleField = useRef<HTMLInputElement>(null);
  const state = stored.letterId === letter.id ? stored : fresh();
  const update = (change: Partial<LetterState>) => setStored((current) => ({ ...(current.letterId === letter.id ? current : fresh()), ...change }));

  const openForm = () => {
    update({ formOpen: true, title: letter.subject || "", result: null });
    window.setTimeout(() => {
      titleField.current?.focus();
      titleField.current?.select();
    }, 0);
  };

  const create = async (event: FormEvent) => {
    event.preventDefault();
    if (state.title.trim() === "") return;
    await run("create", async () => {
      update({ error: null });
      try {
        await apiRequest("/api/tasks", { method: "POST", body: JSON.stringify(newTaskBody(state.title, state.due, column, letter.id)) });
        update({ formOpen: false, result: 1 });
      } catch (failure) {
        update({ error: messageOf(failure) });
      }
    });
  };

  const extract = () =>
    run("extract", async () => {
      update({ error: null });
      try {
        const answer = await apiRequest<unknown>(`/api/emails/${encodeURIComponent(letter.id)}/tasks`, { method: "POST" });
        update({ result: Array.isArray(answer) ? answer.length : 0 });
      } catch (failure) {
        update({ error: messageOf(failure) });
      }
    });

  return (
    <section className="letter-tasks" aria-label={translate("Создать задачу")}>
      {state.formOpen ? (
        <form className="letter-task-form" onSubmit={(event) => void create(event)}>
          <input
            ref={titleField}
            className="input"
            value={state.title}
            placeholder={translate("Что нужно сделать")}
            aria-label={translate("Что нужно сделать")}
            onChange={(event) => update({ title: event.target.value })}
          />
          <input
            className="input letter-task-due"
            value={state.due}
            placeholder={translate("срок, если есть")}
            aria-label={translate("срок, если есть")}
            title={translate("Необязательно. Словами: «до пятницы», «24 сентября» — разберётся так же, как срок из письма")}
            onChange={(event) => update({ due: event.target.value })}
          />
          <select
            className="input letter-task-column"
            value={column}
            title={translate("В какую колонку доски")}
            aria-label={translate("В какую колонку доски")}
            onChange={(event) => setColumn(event.target.value as TaskCategory)}
          >
            {TASK_COLUMNS.map((option) => (
              <option key={option.value} value={option.value}>
                {translate(option.label)}
              </option>
            ))}
          </select>
          <button type="submit" className="btn btn-primary btn-sm" disabled={busy !== null || state.title.trim() === ""}>
            <Icon name={busy === "create" ? "loader" : "check"} className={busy === "create" ? "spin" : undefined} />
            {translate("Создать")}
          </button>
          <button type="button" className="btn btn-ghost btn-sm" disabled={busy !== null} onClick={() => update({ formOpen: false })}>
            {translate("Отмена")}
          </button>
        </form>
      ) : (
        <div className="letter-task-buttons">
          <button type="button" className="btn btn-ghost btn-sm" disabled={busy !== null} onClick={openForm}>
            <Icon name="plus" />
            {translate("Создать задачу")}
          </button>
          <button type="button" className="btn btn-ghost btn-sm" disabled={busy !== null} onClick={() => void extract()}>
            <Icon name={busy === "extract" ? "loader" : "tasks"} className={busy === "extract" ? "spin" : undefined} />
            {busy === "extract" ? translate("Читаю письмо…") : translate("Выписать задачи")}
          </button>
        </div>
      )}
      {state.result !== null && (
        <p className="letter-task-result" role="status">
          {state.result === 0 ? (
            translate("Дел в письме не нашлось.")
          ) : (
            <>
              {translate("Добавлено ")}
              {countWithNoun(state.result, "задача", "задачи", "задач")}
              {" · "}
              <AppLink to="/board">{translate("открыть доску")}</AppLink>
            </>
          )}
        </p>
      )}
      {state.error && <Alert kind="error">{state.error}</Alert>}
    </section>
  );
}
