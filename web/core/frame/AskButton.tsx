import { useCallback, useEffect, useState } from "react";
import { useLocation } from "react-router";
import { translate } from "../i18n/language.ts";
import { Icon } from "../ui/Icon.tsx";
import { loadOnce } from "../ui/loadOnce.ts";

type AskWindowComponent = typeof import("./AskWindow.tsx").AskWindow;

const loadAskWindow = loadOnce((): Promise<AskWindowComponent> => import("./AskWindow.tsx").then((module) => module.AskWindow));

/** The floating "Ask Mirovela" button and its window; the compact chat plugs into the window's body. */
export function AskButton({ onClosed }: { onClosed(): void }) {
  const [open, setOpen] = useState(false);
  // The window's code loads once the frame is drawn; a press before it arrives
  // opens the window when it does, and a press that finds it unreachable does nothing.
  const [AskWindow, setAskWindow] = useState<AskWindowComponent | null>(null);
  const { pathname } = useLocation();

  useEffect(() => {
    let mounted = true;
    loadAskWindow().then(
      (loaded) => mounted && setAskWindow(() => loaded),
      () => {},
    );
    return () => {
      mounted = false;
    };
  }, []);

  const openWindow = () => {
    setOpen(true);
    if (!AskWindow) {
      loadAskWindow().then(
        (loaded) => setAskWindow(() => loaded),
        () => setOpen(false),
      );
    }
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
