// A card that fetches its own data: rules the service derived from the user's edits of drafts, plus rules added
// by hand; each can be switched off or deleted.
import { useCallback, useEffect, useState, type FormEvent } from "react";
import { useBusy } from "../../core/actions/busy.ts";
import { apiRequest } from "../../core/api/client.ts";
import { messageOf } from "../../core/api/errors.ts";
import { formatListDate } from "../../core/format/index.ts";
import { translate as t } from "../../core/i18n/language.ts";
import { Alert } from "../../core/ui/Alert.tsx";
import { useConfirm } from "../../core/ui/confirm.tsx";
import { Icon } from "../../core/ui/Icon.tsx";
import { SkeletonBar } from "../../core/ui/Skeleton.tsx";
import { SettingsCard } from "./SettingsCard.tsx";
import type { Lesson } from "../../core/api/types.ts";

function LessonRow({ lesson, onSwitch, onDelete }: { lesson: Lesson; onSwitch: () => void; onDelete: () => void }) {
  return (
    <li className={`lesson-row ${lesson.active ? "" : "is-inactive"}`.trim()}>
      <input
        type="checkbox"
        checked={lesson.active}
        title={lesson.active ? "Выключить правило" : "Включить правило"}
        aria-label={`${lesson.active ? "Выключить правило" : "Включить правило"}: ${lesson.rule}`}
        onChange={onSwitch}
      />
      <div className="lesson-text">
        <div>{lesson.rule}</div>
        <div className="settings-muted lesson-meta">
          {lesson.context ? `${lesson.context} · ` : ""}
          {formatListDate(lesson.created_at)}
        </div>
      </div>
      <button type="button" className="icon-button" title={t("Удалить")} aria-label={`${t("Удалить")}: ${lesson.rule}`} onClick={onDelete}>
        <Icon name="trash" size={15} />
      </button>
    </li>
  );
}

export function LessonsCard() {
  const [lessons, setLessons] = useState<Lesson[] | null>(null);
  const [rule, setRule] = useState("");
  const { busy: adding, run } = useBusy();
  const [error, setError] = useState<string | null>(null);
  const confirm = useConfirm();

  const load = useCallback(async () => {
    try {
      const answer = await apiRequest<unknown>("/api/lessons");
      setLessons(Array.isArray(answer) ? (answer as Lesson[]) : []);
    } catch (failure) {
      setError(messageOf(failure));
      setLessons([]);
    }
  }, []);

  useEffect(() => {
    // The first load when the card is shown; later loads follow each change.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void load();
  }, [load]);

  const switchLesson = async (lesson: Lesson) => {
    const active = !lesson.active;
    setLessons((current) => current?.map((item) => (item.id === lesson.id ? { ...item, active } : item)) ?? current);
    try {
      await apiRequest(`/api/lessons/${encodeURIComponent(lesson.id)}/active`, { method: "POST", body: JSON.stringify({ active }) });
    } catch (failure) {
      setError(messageOf(failure));
      await load();
    }
  };

  const remove = async (lesson: Lesson) => {
    const answer = await confirm({
      title: t("Удалить правило?"),
      text: t("Оно перестанет влиять на черновики."),
      confirmLabel: t("Удалить"),
      danger: true,
    });
    if (answer !== "yes") return;
    try {
      await apiRequest(`/api/lessons/${encodeURIComponent(lesson.id)}`, { method: "DELETE" });
      await load();
    } catch (failure) {
      setError(messageOf(failure));
    }
  };

  const add = async (event: FormEvent) => {
    event.preventDefault();
    const text = rule.trim();
    if (text === "") return;
    await run(async () => {
      setError(null);
      try {
        await apiRequest("/api/lessons", { method: "POST", body: JSON.stringify({ rule: text }) });
        setRule("");
        await load();
      } catch (failure) {
        setError(messageOf(failure));
      }
    });
  };

  const active = lessons?.filter((lesson) => lesson.active).length ?? 0;
  return (
    <SettingsCard
      className="lessons-card"
      title={t("Выводы из правок")}
      description={t("Правила, выведенные из правок черновиков. Дополняют методичку, но не отменяют её")}
    >
      {error && <Alert kind="error">{error}</Alert>}
      {lessons === null ? (
        <div className="skeleton-set" aria-busy="true">
          <SkeletonBar height={44} />
          <SkeletonBar height={44} />
        </div>
      ) : lessons.length === 0 ? (
        <p className="settings-muted">{t("Правил пока нет.")}</p>
      ) : (
        <ul className="lessons">
          {lessons.map((lesson) => (
            <LessonRow key={lesson.id} lesson={lesson} onSwitch={() => void switchLesson(lesson)} onDelete={() => void remove(lesson)} />
          ))}
        </ul>
      )}
      <form className="lesson-add" onSubmit={(event) => void add(event)}>
        <input
          className="input"
          type="text"
          aria-label={t("Добавить")}
          placeholder={t("Добавить правило вручную: например, «не предлагать встречу, пока не названы сроки»")}
          value={rule}
          disabled={adding}
          onChange={(event) => setRule(event.target.value)}
        />
        <button type="submit" className="btn btn-secondary" disabled={adding || rule.trim() === ""}>
          {t("Добавить")}
        </button>
      </form>
      <p className="settings-muted lessons-count">
        {t("Действует правил:")} {active} {t("из")} {lessons?.length ?? 0}
      </p>
    </SettingsCard>
  );
}
