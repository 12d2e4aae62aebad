import { useEffect, useState } from "react";
import type { ThreadItem } from "../../../core/api/types.ts";
import { AppLink } from "../../../core/ui/links.tsx";
import { translate } from "../../../core/i18n/language.ts";
import { Icon } from "../../../core/ui/Icon.tsx";
import { fetchThread } from "../writingApi.ts";
import "./reply.css";

/** The last inbound letter of the thread other than the open one. */
function latestIncoming(thread: readonly Pick<ThreadItem, "id" | "direction">[], currentId: string): Pick<ThreadItem, "id" | "direction"> | null {
  for (let index = thread.length - 1; index >= 0; index -= 1) {
    const item = thread[index];
    if (item.direction === "inbound" && item.id !== currentId) return item;
  }
  return null;
}

function SentLetterBarView({ incomingId }: { incomingId: string | null }) {
  return (
    <div className="sent-letter-bar">
      <Icon name="send" />
      <span>{translate("Это твоё отправленное письмо")}</span>
      {incomingId && (
        <AppLink className="btn btn-ghost btn-sm" to={`/mail/${encodeURIComponent(incomingId)}`}>
          <Icon name="back" />
          {translate("Ответить на последнее входящее")}
        </AppLink>
      )}
    </div>
  );
}

/** The foot of a letter the user sent; it reads the thread to offer the latest incoming letter. */
export function SentLetterBar({ letter }: { letter: { id: string } }) {
  const [incoming, setIncoming] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    fetchThread(letter.id).then(
      (thread) => current && setIncoming(latestIncoming(thread, letter.id)?.id ?? null),
      () => current && setIncoming(null),
    );
    return () => {
      current = false;
    };
  }, [letter.id]);
  return <SentLetterBarView incomingId={incoming} />;
}
