// The mail account form: its start values, what it sends, and the small rules
// of its fields.
import type { AccountBody, MailAccount } from "../../core/api/types.ts";

/** Every field as the form holds it: text, except the SSL checkbox and the mode. */
export interface AccountForm {
  username: string;
  password: string;
  imap_host: string;
  imap_port: string;
  imap_use_ssl: boolean;
  smtp_host: string;
  smtp_port: string;
  smtp_mode: "starttls" | "ssl";
  smtp_username: string;
  smtp_password: string;
  sync_folders: string;
  backfill_window_days: string;
}

export const EMPTY_ACCOUNT_FORM: AccountForm = {
  username: "",
  password: "",
  imap_host: "",
  imap_port: "993",
  imap_use_ssl: true,
  smtp_host: "",
  smtp_port: "587",
  smtp_mode: "starttls",
  smtp_username: "",
  smtp_password: "",
  sync_folders: "INBOX",
  backfill_window_days: "",
};

/** Comma-separated text as a list: parts trimmed, empty parts dropped. */
export function splitList(text: string): string[] {
  return text
    .split(",")
    .map((part) => part.trim())
    .filter((part) => part !== "");
}

/** The form for a stored account; both passwords start empty. */
export function formFromAccount(account: MailAccount | null): AccountForm {
  if (!account) return { ...EMPTY_ACCOUNT_FORM };
  return {
    username: account.username ?? "",
    password: "",
    imap_host: account.imap_host ?? "",
    imap_port: String(account.imap_port ?? ""),
    imap_use_ssl: account.imap_use_ssl ?? true,
    smtp_host: account.smtp_host ?? "",
    smtp_port: String(account.smtp_port ?? ""),
    smtp_mode: account.smtp_mode === "ssl" ? "ssl" : "starttls",
    smtp_username: account.smtp_username ?? "",
    smtp_password: "",
    sync_folders: (account.sync_folders ?? []).join(", "),
    backfill_window_days: account.backfill_window_days === null || account.backfill_window_days === undefined ? "" : String(account.backfill_window_days),
  };
}

const orNull = (text: string) => (text === "" ? null : text);

/** What PUT /api/settings/account receives; an empty password is null and keeps the stored one. */
export function accountBody(form: AccountForm): AccountBody {
  return {
    username: form.username,
    password: orNull(form.password),
    imap_host: form.imap_host,
    imap_port: Number(form.imap_port),
    imap_use_ssl: form.imap_use_ssl,
    smtp_host: form.smtp_host,
    smtp_port: Number(form.smtp_port),
    smtp_mode: form.smtp_mode,
    smtp_username: orNull(form.smtp_username),
    smtp_password: orNull(form.smtp_password),
    sync_folders: splitList(form.sync_folders),
    backfill_window_days: form.backfill_window_days.trim() === "" ? null : Number(form.backfill_window_days),
  };
}

/** Choosing an encryption moves the port between the two standard ones; any other port stays. */
export function withSmtpMode(form: AccountForm, mode: AccountForm["smtp_mode"]): AccountForm {
  let port = form.smtp_port;
  if (mode === "ssl" && port.trim() === "587") port = "465";
  if (mode === "starttls" && port.trim() === "465") port = "587";
  return { ...form, smtp_mode: mode, smtp_port: port };
}

/** Adds a folder at the end of the folders text unless it is already there. */
export function withFolder(foldersText: string, folder: string): string {
  const folders = splitList(foldersText);
  if (folders.includes(folder.trim())) return foldersText;
  return [...folders, folder.trim()].join(", ");
}

/** The fields whose values differ between two forms. */
export function typedKeys(before: AccountForm, after: AccountForm): (keyof AccountForm)[] {
  return (Object.keys(after) as (keyof AccountForm)[]).filter((key) => before[key] !== after[key]);
}

/** The form for a stored account that arrived late: what the user typed meanwhile stays. */
export function keepTyped(loaded: AccountForm, current: AccountForm, typed: ReadonlySet<keyof AccountForm>): AccountForm {
  const kept = { ...loaded };
  for (const key of typed) (kept as Record<keyof AccountForm, unknown>)[key] = current[key];
  return kept;
}
