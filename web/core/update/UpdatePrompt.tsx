// The corner prompt offering a downloaded update, on every page but settings
// (which has its own card), inside the desktop shell only.
import { useState } from "react";
import { messageOf } from "../api/errors.ts";
import { useLocation } from "react-router";
import { translate } from "../i18n/language.ts";
import { invokeShell } from "../shell/bridge.ts";
import { Icon } from "../ui/Icon.tsx";
import { isDesktopShellForUpdates, SYSTEM_PACKAGES_TEXT, useUpdateStatus } from "./useUpdateStatus.ts";

export function UpdatePrompt() {
  const { pathname } = useLocation();
  const [status] = useUpdateStatus();
  const [putOff, setPutOff] = useState<string | null>(null);
  const [installing, setInstalling] = useState(false);
  const [done, setDone] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  const version = status?.availableVersion ?? null;
  if (!isDesktopShellForUpdates() || !version || version === putOff || pathname === "/settings") return null;

  async function install(target: string) {
    setInstalling(true);
    setError(null);
    try {
      const answer = await invokeShell<unknown>("install_update", { version: target });
      setDone(typeof answer === "string" ? answer : "");
    } catch (failure) {
      setError(messageOf(failure));
      setInstalling(false);
    }
  }

  const title = translate("Доступно обновление");
  // The system's packages bring this copy's updates: the prompt only tells of the new version.
  const bySystem = status?.systemManaged === true;
  return (
    <section className="update-prompt" role="region" aria-live="polite" aria-label={title}>
      <div className="update-prompt-title">
        <Icon name="download" size={16} />
        <span>
          {title} {version}
        </span>
      </div>
      <p className="update-prompt-text">{translate(bySystem ? SYSTEM_PACKAGES_TEXT : "Новая версия Mirovela готова для Mac. Установить сейчас?")}</p>
      {error && <p className="update-prompt-error">{error}</p>}
      {done !== null ? (
        <p className="update-prompt-done">{done}</p>
      ) : (
        <div className="update-prompt-actions">
          <button type="button" className="btn btn-ghost btn-sm" disabled={installing} onClick={() => setPutOff(version)}>
            {translate("Позже")}
          </button>
          {!bySystem && (
            <button type="button" className="btn btn-primary btn-sm" disabled={installing} onClick={() => void install(version)}>
              {installing ? (
                <>
                  <Icon name="loader" size={14} className="spin" />
                  {translate("Устанавливаю…")}
                </>
              ) : (
                translate("Обновить")
              )}
            </button>
          )}
        </div>
      )}
    </section>
  );
}
