// The chat view's rules that need no screen: which models a mode offers and how
// they group, the file limits, the local messages of a send and how each
// stream event changes the answer being written.
import type { ChatAttachment, ChatMessage, ChatMode, ChatSource, ChatStreamEvent, ModelInfo, ModelProvider } from "../../core/api/types.ts";

export const MAX_FILES = 5;
export const MAX_FILE_BYTES = 10 * 1024 * 1024;
export const FILE_ACCEPT = ".txt,.md,.csv,.json,.xml,.html,.pdf,.docx,image/*";
export const EMPTY_CONTENT = "Посмотри приложенные файлы.";
/** The second cloud catalogue's display name, shown in the model selector's group. */
const POLZA_TITLE = "Polza.ai";
export const CLOUD_WARNING =
  "Облачный чат: наружу уходят только сообщения этой беседы и файлы, которые вы приложите здесь. Почта, календарь и задачи недоступны модели.";

const PROVIDERS: readonly ModelProvider[] = ["local", "openrouter", "polza"];

function providerOf(model: ModelInfo): ModelProvider {
  return model.provider ?? "local";
}

/** Mode "chat" offers every model; any other mode only the local ones. */
export function offeredModels(models: readonly ModelInfo[], mode: ChatMode): ModelInfo[] {
  return mode === "chat" ? [...models] : models.filter((model) => providerOf(model) === "local");
}

export interface ModelGroup {
  provider: ModelProvider;
  label: string;
  options: { value: string; label: string }[];
}

function groupLabel(provider: ModelProvider): string {
  if (provider === "local") return "На этом Mac";
  if (provider === "openrouter") return "OpenRouter · облако";
  return `${POLZA_TITLE} · облако`;
}

/** Groups in the order local, openrouter, polza; a group only when it has models. */
export function modelGroups(offered: readonly ModelInfo[]): ModelGroup[] {
  return PROVIDERS.map((provider) => ({
    provider,
    label: groupLabel(provider),
    options: offered.filter((model) => providerOf(model) === provider).map((model) => ({ value: model.name, label: model.display_name || model.name })),
  })).filter((group) => group.options.length > 0);
}

/** The provider of the session's model: from the offered list, else from a "provider::" prefix, else local. */
export function sessionProvider(modelName: string, offered: readonly ModelInfo[]): string {
  const known = offered.find((model) => model.name === modelName);
  if (known) return providerOf(known);
  const cut = modelName.indexOf("::");
  if (cut !== -1) return modelName.slice(0, cut);
  return "local";
}

export interface FileBatchResult {
  files: File[];
  /** The Russian message to show, if any. */
  error: string | null;
}

function sameFile(a: File, b: File): boolean {
  return a.name === b.name && a.size === b.size;
}

/** Adds a batch of picked or dropped files under the size and count limits. */
export function addFiles(current: readonly File[], batch: readonly File[]): FileBatchResult {
  const tooLarge = batch.find((file) => file.size > MAX_FILE_BYTES);
  if (tooLarge) return { files: [...current], error: `Файл «${tooLarge.name}» больше 10 МБ` };
  const merged = [...current];
  for (const file of batch) if (!merged.some((kept) => sameFile(kept, file))) merged.push(file);
  if (merged.length > MAX_FILES) {
    return { files: merged.slice(0, MAX_FILES), error: `К сообщению можно приложить не больше ${MAX_FILES} файлов` };
  }
  return { files: merged, error: null };
}

/** "IMG" for images; else the extension cut to 4 letters in upper case; "FILE" without one. */
export function fileBadge(name: string, type: string): string {
  if (type.startsWith("image/")) return "IMG";
  const dot = name.lastIndexOf(".");
  const extension = dot === -1 ? "" : name.slice(dot + 1);
  return extension ? extension.slice(0, 4).toUpperCase() : "FILE";
}

function describeFile(file: File): ChatAttachment {
  const type = file.type || "application/octet-stream";
  return { name: file.name, content_type: type, size: file.size, kind: type.startsWith("image/") ? "image" : "text" };
}

/** The user's message and the empty answer appended while a message is sent. */
export function pendingPair(nowMs: number, content: string, files: readonly File[]): [ChatMessage, ChatMessage] {
  const created = new Date(nowMs).toISOString();
  const user: ChatMessage = { id: `pending-${nowMs}-user`, role: "user", content, created_at: created };
  if (files.length) user.attachments = files.map(describeFile);
  const answer: ChatMessage = { id: `pending-${nowMs}`, role: "assistant", content: "", created_at: created, streaming: true };
  return [user, answer];
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Applies one stream event to the answer, in the fixed order: artifact, status, delta, sources, error. */
export function applyStreamEvent(answer: ChatMessage, raw: unknown): { answer: ChatMessage; error: string | null } {
  if (!isObject(raw)) return { answer, error: null };
  const event = raw as ChatStreamEvent;
  const next: ChatMessage = { ...answer };
  if (isObject(event.artifact) && typeof event.artifact.kind === "string") next.artifact = event.artifact;
  if (typeof event.status === "string") next.status = event.status;
  if (typeof event.delta === "string") {
    next.content += event.delta;
    delete next.status;
  }
  if (Array.isArray(event.sources)) next.sources = event.sources as ChatSource[];
  return { answer: next, error: typeof event.error === "string" ? event.error : null };
}

/** "mirovela-" and the answer's date in UTC, ".md". */
export function answerFileName(createdAt: string): string {
  const date = new Date(createdAt);
  const day = Number.isNaN(date.getTime()) ? new Date().toISOString() : date.toISOString();
  return `mirovela-${day.slice(0, 10)}.md`;
}

/** Dictated text joins what is typed: the trimmed input, a blank and the text. */
export function withDictation(input: string, text: string): string {
  const typed = input.trim();
  return typed ? `${typed} ${text}` : text;
}
