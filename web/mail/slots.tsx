// The places in the mail page where writing mail plugs in: the new-letter
// form, the forward panel and the reply dock. Until those are built the
// places stay empty (the new-letter place says so).
import type { Letter } from "../core/api/types.ts";
import { translate } from "../core/i18n/language.ts";
import { EmptyState } from "../core/ui/EmptyState.tsx";

/** The new-letter form, shown in the reader pane on /mail/new. */
export function ComposeSlot() {
  return <EmptyState icon="send" title={translate("Новое письмо")} />;
}

/** The forward panel, at the top of the reader while it is open. */
export function ForwardSlot({ letter, onClose }: { letter: Letter; onClose: () => void }) {
  return (
    <div className="forward-slot" data-letter={letter.id}>
      <button type="button" className="btn btn-ghost btn-sm" onClick={onClose}>
        {translate("Закрыть")}
      </button>
    </div>
  );
}

/** The reply dock for an inbound letter, or the sent-letter bar for a sent one. */
export function ReplySlot({ letter }: { letter: Letter }) {
  void letter;
  return null;
}
