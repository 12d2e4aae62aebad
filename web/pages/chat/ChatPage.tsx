// The chat page (/chat): the chat view in the chat place; the view does the requests.
import { ChatView } from "./ChatView.tsx";
import { CHAT_PAGE } from "./places.ts";

export default function ChatPage() {
  return <ChatView place={CHAT_PAGE} />;
}
