// A card that fetches its own data, cloud models for the chat: a key per catalogue, kept on the service and
// never shown again, and at most three picked models over both catalogues.
import { useCallback, useEffect, useState } from "react";
import { useBusyAction } from "../../../core/actions/busy.ts";
import { apiRequest } from "../../../core/api/client.ts";
import { messageOf } from "../../../core/api/errors.ts";
import { Alert } from "../../../core/ui/Alert.tsx";
import { SettingsCard } from "../SettingsCard.tsx";
import type { AiProvider, CatalogueAnswer, CatalogueModel, ProvidersAnswer } from "../../../core/api/types.ts";
import { PICK_LIMIT, pickedCount, withPick } from "./catalogue.ts";
import { ProviderForm } from "./ProviderForm.tsx";

const PATH = "/api/settings/ai-providers";
const PRIVACY =
  "Ключ хранится на сервере в зашифрованном виде. Внешняя модель получает только сообщения выбранного чата и приложенные здесь файлы — без доступа к почте, календарю и задачам.";

export function ProvidersCard() {
  const [providers, setProviders] = useState<AiProvider[]>([]);
  const [keys, setKeys] = useState<Record<string, string>>({});
  const [picks, setPicks] = useState<Record<string, string[]>>({});
  const [catalogues, setCatalogues] = useState<Record<string, CatalogueModel[] | undefined>>({});
  const [searches, setSearches] = useState<Record<string, string>>({});
  const [loading, setLoading] = useState<string | null>(null);
  // One provider is saved (or its key deleted) at a time.
  const { busy: saving, run } = useBusyAction<string>();
  const [success, setSuccess] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  const loadCatalogue = useCallback(async (id: string) => {
    setLoading(id);
    try {
      const answer = await apiRequest<CatalogueAnswer>(`${PATH}/${encodeURIComponent(id)}/models`);
      setCatalogues((current) => ({ ...current, [id]: Array.isArray(answer?.models) ? answer.models : [] }));
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setLoading((current) => (current === id ? null : current));
    }
  }, []);

  useEffect(() => {
    let alive = true;
    apiRequest<ProvidersAnswer>(PATH).then(
      (answer) => {
        if (!alive) return;
        const list = Array.isArray(answer?.providers) ? answer.providers : [];
        setProviders(list);
        setPicks(Object.fromEntries(list.map((provider) => [provider.provider, provider.models ?? []])));
        for (const provider of list) if (provider.has_key) void loadCatalogue(provider.provider);
      },
      (failure: unknown) => alive && setError(messageOf(failure)),
    );
    return () => {
      alive = false;
    };
  }, [loadCatalogue]);

  const send = async (provider: AiProvider, apiKey: string | undefined) => {
    const body: Record<string, unknown> = { provider: provider.provider, models: picks[provider.provider] ?? [] };
    if (apiKey !== undefined) body.api_key = apiKey;
    const answer = await apiRequest<ProvidersAnswer>(PATH, { method: "PUT", body: JSON.stringify(body) });
    const list = Array.isArray(answer?.providers) ? answer.providers : [];
    setProviders(list);
    return list.find((candidate) => candidate.provider === provider.provider);
  };

  const save = (provider: AiProvider) =>
    run(provider.provider, async () => {
      setError(null);
      setSuccess(null);
      try {
        const typed = keys[provider.provider] ?? "";
        const stored = await send(provider, typed === "" ? undefined : typed);
        setPicks((current) => ({ ...current, [provider.provider]: stored?.models ?? [] }));
        setKeys((current) => ({ ...current, [provider.provider]: "" }));
        setSuccess(`${provider.title}: ключ и модели сохранены`);
        if (stored?.has_key) void loadCatalogue(provider.provider);
      } catch (failure) {
        setError(messageOf(failure));
      }
    });

  const deleteKey = (provider: AiProvider) =>
    run(provider.provider, async () => {
      setError(null);
      try {
        await send(provider, "");
        setCatalogues((current) => ({ ...current, [provider.provider]: undefined }));
        setSuccess(`${provider.title}: ключ удалён`);
      } catch (failure) {
        setError(messageOf(failure));
      }
    });

  const count = pickedCount(picks);
  return (
    <SettingsCard
      className="providers-card"
      title="Сильные модели для чата"
      description="Выберите до трёх моделей в каталогах OpenRouter и Polza — они появятся в выборе модели в чате."
      aside={
        <span className={`pick-counter num ${count >= PICK_LIMIT ? "is-full" : ""}`.trim()} aria-label={`Выбрано моделей: ${count} из ${PICK_LIMIT}`}>
          {count} / {PICK_LIMIT}
        </span>
      }
    >
      <Alert kind="warning">{PRIVACY}</Alert>
      {success && <Alert kind="success">{success}</Alert>}
      {error && <Alert kind="error">{error}</Alert>}
      {providers.map((provider) => (
        <ProviderForm
          key={provider.provider}
          provider={provider}
          keyText={keys[provider.provider] ?? ""}
          picked={picks[provider.provider] ?? []}
          catalogue={catalogues[provider.provider]}
          search={searches[provider.provider] ?? ""}
          loading={loading === provider.provider}
          saving={saving === provider.provider}
          anySaving={saving !== null}
          limitReached={count >= PICK_LIMIT}
          onKeyText={(text) => setKeys((current) => ({ ...current, [provider.provider]: text }))}
          onSearch={(text) => setSearches((current) => ({ ...current, [provider.provider]: text }))}
          onPick={(id) => setPicks((current) => withPick(current, provider.provider, id))}
          onUnpick={(id) => setPicks((current) => ({ ...current, [provider.provider]: (current[provider.provider] ?? []).filter((pick) => pick !== id) }))}
          onSave={() => void save(provider)}
          onDeleteKey={() => void deleteKey(provider)}
        />
      ))}
    </SettingsCard>
  );
}
