import { useEffect, useState } from "react";
import { loadOffline } from "../offline/load.ts";
import { Icon } from "../ui/Icon.tsx";
import { OFFLINE_EVENT } from "../names.ts";
import type { OfflineEventDetail } from "../offline/index.ts";

export function ConnectionBanner() {
  const [offline, setOffline] = useState(() => typeof navigator !== "undefined" && navigator.onLine === false);
  const [queued, setQueued] = useState(0);

  useEffect(() => {
    const onStatus = (event: Event) => {
      const detail = (event as CustomEvent<Partial<OfflineEventDetail> | undefined>).detail;
      setOffline(Boolean(detail?.offline));
      setQueued(typeof detail?.queued === "number" ? detail.queued : 0);
    };
    const onOffline = () => setOffline(true);
    // The browser having a network says nothing of the service: the replay
    // announces "online" only once the service has answered it.
    const onOnline = () =>
      void loadOffline()
        .then(({ replayQueue }) => replayQueue())
        .catch(() => {});
    window.addEventListener(OFFLINE_EVENT, onStatus);
    window.addEventListener("offline", onOffline);
    window.addEventListener("online", onOnline);
    return () => {
      window.removeEventListener(OFFLINE_EVENT, onStatus);
      window.removeEventListener("offline", onOffline);
      window.removeEventListener("online", onOnline);
    };
  }, []);

  if (!offline && queued === 0) return null;
  const waiting = queued > 0 ? ` · ждут отправки: ${queued}` : "";
  return (
    <div className={offline ? "connection-banner offline" : "connection-banner"} role="status">
      {offline ? <Icon name="alert" size={14} /> : <Icon name="loader" size={14} className="spin" />}
      <span>
        {offline ? "Без связи — показываю локальные данные" : "Связь восстановлена"}
        {waiting}
      </span>
    </div>
  );
}
