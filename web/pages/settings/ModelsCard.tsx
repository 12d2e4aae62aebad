// Models per purpose, synchronisation and search tuning.
import { useState, type FormEvent, type ReactNode } from "react";
import type { AppSettings, ModelInfo } from "../../core/api/types.ts";
import { translate as t } from "../../core/i18n/language.ts";
import { Alert } from "../../core/ui/Alert.tsx";
import type { SaveState } from "./AboutCard.tsx";
import { misfits, NUMBER_FIELDS, numberFromInput } from "./numbers.ts";
import { BusyText, MisfitNotice, misfitNames, SettingsCard } from "./SettingsCard.tsx";

// Only the chat may answer with a cloud model (the chat warns when it does);
// every other purpose reads letters and so offers local models only.
const PURPOSES: [key: string, label: string, hint: string, localOnly: boolean][] = [
  ["ollama.chat_model", "Чат", "Отвечает в разделе «Чат»", false],
  ["ollama.draft_model", "Черновики писем", "Нужна модель поумнее", true],
  ["ollama.categorize_model", "Категоризация", "Работает часто — лучше быстрая", true],
  ["ollama.embed_model", "Эмбеддинги", "Для поиска по письмам", true],
  ["ollama.rerank_model", "Переранжирование", "Отбирает лучшее из найденного", true],
  ["ollama.summary_model", "Саммери", "Кратко о письме и ветке — лучше быстрая", true],
];

const NOT_LOCAL_MARK = "не локальная модель";

const EMBEDDING_WARNING =
  "После смены весь архив придётся переиндексировать заново — это часы. Пока индекс не перестроен, поиск по переписке будет находить не то.";

export interface ModelChoice {
  name: string;
  /** A current value that is not a local model: kept, but marked. */
  notLocal: boolean;
}

function isLocal(models: readonly ModelInfo[], name: string): boolean {
  const known = models.find((model) => model.name === name);
  if (known) return (known.provider ?? "local") === "local";
  return !name.includes("::");
}

/**
 * The models for a selector, in the list's order, with a current value it
 * lacks listed first. With `localOnly`, only local models are offered; a
 * current value that is not local stays, marked.
 */
function modelChoices(models: readonly ModelInfo[], current: unknown, localOnly = false): ModelChoice[] {
  const offered = localOnly ? models.filter((model) => (model.provider ?? "local") === "local") : models;
  const names = offered.map((model) => model.name);
  const value = typeof current === "string" ? current : "";
  const choices = names.map((name) => ({ name, notLocal: false }));
  if (value === "" || names.includes(value)) return choices;
  return [{ name: value, notLocal: localOnly && !isLocal(models, value) }, ...choices];
}

export interface ModelsCardProps {
  settings: AppSettings;
  saved: AppSettings;
  models: readonly ModelInfo[];
  modelsError: string | null;
  onChange: (key: string, value: unknown) => void;
  save: SaveState;
}

function Labelled({ label, hint, wide, children }: { label: string; hint?: string; wide?: boolean; children: ReactNode }) {
  return (
    <label className={`field ${wide ? "field-wide" : ""}`.trim()}>
      <span className="field-label">
        {t(label)}
        {hint && <span className="field-hint"> · {t(hint)}</span>}
      </span>
      {children}
    </label>
  );
}

export function ModelsCard({ settings, saved, models, modelsError, onChange, save }: ModelsCardProps) {
  const [misfitList, setMisfitList] = useState<string[]>([]);
  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const names = misfitNames(event.currentTarget, misfits(settings));
    setMisfitList(names);
    if (names.length > 0) {
      event.currentTarget.reportValidity();
      return;
    }
    save.onSave();
  };

  const checkbox = (key: string, label: string, hint?: string) => (
    <label className="checkbox field-wide">
      <input type="checkbox" checked={settings[key] === true} onChange={(event) => onChange(key, event.target.checked)} />
      <span>
        {t(label)}
        {hint && <span className="field-hint"> · {t(hint)}</span>}
      </span>
    </label>
  );

  const number = (key: string, label: string, hint?: string) => {
    const field = NUMBER_FIELDS[key];
    const value = settings[key];
    return (
      <Labelled label={label} hint={hint}>
        <input
          className="input"
          type="number"
          name={key}
          // A key the service did not send stays unsent; one it sent needs a value.
          required={key in settings}
          min={field.min}
          max={field.max}
          step={field.step}
          value={typeof value === "number" || typeof value === "string" ? value : ""}
          onChange={(event) => onChange(key, numberFromInput(event.target.value))}
        />
      </Labelled>
    );
  };

  const embedChanged = settings["ollama.embed_model"] !== saved["ollama.embed_model"];
  return (
    <SettingsCard title={t("Модели и синхронизация")} description={t("Модели берутся из локальной Ollama")} onSubmit={submit} checksItself>
      {modelsError !== null && <Alert kind="error">{`${t("Ollama недоступна: ")}${modelsError}`}</Alert>}
      <div className="settings-grid">
        {PURPOSES.map(([key, label, hint, localOnly]) => (
          <Labelled key={key} label={label} hint={hint}>
            <select
              className="input"
              name={key}
              value={typeof settings[key] === "string" ? settings[key] : ""}
              onChange={(event) => onChange(key, event.target.value)}
            >
              {modelChoices(models, settings[key], localOnly).map(({ name, notLocal }) => (
                <option key={name} value={name}>
                  {notLocal ? `${name} · ${t(NOT_LOCAL_MARK)}` : name}
                </option>
              ))}
            </select>
            {key === "ollama.embed_model" && embedChanged && <span className="settings-danger">{EMBEDDING_WARNING}</span>}
          </Labelled>
        ))}
        {checkbox("sync.enabled", "Автоматически проверять почту")}
        {settings["sync.enabled"] === true && number("sync.interval_seconds", "Интервал проверки, секунд")}
        {checkbox("index.only_personal", "Индексировать только живую переписку", "рассылки, роботы и календарь не попадут в поиск")}
        {number("style.rebuild_every_sent", "Пересобирать профиль стиля", "каждые N отправленных, 0 — вручную")}
        {number("rag.sent_boost", "Вес исходящих в поиске", "1 — наравне, 1.5 — твои письма выше")}
        {number("style.sample_size", "Писем для анализа стиля", "свежих; 0 — вся почта, но это часы работы")}
        {checkbox("draft.proofread", "Показывать проверку орфографии и пунктуации в черновиках")}
        {checkbox("rag.rerank", "Переранжировать найденное моделью", "точнее, но ответ начинается позже")}
        {number("rag.candidates", "Кандидатов при поиске", "сколько фрагментов отбирается до переранжирования")}
        {number("rag.top_k", "Писем в контексте ответа", "больше — полнее, но медленнее")}
      </div>
      <MisfitNotice names={misfitList} />
      <div className="card-actions">
        <button type="submit" className="btn btn-primary" disabled={save.disabled}>
          <BusyText busy={save.saving} idle={t("Сохранить")} />
        </button>
      </div>
    </SettingsCard>
  );
}
