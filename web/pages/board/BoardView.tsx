// The board as drawn: four columns, the personal block and the folded done
// block. Drop targets report to the page; the cards report their actions.
import type { DragEvent, RefObject } from "react";
import type { Task, TaskCategory } from "../../core/api/types.ts";
import { countWithNoun, translate } from "../../core/i18n/language.ts";
import { Icon } from "../../core/ui/Icon.tsx";
import { COLUMNS, partition, type EditFields } from "./board.ts";
import type { DragState } from "./drag.ts";
import { TaskCard, type CardActions } from "./TaskCard.tsx";

export interface ColumnDrop {
  over(event: DragEvent<HTMLElement>, category: TaskCategory): void;
  leave(event: DragEvent<HTMLElement>): void;
  drop(event: DragEvent<HTMLElement>, category: TaskCategory): void;
}

export interface BoardViewProps {
  tasks: Task[];
  now: number;
  actions: CardActions;
  drop: ColumnDrop;
  drag: DragState;
  busyId: string | null;
  editing: { id: string; fields: EditFields } | null;
  picker: { id: string; text: string } | null;
  doneOpen: boolean;
  onToggleDone(): void;
  boardRef: RefObject<HTMLDivElement | null>;
}

export function BoardView({ tasks, now, actions, drop, drag, busyId, editing, picker, doneOpen, onToggleDone, boardRef }: BoardViewProps) {
  const { columns, personal, done } = partition(tasks);
  const card = (task: Task) => (
    <TaskCard
      key={task.id}
      task={task}
      now={now}
      actions={actions}
      busy={busyId === task.id}
      editFields={editing?.id === task.id ? editing.fields : null}
      pickerText={picker?.id === task.id ? picker.text : null}
      dragged={drag.taskId === task.id}
    />
  );
  return (
    <>
      <div className={drag.mode === "touch" ? "task-board finger-drag" : "task-board"} ref={boardRef}>
        {COLUMNS.map((column) => (
          <section
            key={column.key}
            className={drag.taskId !== null && drag.over === column.key ? "task-column drop-target" : "task-column"}
            data-task-category={column.key}
            aria-labelledby={`task-column-${column.key}`}
            onDragOver={(event) => drop.over(event, column.key)}
            onDragLeave={drop.leave}
            onDrop={(event) => drop.drop(event, column.key)}
          >
            <h2 className="task-column-head" id={`task-column-${column.key}`}>
              <Icon name={column.icon} size={15} className={column.key === "urgent" ? "danger-icon" : undefined} />
              <span>{translate(column.title)}</span>
              <span className="badge">{columns[column.key].length}</span>
            </h2>
            <div className="task-column-cards">{columns[column.key].map(card)}</div>
          </section>
        ))}
      </div>
      {personal.length > 0 && (
        <section className="task-block" aria-labelledby="task-personal-head">
          <h2 className="task-block-head" id="task-personal-head">
            <Icon name="user" size={15} />
            <span>{translate("Личное")}</span>
            <span className="badge">{personal.length}</span>
          </h2>
          <div className="task-block-cards">{personal.map(card)}</div>
        </section>
      )}
      {done.length > 0 && (
        <section className="task-block">
          <button type="button" className="task-done-toggle" aria-expanded={doneOpen} onClick={onToggleDone}>
            <Icon name="back" size={14} className={doneOpen ? "task-triangle open" : "task-triangle"} />
            {`${translate("Сделано")} · ${countWithNoun(done.length, "задача", "задачи", "задач")}`}
          </button>
          {doneOpen && <div className="task-block-cards">{done.map(card)}</div>}
        </section>
      )}
    </>
  );
}
