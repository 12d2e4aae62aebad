// The one-line summary of the open letter, made by the assistant on demand.
import { useState } from "react";
import { useBusy } from "../../../core/actions/busy.ts";
import { apiRequest } from "../../../core/api/client.ts";
import { messageOf } from "../../../core/api/errors.ts";
import type { Letter, SummaryAnswer } from "../../../core/api/types.ts";
import { translate } from "../../../core/i18n/language.ts";
import { Icon } from "../../../core/ui/Icon.tsx";

export function SummaryStrip({ letter }: { letter: Pick<Letter, "id" | "summary"> }) {
  // Starts over from the stored summary whenever the letter or its summary changes.
  const origin = `${letter.id}\n${letter.summary ?? ""}`;
  const [state, setState] = useState<{ origin: string; summary: string | null; error: string | null }>({ origin, summary: letter.summary, error: null });
  const { busy, run } = useBusy();
  const current = state.origin === origin ? state : { origin, summary: letter.summary, error: null };

  const ask = () =>
    run(async () => {
      setState({ ...current, error: null });
      try {
        const force = current.summary !== null && current.summary !== undefined;
        const answer = await apiRequest<SummaryAnswer>(`/api/emails/${encodeURIComponent(letter.id)}/summary?force=${force}`, { method: "POST" });
        setState({ origin, summary: typeof answer?.summary === "string" ? answer.summary : null, error: null });
      } catch (failure) {
        setState({ ...current, error: messageOf(failure) });
      }
    });

  const filled = Boolean(current.summary) && !current.error;
  return (
    <div className={filled ? "summary-strip filled" : "summary-strip"}>
      <Icon name="spark" />
      <p className="summary-text">
        {current.error ? (
          <span className="summary-error">{current.error}</span>
        ) : current.summary ? (
          current.summary
        ) : (
          <span className="summary-hint">{translate("Кратко о письме — одним нажатием.")}</span>
        )}
      </p>
      <button
        type="button"
        className="btn btn-ghost btn-sm"
        title={translate("Составить сводку")}
        aria-label={current.summary ? translate("Составить сводку") : undefined}
        disabled={busy}
        onClick={() => void ask()}
      >
        <Icon name={busy ? "loader" : "refresh"} className={busy ? "spin" : undefined} />
        {!current.summary && translate("Кратко")}
      </button>
    </div>
  );
}
