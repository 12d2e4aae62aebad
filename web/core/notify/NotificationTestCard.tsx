// A settings card that shows whether system notifications are allowed on this
// device and sends a test one. Inside a shell only; its texts stay Russian.
import { useEffect, useState } from "react";
import { useBusy } from "../actions/busy.ts";
import { invokeShell, isInsideShell } from "../shell/bridge.ts";
import { Alert } from "../ui/Alert.tsx";
import { notifyDesktop } from "./desktop.ts";

const HEADING = "Уведомления";
const DESCRIPTION = "Проверка разрешения на этом устройстве";

type PermissionState = "granted" | "denied" | "prompt" | "unknown";

const STATUS_TEXT: Record<PermissionState, string> = {
  granted: "Разрешены",
  denied: "Запрещены в системе",
  prompt: "Разрешение ещё не запрошено",
  unknown: "Проверяем разрешение…",
};

function stateOf(answer: unknown): PermissionState {
  if (answer === true) return "granted";
  if (answer === false) return "denied";
  if (answer === null) return "prompt";
  return "unknown";
}

export function NotificationTestCard() {
  const [state, setState] = useState<PermissionState>("unknown");
  const { busy, run } = useBusy();
  const [message, setMessage] = useState<string | null>(null);
  const shown = isInsideShell();

  useEffect(() => {
    if (!shown) return;
    let alive = true;
    invokeShell<unknown>("notification:permission").then(
      (answer) => alive && setState(stateOf(answer)),
      () => alive && setState("unknown"),
    );
    return () => {
      alive = false;
    };
  }, [shown]);

  if (!shown) return null;

  const check = () =>
    run(async () => {
      setMessage(null);
      try {
        const delivered = await notifyDesktop("Mirovela", "Проверка системных уведомлений");
        setState(typeof Notification !== "undefined" && Notification.permission === "granted" ? "granted" : "denied");
        setMessage(
          delivered
            ? "Проверочное уведомление отправлено в систему."
            : "Уведомления не разрешены или система не приняла их. Проверьте настройки уведомлений для Mirovela.",
        );
      } catch {
        setMessage("Не удалось проверить уведомления. Проверьте настройки уведомлений для Mirovela.");
      }
    });

  return (
    <section className="card settings-card notification-test-card">
      <h2 className="card-title">{HEADING}</h2>
      <p className="card-description">{DESCRIPTION}</p>
      <p className="notification-status" role="status">
        {STATUS_TEXT[state]}
      </p>
      <div className="card-actions">
        <button type="button" className="btn btn-secondary" disabled={busy} onClick={() => void check()}>
          {busy ? "Проверяем…" : "Разрешить и проверить"}
        </button>
      </div>
      {message && <Alert kind={state === "granted" ? "success" : "error"}>{message}</Alert>}
    </section>
  );
}
