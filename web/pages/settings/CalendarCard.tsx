// A card that fetches its own data, the CalDAV connection: a known service or an address, a login and an app
// password, the connection test and the choice of one calendar.
import { useEffect, useState, type FormEvent } from "react";
import { useBusyAction } from "../../core/actions/busy.ts";
import { apiRequest } from "../../core/api/client.ts";
import { messageOf } from "../../core/api/errors.ts";
import { translate as t } from "../../core/i18n/language.ts";
import { Alert } from "../../core/ui/Alert.tsx";
import { Icon } from "../../core/ui/Icon.tsx";
import { BusyText, SettingsCard } from "./SettingsCard.tsx";
import type { CalendarConnection, CalendarTestResult } from "../../core/api/types.ts";

export interface KnownService {
  name: string;
  url: string;
  hint: string;
}

const KNOWN_SERVICES: readonly KnownService[] = [
  { name: "Яндекс", url: "https://caldav.yandex.ru", hint: "Яндекс ID → Безопасность → Пароли приложений" },
  { name: "iCloud", url: "https://caldav.icloud.com", hint: "account.apple.com → Вход и безопасность → Пароли приложений" },
  { name: "Fastmail", url: "https://caldav.fastmail.com/dav", hint: "Settings → Privacy & Security → App passwords" },
];

const normalised = (url: string) => url.trim().replace(/\/+$/, "");

/** The known service whose address the connection's address is, trailing slashes aside. */
function matchingService(url: string): KnownService | undefined {
  const address = normalised(url);
  return KNOWN_SERVICES.find((service) => normalised(service.url) === address);
}

export function CalendarCard() {
  const [connection, setConnection] = useState<CalendarConnection | null>(null);
  const [password, setPassword] = useState("");
  const [result, setResult] = useState<CalendarTestResult | null>(null);
  const { busy, run } = useBusyAction<"save" | "test">();
  const [success, setSuccess] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    apiRequest<CalendarConnection>("/api/calendar").then(
      (answer) => alive && answer && typeof answer === "object" && setConnection(answer),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);

  if (!connection) return null;

  const set = (changes: Partial<CalendarConnection>) => setConnection({ ...connection, ...changes });
  const service = matchingService(connection.url ?? "");
  const calendars = result?.calendars ?? [];

  const save = async (event: FormEvent) => {
    event.preventDefault();
    await run("save", async () => {
      setError(null);
      setSuccess(null);
      try {
        const answer = await apiRequest<CalendarConnection>("/api/calendar", {
          method: "PUT",
          body: JSON.stringify({ ...connection, password: password === "" ? null : password }),
        });
        setConnection(answer);
        setPassword("");
        setSuccess(t("Календарь сохранён"));
      } catch (failure) {
        setError(messageOf(failure));
      }
    });
  };

  const test = () =>
    run("test", async () => {
      setError(null);
      setResult(null);
      try {
        setResult(await apiRequest<CalendarTestResult>("/api/calendar/test", { method: "POST" }));
      } catch (failure) {
        setError(messageOf(failure));
      }
    });

  const passwordHint = connection.has_password ? "задан — пусто = не менять" : service?.hint;
  return (
    <SettingsCard
      className="calendar-card"
      title={t("Календарь")}
      description="Любой календарь по CalDAV. Нужен пароль приложения — основной пароль от учётной записи, как правило, не подойдёт"
      onSubmit={(event) => void save(event)}
    >
      <div className="settings-grid">
        <label className="field">
          <span className="field-label">{"Служба"}</span>
          <select className="input" value={service?.url ?? ""} onChange={(event) => set({ url: event.target.value })}>
            {KNOWN_SERVICES.map((known) => (
              <option key={known.name} value={known.url}>
                {known.name}
              </option>
            ))}
            <option value="">{"Другая — ввести адрес"}</option>
          </select>
        </label>
        <label className="field">
          <span className="field-label">
            {t("Адрес сервера")}
            {service && <span className="field-hint">{` · подставлен для ${service.name}`}</span>}
          </span>
          <input
            className="input"
            type="text"
            spellCheck={false}
            placeholder="https://caldav.example.com/dav/"
            value={connection.url ?? ""}
            onChange={(event) => set({ url: event.target.value })}
          />
        </label>
        <label className="field">
          <span className="field-label">{t("Логин")}</span>
          <input
            className="input"
            type="text"
            spellCheck={false}
            autoComplete="off"
            placeholder="адрес почты"
            value={connection.username ?? ""}
            onChange={(event) => set({ username: event.target.value })}
          />
        </label>
        <label className="field">
          <span className="field-label">
            {t("Пароль приложения")}
            {passwordHint && <span className="field-hint"> · {passwordHint}</span>}
          </span>
          <input
            className="input"
            type="password"
            name="calendar-password"
            autoComplete="new-password"
            value={password}
            onChange={(event) => setPassword(event.target.value)}
          />
        </label>
        <label className="field field-wide">
          <span className="field-label">{t("Календарь")}</span>
          {calendars.length > 0 ? (
            <select className="input" value={connection.path ?? ""} onChange={(event) => set({ path: event.target.value })}>
              <option value="">{"— выберите календарь —"}</option>
              {calendars.map((calendar) => (
                <option key={calendar.path} value={calendar.path}>
                  {calendar.name}
                </option>
              ))}
            </select>
          ) : (
            <input
              className="input"
              type="text"
              spellCheck={false}
              placeholder="проверьте подключение, чтобы выбрать из списка"
              value={connection.path ?? ""}
              onChange={(event) => set({ path: event.target.value })}
            />
          )}
        </label>
      </div>
      {success && <Alert kind="success">{success}</Alert>}
      {error && <Alert kind="error">{error}</Alert>}
      {result &&
        (result.ok ? (
          <Alert kind="success">{`Подключение есть. Календарей найдено: ${calendars.length}. Выберите нужный и сохраните.`}</Alert>
        ) : (
          <Alert kind="error">{result.error ?? ""}</Alert>
        ))}
      <div className="card-actions">
        <button type="submit" className="btn btn-primary" disabled={busy !== null}>
          <BusyText busy={busy === "save"} idle={t("Сохранить")} />
        </button>
        <button type="button" className="btn btn-secondary" disabled={busy !== null} onClick={() => void test()}>
          {busy === "test" ? <Icon name="loader" size={14} className="spin" /> : <Icon name="check" size={14} />}
          {t("Проверить подключение")}
        </button>
      </div>
    </SettingsCard>
  );
}
