import { lazy, Suspense, useCallback, useEffect, useState } from "react";
import { useLocation } from "react-router";
import { translate } from "../i18n/language.ts";
import { EmptyState } from "../ui/EmptyState.tsx";
import { Icon } from "../ui/Icon.tsx";

const CompactChat = lazy(() => import("../../pages/chat/CompactChat.tsx"));

/** The floating "Ask Mirovela" button and its window; the compact chat plugs into the window's body. */
export function AskButton({ onClosed }: { onClosed(): void }) {
  const [open, setOpen] = useState(false);
  const { pathname } = useLocation();

  const close = useCallback(() => {
    setOpen(false);
    onClosed();
  }, [onClosed]);

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open, close]);

  if (pathname.startsWith("/chat")) return null;

  if (!open) {
    return (
      <button type="button" className="ask-button" onClick={() => setOpen(true)}>
        <Icon name="spark" size={16} />
        <span>{translate("Попроси Mirovela")}</span>
      </button>
    );
  }
  return (
    <div className="ask-backdrop" onMouseDown={(event) => event.target === event.currentTarget && close()}>
      <div className="ask-window" role="dialog" aria-modal="true" aria-label={translate("Попроси Mirovela")}>
        <div className="ask-header">
          <Icon name="spark" size={16} />
          <span className="ask-title">{translate("Попроси Mirovela")}</span>
          <button type="button" className="icon-button" title={translate("Закрыть")} aria-label={translate("Закрыть")} onClick={close}>
            <Icon name="close" />
          </button>
        </div>
        <div className="ask-body">
          {/* The chat's empty state shows while the compact chat loads. */}
          <Suspense fallback={<EmptyState icon="chat" title="Начни разговор" text="Секретарь посмотрит календарь, задачи и почту сам." />}>
            <CompactChat />
          </Suspense>
        </div>
      </div>
    </div>
  );
}
