// The mail account form, its connection test and the test's result lines.
import { useState, type FormEvent, type ReactNode } from "react";
import type { AccountTestResult, MailAccount, ServerCheck } from "../../core/api/types.ts";
import { translate as t } from "../../core/i18n/language.ts";
import { Icon } from "../../core/ui/Icon.tsx";
import { withFolder, withSmtpMode, type AccountForm } from "./account.ts";
import { BusyText, MisfitNotice, misfitNames, SettingsCard } from "./SettingsCard.tsx";

export type PageAction = null | "account" | "probe" | "app";

export interface MailboxCardProps {
  form: AccountForm;
  account: MailAccount | null;
  busy: PageAction;
  result: AccountTestResult | null;
  onChange: (form: AccountForm) => void;
  onSave: () => void;
  onTest: () => void;
}

function Field({ label, hint, wide, children }: { label: string; hint?: string; wide?: boolean; children: ReactNode }) {
  return (
    <label className={`field ${wide ? "field-wide" : ""}`.trim()}>
      <span className="field-label">
        {label}
        {hint && <span className="field-hint"> · {hint}</span>}
      </span>
      {children}
    </label>
  );
}

function CheckLine({ name, check, children }: { name: string; check: ServerCheck; children?: ReactNode }) {
  return (
    <div className={`probe-line ${check.ok ? "is-ok" : "is-failed"}`}>
      <Icon name={check.ok ? "check" : "alert"} size={15} />
      <span>
        {name}: {check.ok ? t("подключение успешно") : check.error}
      </span>
      {children}
    </div>
  );
}

export function MailboxCard({ form, account, busy, result, onChange, onSave, onTest }: MailboxCardProps) {
  const hasPassword = account?.has_password === true;
  const [misfits, setMisfits] = useState<string[]>([]);
  const set = <K extends keyof AccountForm>(key: K, value: AccountForm[K]) => onChange({ ...form, [key]: value });
  const text = (key: keyof AccountForm) => ({
    value: String(form[key]),
    onChange: (event: { target: { value: string } }) => set(key, event.target.value as never),
  });

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const names = misfitNames(event.currentTarget);
    setMisfits(names);
    if (names.length > 0) {
      event.currentTarget.reportValidity();
      return;
    }
    onSave();
  };

  return (
    <SettingsCard
      className="mailbox-card"
      title={t("Почтовый ящик")}
      description={t("Пароли шифруются и хранятся только в локальной базе")}
      onSubmit={submit}
      checksItself
    >
      <div className="settings-grid">
        <Field label={t("Адрес / логин")}>
          <input
            className="input"
            type="text"
            name="username"
            autoComplete="username"
            placeholder="name@yandex.ru"
            required
            spellCheck={false}
            {...text("username")}
          />
        </Field>
        <Field label={t("Пароль")} hint={hasPassword ? t("сохранён — пусто = не менять") : t("для Gmail/Яндекс — пароль приложения")}>
          <input
            className="input"
            type="password"
            name="mail-password"
            autoComplete="new-password"
            placeholder={hasPassword ? "••••••••••" : undefined}
            required={!hasPassword}
            {...text("password")}
          />
        </Field>
        <Field label={t("IMAP сервер")}>
          <input className="input" type="text" placeholder="imap.yandex.ru" required spellCheck={false} {...text("imap_host")} />
        </Field>
        <div className="field-row">
          <Field label={t("Порт")}>
            <input className="input input-port" type="number" aria-label={`IMAP ${t("Порт")}`} required min={1} max={65535} step={1} {...text("imap_port")} />
          </Field>
          <label className="checkbox">
            <input type="checkbox" checked={form.imap_use_ssl} onChange={(event) => set("imap_use_ssl", event.target.checked)} />
            SSL
          </label>
        </div>
        <Field label={t("SMTP сервер")}>
          <input className="input" type="text" placeholder="smtp.yandex.ru" required spellCheck={false} {...text("smtp_host")} />
        </Field>
        <div className="field-row">
          <Field label={t("Порт")}>
            <input className="input input-port" type="number" aria-label={`SMTP ${t("Порт")}`} required min={1} max={65535} step={1} {...text("smtp_port")} />
          </Field>
          <Field label={t("Шифрование")}>
            <select
              className="input"
              value={form.smtp_mode}
              onChange={(event) => onChange(withSmtpMode(form, event.target.value === "ssl" ? "ssl" : "starttls"))}
            >
              <option value="starttls">STARTTLS · 587</option>
              <option value="ssl">SSL · 465</option>
            </select>
          </Field>
        </div>
        <Field label={t("SMTP логин")} hint={t("если отличается")}>
          <input className="input" type="text" autoComplete="off" spellCheck={false} {...text("smtp_username")} />
        </Field>
        <Field label={t("SMTP пароль")} hint={t("если отличается")}>
          <input
            className="input"
            type="password"
            name="smtp-password"
            autoComplete="new-password"
            placeholder={account?.has_smtp_password ? "••••••••••" : undefined}
            {...text("smtp_password")}
          />
        </Field>
        <Field label={t("Папки для синхронизации")} hint={t("через запятую")}>
          <input className="input" type="text" placeholder="INBOX, Sent" spellCheck={false} {...text("sync_folders")} />
        </Field>
        <Field label={t("Глубина загрузки, дней")} hint="пусто — вся история, за все годы">
          <input className="input" type="number" min={0} step={1} placeholder="вся история" {...text("backfill_window_days")} />
        </Field>
      </div>
      <MisfitNotice names={misfits} />
      {result && (
        <div className="probe-result">
          <CheckLine name="IMAP" check={result.imap}>
            {result.imap.ok && (result.imap.folders?.length ?? 0) > 0 && (
              <span className="probe-folders">
                {result.imap.folders!.map((folder) => (
                  <button
                    key={folder}
                    type="button"
                    className="badge badge-button"
                    title={t("Добавить в список синхронизации")}
                    onClick={() => set("sync_folders", withFolder(form.sync_folders, folder))}
                  >
                    {folder}
                  </button>
                ))}
              </span>
            )}
          </CheckLine>
          <CheckLine name="SMTP" check={result.smtp} />
        </div>
      )}
      <div className="card-actions">
        <button type="submit" className="btn btn-primary" disabled={busy !== null}>
          <BusyText busy={busy === "account"} idle={t("Сохранить")} />
        </button>
        <button
          type="button"
          className="btn btn-secondary"
          disabled={busy !== null || !hasPassword}
          title={hasPassword ? undefined : t("Сначала сохрани аккаунт с паролем")}
          onClick={onTest}
        >
          <BusyText busy={busy === "probe"} idle={t("Проверить подключение")} />
        </button>
      </div>
    </SettingsCard>
  );
}
