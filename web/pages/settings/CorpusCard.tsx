// A card that fetches its own data, the sample corpus: its statistics and the import of a JSON-lines file.
import { useCallback, useEffect, useState, type ChangeEvent } from "react";
import { useBusy } from "../../core/actions/busy.ts";
import { apiRequest } from "../../core/api/client.ts";
import { messageOf } from "../../core/api/errors.ts";
import { countWithNoun, translate as t } from "../../core/i18n/language.ts";
import { Alert } from "../../core/ui/Alert.tsx";
import { useConfirm } from "../../core/ui/confirm.tsx";
import { Icon } from "../../core/ui/Icon.tsx";
import { importMessage, parseJsonLines, SAMPLE_NOUNS, typesByCount } from "./corpus.ts";
import { SettingsCard } from "./SettingsCard.tsx";
import type { CorpusStats, ImportAnswer } from "../../core/api/types.ts";

function typeText(type: string, count: number): string {
  const nouns = Object.hasOwn(SAMPLE_NOUNS, type) ? SAMPLE_NOUNS[type] : undefined;
  return nouns ? countWithNoun(count, ...nouns) : `${count} ${type}`;
}

function readText(file: File): Promise<string> {
  if (typeof file.text === "function") return file.text();
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error("unreadable"));
    reader.readAsText(file);
  });
}

export function CorpusCard() {
  const [stats, setStats] = useState<CorpusStats | null>(null);
  const { busy: importing, run } = useBusy();
  const [success, setSuccess] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const confirm = useConfirm();

  const load = useCallback(async () => {
    try {
      const answer = await apiRequest<CorpusStats>("/api/exemplars/stats");
      setStats(answer && typeof answer.total === "number" ? answer : null);
    } catch {
      // Without statistics the corpus shows as empty.
    }
  }, []);

  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void load();
  }, [load]);

  const choose = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    await run(async () => {
      setSuccess(null);
      setError(null);
      try {
        const { rows, unreadable } = parseJsonLines(await readText(file));
        if (rows.length === 0) {
          setError(t("В файле не нашлось ни одной JSON-строки"));
          return;
        }
        let replace = false;
        const total = stats?.total ?? 0;
        if (total > 0) {
          const answer = await confirm({
            title: t("В корпусе уже есть письма"),
            text: `Сейчас в нём ${total}. Заменить их загружаемыми или добавить к ним?`,
            confirmLabel: t("Заменить"),
            altLabel: t("Добавить"),
          });
          if (answer === "no") return;
          replace = answer === "yes";
        }
        const answer = await apiRequest<ImportAnswer>(`/api/exemplars/import?replace=${replace ? "true" : "false"}`, {
          method: "POST",
          body: JSON.stringify({ rows }),
        });
        setSuccess(importMessage(answer, unreadable.length));
        await load();
      } catch (failure) {
        setError(messageOf(failure));
      }
    });
  };

  const total = stats?.total ?? 0;
  return (
    <SettingsCard className="corpus-card" title={t("Корпус образцов")} description={t("Письма-шаблоны и фрагменты с тегами сценариев, файлом JSONL")}>
      {total > 0 && stats ? (
        <div className="corpus-stats">
          <span>{`В корпусе ${countWithNoun(total, "образец", "образца", "образцов")}`}</span>
          {typesByCount(stats.by_type).map(([type, count]) => (
            <span key={type} className="badge">
              {typeText(type, count)}
            </span>
          ))}
        </div>
      ) : (
        <p className="settings-muted">{t("Корпус пуст.")}</p>
      )}
      {success && <Alert kind="success">{success}</Alert>}
      {error && <Alert kind="error">{error}</Alert>}
      <div className="card-actions">
        <label className={`btn btn-secondary file-button ${importing ? "is-busy" : ""}`.trim()}>
          <input type="file" accept=".jsonl,.json,.txt" disabled={importing} onChange={(event) => void choose(event)} />
          {importing ? (
            <>
              <Icon name="loader" size={14} className="spin" />
              {t("Считаю эмбеддинги…")}
            </>
          ) : (
            <>
              <Icon name="plus" size={14} />
              {t("Загрузить JSONL")}
            </>
          )}
        </label>
      </div>
    </SettingsCard>
  );
}
