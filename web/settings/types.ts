// Records of the settings page's endpoints. The stand-in backend imports this
// file too, so both sides read the same shapes.

/** The body of PUT /api/settings/account: the form as the service takes it. */
export interface AccountBody {
  username: string;
  password: string | null;
  imap_host: string;
  imap_port: number;
  imap_use_ssl: boolean;
  smtp_host: string;
  smtp_port: number;
  smtp_mode: "starttls" | "ssl";
  smtp_username: string | null;
  smtp_password: string | null;
  sync_folders: string[];
  backfill_window_days: number | null;
}

export interface ServerCheck {
  ok: boolean;
  error: string;
}

export interface AccountTestResult {
  imap: ServerCheck & { folders?: string[] };
  smtp: ServerCheck;
}

/** A model of GET /api/models. */
export interface ModelInfo {
  name: string;
  display_name?: string;
  /** "local", "openrouter" or "polza"; "local" when absent. */
  provider?: string;
}

export interface AiProvider {
  provider: string;
  title: string;
  has_key: boolean;
  models: string[];
}

export interface ProvidersAnswer {
  providers: AiProvider[];
}

export interface Pricing {
  prompt_per_million: number | null;
  completion_per_million: number | null;
  currency: string;
}

export interface CatalogueModel {
  model_id: string;
  display_name: string;
  purpose: string;
  pricing: Pricing | null;
}

export interface CatalogueAnswer {
  models: CatalogueModel[];
}

/** GET and PUT /api/calendar; other fields the service returns go back unchanged. */
export interface CalendarConnection {
  url: string;
  username: string;
  path: string;
  has_password: boolean;
  [other: string]: unknown;
}

export interface CalendarTestResult {
  ok: boolean;
  error?: string;
  calendars?: { path: string; name: string }[];
}

export interface Lesson {
  id: string;
  rule: string;
  active: boolean;
  context: string | null;
  created_at: string;
}

export interface CorpusStats {
  total: number;
  by_type: Record<string, number>;
}

export interface ImportAnswer {
  imported: number;
  total: number;
  skipped: number;
}
