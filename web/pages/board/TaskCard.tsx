// One task card: drag handle, text or editor, badges, the source letter, the
// reminder picker and the action row. It draws from props and reports actions.
import { useRef, type DragEvent, type PointerEvent } from "react";
import { AppLink } from "../../core/ui/links.tsx";
import type { Task, TaskCategory } from "../../core/api/types.ts";
import { translate } from "../../core/i18n/language.ts";
import { Icon } from "../../core/ui/Icon.tsx";
import { dueLabel, isDone, isDueSoon, isMovable, isOverdue, neighbour, reminderTime, type EditFields } from "./board.ts";
import { CardEditor } from "./CardEditor.tsx";
import { startsOnControl } from "./drag.ts";
import { ReminderPicker } from "./ReminderPicker.tsx";

export interface CardActions {
  move(task: Task, category: TaskCategory): void;
  startEdit(task: Task): void;
  changeEdit(fields: EditFields): void;
  saveEdit(task: Task): void;
  cancelEdit(): void;
  togglePersonal(task: Task): void;
  togglePicker(task: Task): void;
  changePickerText(text: string): void;
  remind(task: Task, when: string): void;
  dismissReminder(task: Task): void;
  closePicker(): void;
  putInCalendar(task: Task): void;
  toggleDone(task: Task): void;
  remove(task: Task): void;
  mouseDragStart(task: Task): void;
  mouseDragEnd(): void;
  fingerDown(task: Task, event: PointerEvent<HTMLElement>): void;
  fingerMove(event: PointerEvent<HTMLElement>): void;
  fingerUp(event: PointerEvent<HTMLElement>): void;
  fingerCancel(event: PointerEvent<HTMLElement>): void;
}

export interface TaskCardProps {
  task: Task;
  now: number;
  actions: CardActions;
  busy: boolean;
  editFields: EditFields | null;
  pickerText: string | null;
  dragged: boolean;
}

function ActionButton({
  label,
  icon,
  onClick,
  disabled,
  control,
  pressed,
  className = "icon-button",
  iconClass,
}: {
  label: string;
  icon: Parameters<typeof Icon>[0]["name"];
  onClick: () => void;
  disabled?: boolean;
  control: string;
  pressed?: boolean;
  className?: string;
  iconClass?: string;
}) {
  return (
    <button
      type="button"
      className={pressed ? `${className} on` : className}
      title={label}
      aria-label={label}
      aria-pressed={pressed}
      data-control={control}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon name={icon} size={15} className={iconClass} />
    </button>
  );
}

export function TaskCard({ task, now, actions, busy, editFields, pickerText, dragged }: TaskCardProps) {
  const cardRef = useRef<HTMLElement>(null);
  const pressedOn = useRef<EventTarget | null>(null);
  const done = isDone(task);
  const overdue = isOverdue(task, now);
  const editing = editFields !== null;
  const movable = isMovable(task) && !editing;
  const due = dueLabel(task, now);
  const soon = isDueSoon(task, now);
  const previous = isMovable(task) ? neighbour(task.category, -1) : null;
  const next = isMovable(task) ? neighbour(task.category, 1) : null;
  const waiting = busy;

  const onDragStart = (event: DragEvent<HTMLElement>) => {
    if (!cardRef.current || startsOnControl(pressedOn.current ?? event.target, cardRef.current)) {
      event.preventDefault();
      return;
    }
    event.dataTransfer.effectAllowed = "move";
    event.dataTransfer.setData("text/plain", task.id);
    actions.mouseDragStart(task);
  };

  const classes = ["task-card", overdue ? "overdue" : "", done ? "done" : "", dragged ? "dragged" : ""].filter(Boolean).join(" ");
  return (
    <article
      ref={cardRef}
      className={classes}
      data-task-id={task.id}
      tabIndex={-1}
      aria-label={task.title}
      aria-busy={busy || undefined}
      draggable={movable}
      onMouseDown={(event) => (pressedOn.current = event.target)}
      onDragStart={movable ? onDragStart : undefined}
      onDragEnd={movable ? () => actions.mouseDragEnd() : undefined}
    >
      {movable && (
        <span
          className="task-grip"
          role="img"
          title={translate("Перетащить в другую категорию")}
          aria-label={translate("Перетащить в другую категорию")}
          onPointerDown={(event) => actions.fingerDown(task, event)}
          onPointerMove={actions.fingerMove}
          onPointerUp={actions.fingerUp}
          onPointerCancel={actions.fingerCancel}
        >
          <Icon name="grip" size={15} />
        </span>
      )}
      {editing ? (
        <CardEditor fields={editFields} busy={busy} onChange={actions.changeEdit} onSave={() => actions.saveEdit(task)} onCancel={actions.cancelEdit} />
      ) : (
        <>
          <div className="task-title">{task.title}</div>
          {task.details && <div className="task-details">{task.details}</div>}
          {(due || soon || task.calendar_uid || task.remind_at) && (
            <div className="task-badges">
              {due && <span className={overdue ? "badge badge-danger" : "badge"}>{due}</span>}
              {soon && (
                <span className="badge badge-danger" title={translate("Срок подошёл, а карточка не в срочных")}>
                  {translate("срок близко")}
                </span>
              )}
              {task.calendar_uid && (
                <span className="badge badge-success" title={translate("Событие создано в календаре")}>
                  {translate("в календаре")}
                </span>
              )}
              {task.remind_at && (
                <span className="badge" title={translate("Напоминание поставлено")}>
                  <Icon name="bell" size={11} />
                  {reminderTime(task.remind_at)}
                </span>
              )}
            </div>
          )}
        </>
      )}
      {task.source_email_id && (
        <AppLink className="task-source" to={`/mail/${task.source_email_id}`}>
          <Icon name="mail" size={13} />
          <span>{task.source_subject || translate("письмо")}</span>
        </AppLink>
      )}
      {pickerText !== null && (
        <ReminderPicker
          text={pickerText}
          busy={waiting}
          hasReminder={task.remind_id !== null}
          onText={actions.changePickerText}
          onPick={(when) => actions.remind(task, when)}
          onDismiss={() => actions.dismissReminder(task)}
          onClose={actions.closePicker}
        />
      )}
      {!editing && (
        <div className="task-actions">
          {isMovable(task) && (
            <>
              <ActionButton
                control="left"
                icon="back"
                label={previous ? `${translate("В")} «${translate(previous.title)}»` : translate("В")}
                disabled={previous === null}
                onClick={() => previous && actions.move(task, previous.key)}
              />
              <ActionButton
                control="right"
                icon="back"
                iconClass="flip"
                label={next ? `${translate("В")} «${translate(next.title)}»` : translate("В")}
                disabled={next === null}
                onClick={() => next && actions.move(task, next.key)}
              />
            </>
          )}
          <span className="task-actions-gap" />
          {!done && (
            <>
              <ActionButton control="edit" icon="edit" label={translate("Изменить")} onClick={() => actions.startEdit(task)} />
              <ActionButton
                control="personal"
                icon="user"
                label={translate(task.personal ? "Вернуть в рабочие" : "Сделать личным")}
                pressed={task.personal}
                onClick={() => actions.togglePersonal(task)}
              />
              <ActionButton
                control="remind"
                icon="bell"
                label={translate(task.remind_at ? "Ещё одно напоминание" : "Напомнить")}
                pressed={pickerText !== null}
                onClick={() => actions.togglePicker(task)}
              />
              {task.due_at && !task.calendar_uid && (
                <ActionButton
                  control="calendar"
                  icon={busy ? "loader" : "clock"}
                  iconClass={busy ? "spin" : undefined}
                  label={translate("Поставить в календарь")}
                  disabled={waiting}
                  onClick={() => actions.putInCalendar(task)}
                />
              )}
            </>
          )}
          <ActionButton
            control="done"
            icon={done ? "refresh" : "check"}
            label={done ? "Вернуть на доску" : translate("Сделано")}
            onClick={() => actions.toggleDone(task)}
          />
          <ActionButton control="delete" icon="trash" className="icon-button danger" label={translate("Удалить")} onClick={() => actions.remove(task)} />
        </div>
      )}
    </article>
  );
}
