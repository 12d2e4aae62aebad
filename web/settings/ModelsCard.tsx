// Models per purpose, synchronisation and search tuning.
import { useState, type FormEvent, type ReactNode } from "react";
import type { AppSettings } from "../core/api/types.ts";
import { translate as t } from "../core/i18n/language.ts";
import { Alert } from "../core/ui/Alert.tsx";
import type { SaveState } from "./AboutCard.tsx";
import { misfits, NUMBER_FIELDS, numberFromInput } from "./numbers.ts";
import { BusyText, MisfitNotice, misfitNames, SettingsCard } from "./SettingsCard.tsx";
import type { ModelInfo } from "./types.ts";

const PURPOSES: [key: string, label: string, hint: string][] = [
  ["ollama.chat_model", "Чат", "Отвечает в разделе «Чат»"],
  ["ollama.draft_model", "Черновики писем", "Нужна модель поумнее"],
  ["ollama.categorize_model", "Категоризация", "Работает часто — лучше быстрая"],
  ["ollama.embed_model", "Эмбеддинги", "Для поиска по письмам"],
  ["ollama.rerank_model", "Переранжирование", "Отбирает лучшее из найденного"],
  ["ollama.summary_model", "Саммери", "Кратко о письме и ветке — лучше быстрая"],
];

const EMBEDDING_WARNING =
  "После смены весь архив придётся переиндексировать заново — это часы. Пока индекс не перестроен, поиск по переписке будет находить не то.";

/** The model names for a selector: the list's order, with a current value it lacks listed first. */
export function modelChoices(models: readonly ModelInfo[], current: unknown): string[] {
  const names = models.map((model) => model.name);
  const value = typeof current === "string" ? current : "";
  return value !== "" && !names.includes(value) ? [value, ...names] : names;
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
        {PURPOSES.map(([key, label, hint]) => (
          <Labelled key={key} label={label} hint={hint}>
            <select className="input" name={key} value={typeof settings[key] === "string" ? settings[key] : ""} onChange={(event) => onChange(key, event.target.value)}>
              {modelChoices(models, settings[key]).map((name) => (
                <option key={name} value={name}>
                  {name}
                </option>
              ))}
            </select>
            {key === "ollama.embed_model" && embedChanged && (
              <span className="settings-danger">{EMBEDDING_WARNING}</span>
            )}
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
