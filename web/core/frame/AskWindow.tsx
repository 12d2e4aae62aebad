// The "Ask Mirovela" window. It loads after the frame is first drawn (see
// AskButton.tsx), and the compact chat inside it loads when it first opens.
import { lazy, Suspense, useEffect } from "react";
import { translate } from "../i18n/language.ts";
import { EmptyState } from "../ui/EmptyState.tsx";
import { Icon } from "../ui/Icon.tsx";

const CompactChat = lazy(() => import("../../pages/chat/CompactChat.tsx"));

export function AskWindow({ onClose }: { onClose(): void }) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  return (
    <div className="ask-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <div className="ask-window" role="dialog" aria-modal="true" aria-label={translate("Попроси Mirovela")}>
        <div className="ask-header">
          <Icon name="spark" size={16} />
          <span className="ask-title">{translate("Попроси Mirovela")}</span>
          <button type="button" className="icon-button" title={translate("Закрыть")} aria-label={translate("Закрыть")} onClick={onClose}>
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
