// The tasks board: loads the list, sends every change and reloads the whole
// list after it. Moves, status and the personal mark are shown at once and
// undone by the reload when the backend refuses them. Only the newest reload's
// answer is drawn, and none asked for before a change that is shown at once.
import { useCallback, useEffect, useLayoutEffect, useReducer, useRef, useState, type DragEvent, type PointerEvent } from "react";
import { useBusy } from "../../core/actions/busy.ts";
import { useNewestAnswer } from "../../core/actions/newest.ts";
import { apiRequest } from "../../core/api/client.ts";
import { messageOf } from "../../core/api/errors.ts";
import type { Task, TaskCategory } from "../../core/api/types.ts";
import { newUuid } from "../../core/format/uuid.ts";
import { translate } from "../../core/i18n/language.ts";
import { Alert } from "../../core/ui/Alert.tsx";
import { useConfirm } from "../../core/ui/confirm.tsx";
import { EmptyState } from "../../core/ui/EmptyState.tsx";
import { PageHeader } from "../../core/ui/PageHeader.tsx";
import { BoardSkeleton } from "../../core/ui/Skeleton.tsx";
import "../work.css";
import { AddTaskForm, EMPTY_FORM, type AddForm } from "./AddTaskForm.tsx";
import { createBody, editBody, editFieldsOf, isMovable, overdueCount, type EditFields } from "./board.ts";
import "./board.css";
import { BoardView, type ColumnDrop } from "./BoardView.tsx";
import { categoryAt, dragReducer, dropMove, edgeScroll, IDLE } from "./drag.ts";
import type { CardActions } from "./TaskCard.tsx";

const TASKS = "/api/tasks";

function post(path: string, body?: unknown): Promise<unknown> {
  return apiRequest(path, { method: "POST", body: body === undefined ? undefined : JSON.stringify(body) });
}

interface Loaded {
  tasks: Task[];
  error: string | null;
}

/** The whole list; an answer that is not a list counts as empty, a failure too (with its message). */
async function loadTasks(): Promise<Loaded> {
  try {
    const answer = await apiRequest<unknown>(TASKS);
    return { tasks: Array.isArray(answer) ? (answer as Task[]) : [], error: null };
  } catch (failure) {
    return { tasks: [], error: messageOf(failure) };
  }
}

/** Where focus goes back after the list is drawn again. */
interface FocusTarget {
  taskId: string;
  control: string;
  /** A neighbouring card, for when this one leaves the page. */
  fallbackId: string | null;
}

function neighbourCardId(taskId: string): string | null {
  const card = document.querySelector(`[data-task-id="${CSS.escape(taskId)}"]`);
  const next = card?.nextElementSibling ?? card?.previousElementSibling;
  return next?.getAttribute("data-task-id") ?? null;
}

function restoreFocus(target: FocusTarget): boolean {
  const active = document.activeElement;
  if (active && active !== document.body && document.contains(active)) return false;
  const card = document.querySelector<HTMLElement>(`[data-task-id="${CSS.escape(target.taskId)}"]`);
  if (card) {
    const control = card.querySelector<HTMLElement>(`[data-control="${target.control}"]`);
    (control && !control.hasAttribute("disabled") ? control : card).focus();
    return true;
  }
  const fallback = target.fallbackId && document.querySelector<HTMLElement>(`[data-task-id="${CSS.escape(target.fallbackId)}"]`);
  if (fallback) fallback.focus();
  else document.querySelector<HTMLElement>(".task-add-title")?.focus();
  return true;
}

export default function BoardPage() {
  const ask = useConfirm();
  const [tasks, setTasks] = useState<Task[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const [form, setForm] = useState<AddForm>(EMPTY_FORM);
  const [doneOpen, setDoneOpen] = useState(false);
  const [editing, setEditing] = useState<{ id: string; fields: EditFields } | null>(null);
  const [picker, setPicker] = useState<{ id: string; text: string } | null>(null);
  const [busyId, setBusyId] = useState<string | null>(null);
  const [drag, dispatch] = useReducer(dragReducer, IDLE);
  const dragRef = useRef(drag);
  const tasksRef = useRef(tasks);
  useLayoutEffect(() => {
    dragRef.current = drag;
    tasksRef.current = tasks;
  });
  const boardRef = useRef<HTMLDivElement>(null);
  const focusTarget = useRef<FocusTarget | null>(null);
  const loads = useNewestAnswer();
  const adding = useBusy();

  const reload = useCallback(async () => {
    const fresh = await loads.take(loadTasks);
    if (!fresh) return;
    if (fresh.value.error !== null) setError(fresh.value.error);
    setTasks(fresh.value.tasks);
    setNow(Date.now());
  }, [loads]);

  useEffect(() => {
    // The first load: its answer is set when it arrives, never during the effect.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void reload();
  }, [reload]);

  useLayoutEffect(() => {
    if (focusTarget.current && restoreFocus(focusTarget.current)) focusTarget.current = null;
  }, [tasks, editing, picker, doneOpen]);

  const remember = (task: Task, control: string) => {
    focusTarget.current = { taskId: task.id, control, fallbackId: neighbourCardId(task.id) };
  };

  /** Shows the change at once, sends it, and reloads either way. */
  const optimistic = async (task: Task, change: Partial<Task>, path: string, body: unknown) => {
    loads.supersede();
    setTasks((list) => list && list.map((item) => (item.id === task.id ? { ...item, ...change } : item)));
    try {
      await post(path, body);
    } catch (failure) {
      setError(messageOf(failure));
    }
    await reload();
  };

  const withBusy = async (task: Task, work: () => Promise<void>) => {
    setBusyId(task.id);
    try {
      await work();
    } finally {
      setBusyId((current) => (current === task.id ? null : current));
    }
  };

  const moveTo = (task: Task, category: TaskCategory) => {
    if (!isMovable(task) || task.category === category) return;
    void optimistic(task, { category }, `${TASKS}/${task.id}/category`, { category });
  };

  const fingerDrop = (event: PointerEvent<HTMLElement>) => {
    const state = dragRef.current;
    const element = document.elementFromPoint(event.clientX, event.clientY);
    dispatch({ type: "end" });
    const move = dropMove(state.taskId, state.from, categoryAt(element));
    const task = move && tasksRef.current?.find((item) => item.id === move.taskId);
    if (move && task) moveTo(task, move.category);
  };

  const actions: CardActions = {
    move(task, category) {
      remember(task, category === task.category ? "left" : directionControl(task.category, category));
      moveTo(task, category);
    },
    startEdit(task) {
      setPicker(null);
      setEditing({ id: task.id, fields: editFieldsOf(task) });
      remember(task, "edit");
    },
    changeEdit(fields) {
      setEditing((current) => current && { ...current, fields });
    },
    saveEdit(task) {
      const fields = editing?.id === task.id ? editing.fields : null;
      if (!fields || fields.title.trim() === "") return;
      remember(task, "edit");
      void withBusy(task, async () => {
        setError(null);
        try {
          await apiRequest(`${TASKS}/${task.id}`, { method: "PATCH", body: JSON.stringify(editBody(fields)) });
          setEditing(null);
          await reload();
        } catch (failure) {
          setError(messageOf(failure));
        }
      });
    },
    cancelEdit() {
      setEditing(null);
    },
    togglePersonal(task) {
      remember(task, "personal");
      const personal = !task.personal;
      void optimistic(task, { personal }, `${TASKS}/${task.id}/personal`, { personal });
    },
    togglePicker(task) {
      remember(task, "remind");
      setPicker((current) => (current?.id === task.id ? null : { id: task.id, text: "" }));
    },
    changePickerText(text) {
      setPicker((current) => current && { ...current, text });
    },
    remind(task, when) {
      if (when.trim() === "") return;
      remember(task, "remind");
      void withBusy(task, async () => {
        setError(null);
        try {
          await post(`${TASKS}/${task.id}/reminder`, { when });
        } catch (failure) {
          setError(messageOf(failure));
          return;
        }
        if (task.remind_id) {
          try {
            await apiRequest(`/api/reminders/${task.remind_id}`, { method: "DELETE" });
          } catch (failure) {
            // The new reminder stands beside the old one: say so, and show both as the backend has them.
            setError(messageOf(failure));
          }
        }
        setPicker(null);
        await reload();
      });
    },
    dismissReminder(task) {
      if (!task.remind_id) return;
      const id = task.remind_id;
      remember(task, "remind");
      void withBusy(task, async () => {
        try {
          await apiRequest(`/api/reminders/${id}`, { method: "DELETE" });
          setPicker(null);
          await reload();
        } catch {
          // Removing a reminder fails silently; the picker stays open.
        }
      });
    },
    closePicker() {
      const open = picker && tasks?.find((task) => task.id === picker.id);
      if (open) remember(open, "remind");
      setPicker(null);
    },
    putInCalendar(task) {
      remember(task, "calendar");
      void withBusy(task, async () => {
        setError(null);
        try {
          await post(`/api/calendar/tasks/${task.id}`);
        } catch (failure) {
          setError(messageOf(failure));
        }
        await reload();
      });
    },
    toggleDone(task) {
      remember(task, "done");
      const status = task.status === "done" ? "inbox" : "done";
      void optimistic(task, { status }, `${TASKS}/${task.id}/status`, { status });
    },
    remove(task) {
      remember(task, "delete");
      void ask({ title: translate("Удалить задачу?"), text: task.title, confirmLabel: translate("Удалить"), danger: true }).then(async (answer) => {
        if (answer !== "yes") return;
        try {
          await apiRequest(`${TASKS}/${task.id}`, { method: "DELETE" });
        } catch (failure) {
          setError(messageOf(failure));
        }
        await reload();
      });
    },
    mouseDragStart(task) {
      dispatch({ type: "start", mode: "mouse", taskId: task.id, from: task.category });
    },
    mouseDragEnd() {
      dispatch({ type: "end" });
    },
    fingerDown(task, event) {
      if (event.pointerType === "mouse" || !isMovable(task)) return;
      event.preventDefault();
      event.currentTarget.setPointerCapture(event.pointerId);
      dispatch({ type: "start", mode: "touch", taskId: task.id, from: task.category, x: event.clientX, y: event.clientY });
    },
    fingerMove(event) {
      if (dragRef.current.mode !== "touch") return;
      const board = boardRef.current;
      if (board) {
        const step = edgeScroll(event.clientX, board.getBoundingClientRect());
        if (step !== 0) board.scrollLeft += step;
      }
      const category = categoryAt(document.elementFromPoint(event.clientX, event.clientY));
      dispatch({ type: "move", x: event.clientX, y: event.clientY, category });
    },
    fingerUp(event) {
      if (dragRef.current.mode !== "touch") return;
      if (event.currentTarget.hasPointerCapture(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId);
      fingerDrop(event);
    },
    fingerCancel(event) {
      if (dragRef.current.mode !== "touch") return;
      if (event.currentTarget.hasPointerCapture(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId);
      dispatch({ type: "end" });
    },
  };

  const drop: ColumnDrop = {
    over(event: DragEvent<HTMLElement>, category) {
      if (dragRef.current.taskId === null && !event.dataTransfer.types.includes("text/plain")) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = "move";
      dispatch({ type: "over", category });
    },
    leave(event) {
      const next = event.relatedTarget;
      if (next instanceof Node && event.currentTarget.contains(next)) return;
      dispatch({ type: "over", category: null });
    },
    drop(event, category) {
      event.preventDefault();
      const taskId = dragRef.current.taskId ?? event.dataTransfer.getData("text/plain");
      dispatch({ type: "end" });
      const task = tasksRef.current?.find((item) => item.id === taskId);
      if (!task || !isMovable(task)) return;
      const move = dropMove(task.id, task.category, category);
      if (move) moveTo(task, move.category);
    },
  };

  const addTask = () =>
    adding.run(async () => {
      if (form.title.trim() === "") return;
      try {
        await post(TASKS, createBody(form, newUuid()));
        setForm((current) => ({ ...current, title: "", dueWords: "" }));
        await reload();
      } catch (failure) {
        setError(messageOf(failure));
      }
    });

  const overdue = tasks ? overdueCount(tasks, now) : 0;
  const preview = drag.mode === "touch" && drag.pointer ? tasks?.find((task) => task.id === drag.taskId) : undefined;
  return (
    <div className="work-page">
      <PageHeader title={translate("Задачки")} subtitle={overdue > 0 ? `${translate("Просрочено")}: ${overdue}` : undefined} />
      <div className="work-body wide board-body">
        {error !== null && <Alert kind="error">{error}</Alert>}
        <AddTaskForm form={form} busy={adding.busy} onChange={setForm} onSubmit={() => void addTask()} />
        {tasks === null ? (
          <BoardSkeleton columns={4} />
        ) : tasks.length === 0 ? (
          <EmptyState icon="tasks" title="Задач нет" text="Открой письмо и нажми «Выписать задачи»." />
        ) : (
          <BoardView
            tasks={tasks}
            now={now}
            actions={actions}
            drop={drop}
            drag={drag}
            busyId={busyId}
            editing={editing}
            picker={picker}
            doneOpen={doneOpen}
            onToggleDone={() => setDoneOpen((open) => !open)}
            boardRef={boardRef}
          />
        )}
      </div>
      {preview && drag.pointer && (
        <div className="task-drag-preview" style={{ left: drag.pointer.x, top: drag.pointer.y }} aria-hidden="true">
          {preview.title}
        </div>
      )}
    </div>
  );
}

/** The arrow that keeps pointing the same way after a move. */
function directionControl(from: TaskCategory, to: TaskCategory): string {
  const order: TaskCategory[] = ["urgent", "medium", "later", "control"];
  return order.indexOf(to) < order.indexOf(from) ? "left" : "right";
}
