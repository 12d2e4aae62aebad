import { ChatView } from "./ChatView.tsx";
import { CHAT_PAGE } from "./places.ts";

export default function ChatPage() {
  return <ChatView place={CHAT_PAGE} />;
}
