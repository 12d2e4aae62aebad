// Every name the interface shares between its modules, with the browser and
// with the shell: local-storage keys, window events, shell events and marks on
// the root element. Producers and consumers import them from here; the unit
// tests spell them out, so a changed name fails a test.

// Local storage (nothing is kept in session storage).
/** The access key; no key means signed out. */
export const ACCESS_KEY_STORAGE_KEY = "kestrova_token";
/** The server address the user saved; absent means the default for the environment. */
export const SERVER_ADDRESS_KEY = "kestrova_api";
/** The chosen language, "ru" or "en"; absent means the system's. */
export const LANGUAGE_STORAGE_KEY = "kestrova_lang";
/** The chosen theme, "dark" or "light"; anything else follows the system. */
export const THEME_STORAGE_KEY = "kestrova_theme";
/** The receipt time of the newest letter already announced by a notification. */
export const MAIL_WATERMARK_KEY = "mirovela:mail-notified-until";
/** Agenda notices already shown: notice key → its time. */
export const AGENDA_NOTIFIED_KEY = "mirovela:agenda-notified-v1";
/** Agenda notices handed to the phone shell to show later: notice key → its time. */
export const AGENDA_ARMED_KEY = "mirovela:agenda-mobile-armed-v1";
/** A number raised before every change is added to the offline queue. */
export const QUEUE_VERSION_KEY = "mirovela:offline-queue-version";
/** The queue's version and scope at which a read last found nothing queued for the scope. */
export const QUEUE_SEEN_EMPTY_KEY = "mirovela:offline-queue-seen-empty";

// Window events inside the page.
/** The language changed; every translated text draws again. */
export const LANGUAGE_EVENT = "kestrova:lang";
/** A letter's read mark changed; the frame's unread count and the mail list reload. */
export const MAIL_FLAGS_EVENT = "kestrova:mail-flags";
/** The menu order was saved; detail: the new order of paths. */
export const NAV_ORDER_EVENT = "kestrova:nav-order";
/** The offline store's state; detail: `{ offline, queued }`. */
export const OFFLINE_EVENT = "mirovela:offline";
/** The server answers again after the reachability check found it gone. */
export const NETWORK_RESTORED_EVENT = "mirovela:network-restored";
/** The shell's poll inside the page, a trigger of the notification rounds; detail: its payload. */
export const BACKGROUND_POLL_EVENT = "mirovela:background-poll";
/** The theme preference changed in this page. */
export const THEME_PREFERENCE_EVENT = "mirovela:theme-preference";

// Events the shell sends through its bridge.
/** The shell's one-minute poll, passed on as BACKGROUND_POLL_EVENT. */
export const SHELL_BACKGROUND_POLL = "background-poll";
/** The updater's state: checking, downloading, ready or failed. */
export const SHELL_UPDATE_STATUS = "app-update-status";
/** A step of joining the private network. */
export const SHELL_ENROLL_PROGRESS = "enroll-progress";
/** The phone shell came back to the foreground. */
export const SHELL_APP_RESUMED = "app-resumed";

// Marks on the root element (<html>).
/** The effective look, "dark" or "light"; the style sheet keys its colours on it. */
export const THEME_ATTRIBUTE = "data-theme";
/** Set while a reply dock is open, so a reconnect on a phone does not rebuild the page. */
export const REPLY_DOCK_OPEN_ATTRIBUTE = "data-reply-dock-open";
/** Set while some writing block holds text or files not yet sent. */
export const UNSENT_WRITING_ATTRIBUTE = "data-unsent-writing";
/** A class set inside the desktop shell on a computer: the title bar and its drag region. */
export const DESKTOP_CLASS = "is-desktop";
