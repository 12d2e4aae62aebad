import { useEffect, useRef, useState } from "react";
import { translate } from "../../core/i18n/language.ts";
import { Icon } from "../../core/ui/Icon.tsx";
import { browserEnvironment, Dictation, type DictationEnvironment, type DictationView } from "./dictation.ts";

export interface DictationButtonProps {
  /** The idle tooltip; "Надиктовать" when not given. */
  title?: string;
  /** A visible label beside the icon. */
  label?: string;
  onText(text: string): void;
  /** Stands in for the window's recorder in tests. */
  environment?: DictationEnvironment;
  disabled?: boolean;
}

export function DictationButton({ title = "Надиктовать", label, onText, environment, disabled = false }: DictationButtonProps) {
  const textCallback = useRef(onText);
  useEffect(() => {
    textCallback.current = onText;
  });
  const [view, setView] = useState<DictationView>({ phase: "idle", seconds: 0, silence: false, error: null });
  const dictation = useRef<Dictation | null>(null);
  const givenEnvironment = useRef(environment);

  useEffect(() => {
    const machine = new Dictation(givenEnvironment.current ?? browserEnvironment(), (text) => textCallback.current(text), setView);
    dictation.current = machine;
    return () => {
      machine.dispose();
      dictation.current = null;
    };
  }, []);

  const recording = view.phase === "recording";
  const working = view.phase === "working";
  const tooltip = translate(recording ? "Остановить и распознать" : title);
  return (
    <div className={`dictation dictation-${view.phase}`}>
      {(recording || working || view.error) && (
        <div className="dictation-status" aria-live="polite">
          {recording && <span className="dictation-timer num">{view.silence ? translate("тишина…") : `${view.seconds} с`}</span>}
          {working && <span className="dictation-working">{translate("распознаю…")}</span>}
          {view.error && !recording && !working && (
            <span className="dictation-error" title={translate(view.error)}>
              {translate(view.error)}
            </span>
          )}
        </div>
      )}
      <button
        type="button"
        className={`dictation-button${label ? " with-label" : ""}`}
        title={tooltip}
        aria-label={tooltip}
        aria-pressed={recording}
        disabled={working || (disabled && !recording)}
        onClick={() => dictation.current?.press()}
      >
        <Icon name={working ? "loader" : recording ? "check" : "mic"} size={16} className={working ? "spin" : undefined} />
        {label && <span>{recording ? translate("Готово") : label}</span>}
      </button>
    </div>
  );
}
