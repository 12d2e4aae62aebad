// The writing blocks that the mail page and the reader host: the new-letter
// form on /mail/new and the foot of a letter.
import { useLocation } from "react-router";
import { ComposeForm } from "./compose/ComposeForm.tsx";
import { draftFromState } from "./compose/draft.ts";
import type { WritingLetter } from "./letter.ts";
import { ReplyDock } from "./reply/ReplyDock.tsx";
import { SentLetterBar } from "./reply/SentLetterBar.tsx";

/** The new-letter form; a draft handed over with the navigation opens in it. */
export function ComposeSlot() {
  const location = useLocation();
  const draft = draftFromState(location.state);
  // A new hand-over starts a new form; plain visits keep the one being written.
  return <ComposeForm key={draft ? location.key : "compose"} draft={draft} />;
}

/** The reply dock for an inbound letter, the sent-letter bar for one the user sent. */
export function ReplySlot({ letter }: { letter: WritingLetter }) {
  if (letter.direction === "sent") return <SentLetterBar key={letter.id} letter={letter} />;
  return <ReplyDock key={letter.id} letter={letter} />;
}
