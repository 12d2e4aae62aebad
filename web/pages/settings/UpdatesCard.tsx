// A card that asks the shell itself: the shell's update state and its two actions: check now and install.
// Inside the desktop shell only.
import { useState } from "react";
import { useBusyAction } from "../../core/actions/busy.ts";
import { messageOf } from "../../core/api/errors.ts";
import { translate as t } from "../../core/i18n/language.ts";
import { invokeShell } from "../../core/shell/bridge.ts";
import { Alert } from "../../core/ui/Alert.tsx";
import { Icon } from "../../core/ui/Icon.tsx";
import { isDesktopShellForUpdates, isUpdateInfo, SYSTEM_PACKAGES_TEXT, useUpdateStatus } from "../../core/update/useUpdateStatus.ts";
import { SettingsCard } from "./SettingsCard.tsx";

export function UpdatesCard() {
  const [status, setStatus] = useUpdateStatus();
  const { busy: action, run } = useBusyAction<"check" | "install">();
  const [foundNothing, setFoundNothing] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  if (!isDesktopShellForUpdates()) return null;
  const available = status?.availableVersion ?? null;
  // The system's packages bring this copy's updates: the card checks and tells, never installs.
  const bySystem = status?.systemManaged === true;

  const check = () =>
    run("check", async () => {
      setFoundNothing(false);
      setError(null);
      setMessage(null);
      try {
        const answer = await invokeShell<unknown>("check_update_now");
        if (isUpdateInfo(answer)) setStatus(answer);
        setFoundNothing(!isUpdateInfo(answer) || !answer.availableVersion);
      } catch (failure) {
        setError(messageOf(failure));
      }
    });

  const install = (version: string) =>
    run("install", async () => {
      setError(null);
      try {
        const answer = await invokeShell<unknown>("install_update", { version });
        setMessage(typeof answer === "string" ? answer : String(answer));
      } catch (failure) {
        setError(messageOf(failure));
      }
    });

  return (
    <SettingsCard
      className="updates-card"
      title={t("Обновления")}
      description={t("Проверяем при запуске и каждые шесть часов. Установка начинается после вашего выбора.")}
    >
      {status && (
        <p className="settings-muted updates-version">
          {t("Установлена версия")} {status.currentVersion}
        </p>
      )}
      {available && (
        <Alert kind="warning">
          {t("Доступно обновление")} {available}
        </Alert>
      )}
      {bySystem && <p className="settings-muted updates-system">{t(SYSTEM_PACKAGES_TEXT)}</p>}
      {foundNothing && !available && <Alert kind="success">{t("Установлена последняя версия")}</Alert>}
      {message && <Alert kind="success">{message}</Alert>}
      {error && <Alert kind="error">{error}</Alert>}
      <div className="card-actions update-actions">
        <button type="button" className="btn btn-secondary" disabled={action !== null} onClick={() => void check()}>
          <Icon name={action === "check" ? "loader" : "refresh"} size={14} className={action === "check" ? "spin" : undefined} />
          {action === "check" ? t("Проверяю…") : t("Проверить обновления")}
        </button>
        {available && !bySystem && (
          <button type="button" className="btn btn-primary" disabled={action !== null} onClick={() => void install(available)}>
            <Icon name={action === "install" ? "loader" : "download"} size={14} className={action === "install" ? "spin" : undefined} />
            {action === "install" ? t("Устанавливаю…") : t("Обновить")}
          </button>
        )}
      </div>
    </SettingsCard>
  );
}
