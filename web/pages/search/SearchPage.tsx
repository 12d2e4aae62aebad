// Mail search: the chat view asking about the mailbox, with the letters each answer relied on.
import { ChatView } from "../chat/ChatView.tsx";
import { MAIL_SEARCH } from "../chat/places.ts";

export default function MailSearchPage() {
  return <ChatView place={MAIL_SEARCH} />;
}
