import { useCallback, useState } from "react";
import { useLocation } from "react-router";
import { translate } from "../i18n/language.ts";
import { Icon } from "../ui/Icon.tsx";
import { loadOnce, useLoadedAfterDraw } from "../onDemand.ts";

type AskWindowComponent = typeof import("./AskWindow.tsx").AskWindow;

const loadAskWindow = loadOnce((): Promise<AskWindowComponent> => import("./AskWindow.tsx").then((module) => module.AskWindow));

/** The floating "Ask Mirovela" button and its window; the compact chat plugs into the window's body. */
export function AskButton({ onClosed }: { onClosed(): void }) {
  const [open, setOpen] = useState(false);
  // The window's code loads once the frame is drawn; a press before it arrives
  // opens the window when it does, and a press that finds it unreachable does nothing.
  const { loaded: AskWindow, require: requireAskWindow } = useLoadedAfterDraw(loadAskWindow);
  const { pathname } = useLocation();

  const openWindow = () => {
    setOpen(true);
    if (!AskWindow) requireAskWindow().catch(() => setOpen(false));
  };

  const close = useCallback(() => {
    setOpen(false);
    onClosed();
  }, [onClosed]);

  if (pathname.startsWith("/chat")) return null;

  if (!open || !AskWindow) {
    return (
      <button type="button" className="ask-button" onClick={openWindow}>
        <Icon name="spark" size={16} />
        <span>{translate("Попроси Mirovela")}</span>
      </button>
    );
  }
  return <AskWindow onClose={close} />;
}
