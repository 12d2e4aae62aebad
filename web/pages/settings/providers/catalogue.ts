// Prices, search and the pick limit of the cloud catalogues.
import type { CatalogueModel, Pricing } from "../../../core/api/types.ts";

export const PICK_LIMIT = 3;

const SIGNS: Record<string, string> = { RUB: "₽", USD: "$" };

/** Prices always read in the Russian format, whatever the interface language. */
function formatAmount(value: number): string {
  if (value === 0) return "0";
  const digits = Math.abs(value) < 0.01 ? 4 : Math.abs(value) < 10 ? 2 : 0;
  return new Intl.NumberFormat("ru-RU", { maximumFractionDigits: digits }).format(value);
}

export function priceText(pricing: Pricing | null | undefined): string {
  if (!pricing || (pricing.prompt_per_million === null && pricing.completion_per_million === null)) return "цена не указана";
  const sign = SIGNS[pricing.currency] ?? `${pricing.currency} `;
  const price = (value: number | null) => (value === null ? "—" : `${sign}${formatAmount(value)}`);
  return `${price(pricing.prompt_per_million)} вход · ${price(pricing.completion_per_million)} ответ / 1 млн`;
}

/** Models not yet picked that match the search; the first 10 without a search, 30 with one. */
export function searchCatalogue(models: readonly CatalogueModel[], picked: readonly string[], search: string): CatalogueModel[] {
  const needle = search.trim().toLowerCase();
  const found = models.filter(
    (model) => !picked.includes(model.model_id) && (needle === "" || `${model.display_name} ${model.model_id} ${model.purpose}`.toLowerCase().includes(needle)),
  );
  return found.slice(0, needle === "" ? 10 : 30);
}

/** Picked models in all catalogues, saved or not. */
export function pickedCount(picks: Readonly<Record<string, readonly string[]>>): number {
  return Object.values(picks).reduce((sum, list) => sum + list.length, 0);
}

/** The provider's list with the model added, unless the limit over all catalogues is reached. */
export function withPick(picks: Readonly<Record<string, readonly string[]>>, provider: string, modelId: string): Record<string, string[]> {
  const next = Object.fromEntries(Object.entries(picks).map(([id, list]) => [id, [...list]]));
  const own = next[provider] ?? [];
  if (pickedCount(picks) >= PICK_LIMIT || own.includes(modelId)) return next;
  next[provider] = [...own, modelId];
  return next;
}
