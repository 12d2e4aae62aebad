// Every record exchanged with the backend service. The stand-in backend and the
// browser tests import this file too, so the contract is written once.

/** Date-time text in ISO 8601, as the backend sends it. */
export type IsoDateTime = string;

export type JobStatus = "queued" | "running" | "done" | "failed";

export interface Job {
  id: string;
  type: string;
  status: JobStatus;
  message: string | null;
  error: string | null;
  progress_current: number;
  progress_total: number | null;
  created_at: IsoDateTime;
  started_at: IsoDateTime | null;
  finished_at: IsoDateTime | null;
}

export interface Reminder {
  id: string;
  title: string;
  remind_at: IsoDateTime;
  /** A ready-made text of when the reminder fires, or empty. */
  said: string;
  task_id?: string | null;
}

export type LetterDirection = "inbound" | "sent";
export type LetterKind = "personal" | "bulk" | "automated" | "calendar" | "spam";

export interface LetterSummary {
  id: string;
  subject: string;
  preview: string;
  from_name: string;
  from_addr: string;
  to_addrs: string[];
  received_at: IsoDateTime;
  direction: LetterDirection;
  kind: LetterKind;
  flags: string[];
  folder?: string;
  thread_unread?: boolean;
  thread_size?: number;
  answered: boolean;
}

export type TaskCategory = "urgent" | "medium" | "later" | "control";

export interface Task {
  id: string;
  title: string;
  details: string | null;
  due_at: IsoDateTime | null;
  due_text: string | null;
  /** "done" for a completed task; any other value means open. */
  status: string;
  category: TaskCategory;
  personal: boolean;
  source_email_id: string | null;
  source_subject: string | null;
  created_at: IsoDateTime;
  done_at: IsoDateTime | null;
  calendar_uid: string | null;
  remind_at: IsoDateTime | null;
  remind_id: string | null;
  offline_pending?: boolean;
}

export interface CalendarAttendee {
  name: string | null;
  status: string | null;
}

export interface CalendarEvent {
  uid: string | null;
  href: string | null;
  start: IsoDateTime;
  end: IsoDateTime | null;
  all_day: boolean;
  summary: string;
  location: string | null;
  organizer: string | null;
  attendees: CalendarAttendee[];
  note: string | null;
  optional: boolean;
  overlap: number | boolean | string | null;
  recurring: boolean;
  recurrence_id: string | null;
}

export interface CalendarEventsAnswer {
  ok: boolean;
  error?: string;
  events: CalendarEvent[];
}

/** One flat object of dotted keys, read and written whole. */
export type AppSettings = Record<string, unknown> & {
  "ui.nav_order"?: string[];
};

export interface MailAccount {
  username: string;
  imap_host: string;
  imap_port: number;
  imap_use_ssl: boolean;
  smtp_host: string;
  smtp_port: number;
  smtp_mode: "starttls" | "ssl";
  smtp_username: string | null;
  sync_folders: string[];
  backfill_window_days: number | null;
  has_password: boolean;
  has_smtp_password: boolean;
}

export interface SettingsAnswer {
  settings: AppSettings;
  account: MailAccount | null;
}

export interface UnreadServerAnswer {
  ok: boolean;
  unread: number | null;
}

export interface UnreadCountAnswer {
  unread: number;
}

export interface DashboardUrgentTask {
  id: string;
  title: string;
  overdue: boolean;
  due_at: IsoDateTime | null;
  due_text: string | null;
}

export interface DashboardEvent {
  uid: string | null;
  start: IsoDateTime;
  end: IsoDateTime | null;
  all_day: boolean;
  summary: string;
  location: string | null;
  overlap: number | boolean | string | null;
  optional: boolean;
}

export interface Dashboard {
  mail: { unanswered: number; unread: number; days: number };
  urgent: DashboardUrgentTask[];
  reminders_due: { title: string; task_id: string }[];
  events: DashboardEvent[];
  calendar_error: string | null;
}

export interface HealthAnswer {
  ok: true;
}

export interface LoginRequest {
  token: string;
}

/** The body of an error answer. */
export interface ErrorBody {
  detail: unknown;
}

/** One attachment of a letter, in attachment order. */
export interface AttachmentMeta {
  filename: string;
  size?: number | null;
  content_type: string;
}

/** How far the backend got reading an attachment's text. */
export interface AttachmentReading {
  position: number;
  status: string;
}

/** A whole letter as the reader opens it. */
export interface Letter extends LetterSummary {
  body_html: string;
  body_text: string;
  quote_offset: number | null;
  summary: string | null;
  reply_all: { to: string[]; cc: string[] } | null;
  is_case_source: boolean;
  attachment_meta: AttachmentMeta[];
  /** Set on an offline copy of a letter that a queued change deleted. */
  deleted?: boolean;
}

/** One letter of a conversation, in the thread's order. */
export interface ThreadItem {
  id: string;
  current: boolean;
  direction: LetterDirection;
  from_name: string;
  from_addr: string;
  unread: boolean;
  preview: string;
  attachments: number;
  sent_at: IsoDateTime;
  body: string;
  body_full: string;
}

export interface SummaryAnswer {
  summary: string;
}

export interface NewTask {
  title: string;
  due_text: string | null;
  category: TaskCategory;
  source_email_id: string | null;
}

export type ChatMode = "chat" | "email_rag";

export interface ChatSession {
  id: string;
  title: string;
  updated_at: IsoDateTime;
  model: string;
}

export interface ChatAttachment {
  name: string;
  content_type: string;
  size: number;
  kind: "image" | "text";
}

export interface ChatSource {
  email_id: string;
  number: number;
  subject: string | null;
  sender: string | null;
  date: IsoDateTime | null;
}

export interface ChatDraft {
  kind: "draft";
  to: string;
  subject: string;
  body: string;
}

export interface ChatMessage {
  id: string;
  role: "user" | "assistant";
  content: string;
  created_at: IsoDateTime;
  attachments?: ChatAttachment[];
  sources?: ChatSource[];
  artifact?: ChatDraft | { kind: string };
  /** Local only: what the assistant is doing right now. */
  status?: string;
  /** Local only: the answer is still arriving. */
  streaming?: boolean;
}

export interface ChatSessionWithMessages extends ChatSession {
  messages: ChatMessage[];
}

/** One event of an answer's stream; an object may carry several fields. */
export interface ChatStreamEvent {
  artifact?: ChatDraft | { kind: string };
  status?: string;
  delta?: string;
  sources?: ChatSource[];
  error?: string;
}

export type ModelProvider = "local" | "openrouter" | "polza";

export interface ModelInfo {
  name: string;
  display_name?: string;
  provider?: ModelProvider;
}

export interface TranscriptionAnswer {
  text: string;
}

export interface IndexStats {
  emails_indexed: number;
  emails_total: number;
  chunks: number;
  kinds: Record<string, number>;
}

export interface LoadedModels {
  available: boolean;
  total_bytes: number;
  models: { name: string }[];
}

export interface CasesStats {
  incoming: number;
  usable: number;
  total: number;
  hidden: number;
  sources: string[];
  min_reply_chars: number;
}

export interface IncomingRequest {
  id: string;
  subject: string | null;
  paired: boolean;
  received_at: IsoDateTime;
  from_addr: string;
  preview: string | null;
  unread: boolean;
}

export interface ReplyPair {
  source_email_id: string;
  subject: string | null;
  requested_at: IsoDateTime;
  request_length: number;
  reply_length: number;
  hidden: boolean;
  request_text: string;
  reply_text: string;
}

// The settings page's records.

/** The body of PUT /api/settings/account: the form as the service takes it. */
export interface AccountBody {
  username: string;
  password: string | null;
  imap_host: string;
  imap_port: number;
  imap_use_ssl: boolean;
  smtp_host: string;
  smtp_port: number;
  smtp_mode: "starttls" | "ssl";
  smtp_username: string | null;
  smtp_password: string | null;
  sync_folders: string[];
  backfill_window_days: number | null;
}

export interface ServerCheck {
  ok: boolean;
  error: string;
}

export interface AccountTestResult {
  imap: ServerCheck & { folders?: string[] };
  smtp: ServerCheck;
}

export interface AiProvider {
  provider: string;
  title: string;
  has_key: boolean;
  models: string[];
}

export interface ProvidersAnswer {
  providers: AiProvider[];
}

export interface Pricing {
  prompt_per_million: number | null;
  completion_per_million: number | null;
  currency: string;
}

export interface CatalogueModel {
  model_id: string;
  display_name: string;
  purpose: string;
  pricing: Pricing | null;
}

export interface CatalogueAnswer {
  models: CatalogueModel[];
}

/** GET and PUT /api/calendar; other fields the service returns go back unchanged. */
export interface CalendarConnection {
  url: string;
  username: string;
  path: string;
  has_password: boolean;
  [other: string]: unknown;
}

export interface CalendarTestResult {
  ok: boolean;
  error?: string;
  calendars?: { path: string; name: string }[];
}

export interface Lesson {
  id: string;
  rule: string;
  active: boolean;
  context: string | null;
  created_at: string;
}

export interface CorpusStats {
  total: number;
  by_type: Record<string, number>;
}

export interface ImportAnswer {
  imported: number;
  total: number;
  skipped: number;
}

// Writing mail: suggestions, sending, drafts and proofreading.

/** An element of GET /api/contacts. */
export interface ContactSuggestion {
  address: string;
  name: string;
  /** Correspondence of the user's own (true) or inbound mail only (false). */
  mine: boolean;
  letters: number;
}

/** The answer to a new letter or a forward. */
export interface SentAnswer {
  sent_warning: string | null;
}

/** The answer to a reply; `learning` when the edited draft taught a lesson. */
export interface ReplySentAnswer extends SentAnswer {
  learning: boolean;
}

/** The model's reading of a letter beside its draft; every field may be empty. */
export interface DraftTriage {
  action?: string;
  category?: string;
  warning?: string;
  summary?: string;
  deadline?: string;
  checks?: string;
  recipients?: string;
  decision?: string;
}

export interface DraftAnswer {
  draft?: string;
  signed_as?: string;
  model?: string;
  used_forwarded?: boolean;
  attachment_count?: number;
  case_count?: number;
  used_instructions?: boolean;
  lesson_count?: number;
  used_history?: boolean;
  thread_size?: number;
  exemplar_count?: number;
  precedent_count?: number;
  example_count?: number;
  used_profile?: boolean;
  used_about?: boolean;
  triage?: DraftTriage | null;
}

export interface ProofreadIssue {
  kind: string;
  quote: string;
  fix: string;
  comment?: string | null;
}

export interface ProofreadAnswer {
  parsed: boolean;
  issues: ProofreadIssue[];
  corrected: string;
}
