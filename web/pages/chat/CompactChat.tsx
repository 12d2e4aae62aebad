// The chat in the ask window: no session list, no header, a fresh session of its own.
import { ChatView } from "./ChatView.tsx";
import { ASK_WINDOW } from "./places.ts";

export default function CompactChat() {
  return <ChatView place={ASK_WINDOW} />;
}
