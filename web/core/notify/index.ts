// Desktop notifications of new mail, meetings and overdue tasks.
export { notifyDesktop } from "./desktop.ts";
export { startMailWatcher } from "./mail.ts";
export { startAgendaWatcher } from "./agenda.ts";
export { NotificationTestCard } from "./NotificationTestCard.tsx";
