// A card that asks the shell itself: launch at login, inside the desktop shell only. Its texts stay Russian.
import { useEffect, useState } from "react";
import { useBusy } from "../../core/actions/busy.ts";
import { messageOf } from "../../core/api/errors.ts";
import { invokeShell, isDesktopShell } from "../../core/shell/bridge.ts";
import { Alert } from "../../core/ui/Alert.tsx";
import { Icon } from "../../core/ui/Icon.tsx";
import { SettingsCard } from "./SettingsCard.tsx";

const LABEL = "Запускать Mirovela при входе в macOS";

export function BackgroundCard() {
  const shown = isDesktopShell();
  const [enabled, setEnabled] = useState(false);
  const { busy, run } = useBusy();
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!shown) return;
    let alive = true;
    invokeShell<unknown>("launch_at_login_enabled").then(
      (answer) => alive && setEnabled(answer === true),
      (failure: unknown) => alive && setError(messageOf(failure)),
    );
    return () => {
      alive = false;
    };
  }, [shown]);

  if (!shown) return null;

  const toggle = () =>
    run(async () => {
      setError(null);
      try {
        const answer = await invokeShell<unknown>("set_launch_at_login", { enabled: !enabled });
        setEnabled(answer === true);
      } catch (failure) {
        setError(messageOf(failure));
      }
    });

  return (
    <SettingsCard className="background-card" title="Работа в фоне" description="Почта и уведомления работают даже при закрытом окне">
      <div className="toggle-row">
        <div className="toggle-text">
          <strong>{LABEL}</strong>
          <small>{"Окно не открывается само; приложение остаётся доступным через Dock."}</small>
        </div>
        <button
          type="button"
          className={`toggle ${enabled ? "on" : ""}`.trim()}
          aria-pressed={enabled}
          aria-label={LABEL}
          disabled={busy}
          onClick={() => void toggle()}
        >
          {busy ? <Icon name="loader" size={14} className="spin" /> : <span className="toggle-knob" />}
        </button>
      </div>
      {error && <Alert kind="error">{error}</Alert>}
    </SettingsCard>
  );
}
