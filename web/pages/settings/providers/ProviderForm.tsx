// One cloud catalogue: its key, its picked models and its searchable list.
import type { FormEvent } from "react";
import { Icon } from "../../../core/ui/Icon.tsx";
import { BusyText } from "../SettingsCard.tsx";
import type { AiProvider, CatalogueModel } from "../../../core/api/types.ts";
import { priceText, searchCatalogue } from "./catalogue.ts";

const PROVIDER_DESCRIPTIONS: Readonly<Record<string, string>> = {
  polza: "Оплата в рублях и российские документы. Удобно, если нужен доступ к разным моделям без зарубежной карты.",
  openrouter: "Большой международный каталог, автоматический выбор доступного провайдера и оплата в долларах.",
};

export interface ProviderFormProps {
  provider: AiProvider;
  keyText: string;
  picked: readonly string[];
  catalogue: readonly CatalogueModel[] | undefined;
  search: string;
  loading: boolean;
  saving: boolean;
  /** Some provider is being saved. */
  anySaving: boolean;
  limitReached: boolean;
  onKeyText: (text: string) => void;
  onSearch: (text: string) => void;
  onPick: (modelId: string) => void;
  onUnpick: (modelId: string) => void;
  onSave: () => void;
  onDeleteKey: () => void;
}

export function ProviderForm(props: ProviderFormProps) {
  const { provider, catalogue, picked } = props;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    props.onSave();
  };
  const results = catalogue ? searchCatalogue(catalogue, picked, props.search) : [];
  return (
    <form className="provider-form" onSubmit={submit} data-provider={provider.provider}>
      <div className="provider-head">
        <div>
          <strong>{provider.title}</strong>
          <p className="settings-muted">{PROVIDER_DESCRIPTIONS[provider.provider] ?? ""}</p>
        </div>
        {provider.has_key ? (
          <span className="badge badge-success key-badge">
            <Icon name="check" size={13} />
            {"Ключ добавлен"}
          </span>
        ) : (
          <span className="badge badge-danger key-badge">
            <Icon name="alert" size={13} />
            {"Нужен API-ключ"}
          </span>
        )}
      </div>
      <div className="provider-key-row">
        <input
          className="input"
          type="password"
          name={`api-key-${provider.provider}`}
          autoComplete="new-password"
          aria-label={`API-ключ ${provider.title}`}
          placeholder={provider.has_key ? "Новый ключ (необязательно)" : "API key"}
          value={props.keyText}
          onChange={(event) => props.onKeyText(event.target.value)}
        />
        <button type="submit" className="btn btn-primary" disabled={props.anySaving}>
          <BusyText busy={props.saving} idle="Сохранить" />
        </button>
        {provider.has_key && (
          <button type="button" className="btn btn-secondary" disabled={props.anySaving} onClick={props.onDeleteKey}>
            {"Удалить ключ"}
          </button>
        )}
      </div>
      {picked.length > 0 && (
        <ul className="picked-models">
          {picked.map((id) => {
            const model = catalogue?.find((candidate) => candidate.model_id === id);
            return (
              <li key={id} className="picked-model">
                <div>
                  <span className="picked-name">{model?.display_name ?? id}</span>{" "}
                  {model && <span className="settings-muted">({priceText(model.pricing)})</span>}
                  <div className="settings-muted">{model?.purpose ?? "Выбранная модель будет доступна в обычном чате."}</div>
                </div>
                <button
                  type="button"
                  className="icon-button"
                  title="Убрать модель"
                  aria-label={`Убрать модель ${model?.display_name ?? id}`}
                  onClick={() => props.onUnpick(id)}
                >
                  <Icon name="close" size={14} />
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {provider.has_key ? (
        <div className="catalogue">
          <div className="catalogue-search">
            <Icon name={props.loading ? "loader" : "search"} size={14} className={props.loading ? "spin" : undefined} />
            <input
              className="input"
              type="search"
              aria-label={`Поиск моделей ${provider.title}`}
              placeholder="Найти модель по названию или задаче"
              value={props.search}
              onChange={(event) => props.onSearch(event.target.value)}
              // Enter in the search box searches; it never sends the form (and a half-typed key with it).
              onKeyDown={(event) => {
                if (event.key === "Enter") event.preventDefault();
              }}
            />
          </div>
          {catalogue && catalogue.length > 0 && (
            <div className="catalogue-results">
              {results.length === 0 ? (
                <p className="settings-muted">{"Ничего не найдено"}</p>
              ) : (
                results.map((model) => (
                  <button
                    key={model.model_id}
                    type="button"
                    className="catalogue-model"
                    disabled={props.limitReached}
                    onClick={() => props.onPick(model.model_id)}
                  >
                    <span className="catalogue-model-text">
                      <span className="picked-name">{model.display_name}</span> <span className="settings-muted">({priceText(model.pricing)})</span>
                      <span className="settings-muted catalogue-purpose">{model.purpose}</span>
                    </span>
                    <Icon name="plus" size={14} />
                  </button>
                ))
              )}
            </div>
          )}
        </div>
      ) : (
        <p className="settings-muted">{"Сохраните ключ — после этого появится каталог моделей с актуальными ценами."}</p>
      )}
    </form>
  );
}
