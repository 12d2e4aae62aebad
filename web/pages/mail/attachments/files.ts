// Attachment files in a browser or on a phone: fetch one, tell what kind of
// preview suits it, and save it (through the share sheet on a phone).
import { apiFetch } from "../../../core/api/client.ts";
import { isPhoneShell } from "../../../core/shell/bridge.ts";

export type PreviewKind = "pdf" | "image" | "audio" | "video" | "text";

const TEXT_EXTENSIONS = new Set(["txt", "csv", "json", "xml", "md", "log"]);

function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot === -1 ? "" : name.slice(dot + 1).toLowerCase();
}

export function previewKind(type: string, name: string): PreviewKind | null {
  const mime = type.split(";")[0].trim().toLowerCase();
  const extension = extensionOf(name);
  if (mime === "application/pdf" || extension === "pdf") return "pdf";
  if (mime.startsWith("image/")) return "image";
  if (mime.startsWith("audio/")) return "audio";
  if (mime.startsWith("video/")) return "video";
  if (mime.startsWith("text/") || TEXT_EXTENSIONS.has(extension)) return "text";
  return null;
}

/**
 * The object address and text a preview shows. A PDF is always built as a
 * PDF, whatever type the server gave: a frame given an object address of an
 * HTML, XML or SVG type would run the file's script with the page's rights.
 * Text is shown as text and needs no address.
 */
export async function previewData(blob: Blob, kind: PreviewKind): Promise<{ address: string; text?: string }> {
  if (kind === "text") return { address: "", text: await blob.text() };
  const data = kind === "pdf" ? new Blob([blob], { type: "application/pdf" }) : blob;
  return { address: URL.createObjectURL(data) };
}

export function attachmentPath(letterId: string, position: number): string {
  return `/api/emails/${encodeURIComponent(letterId)}/attachments/${position}/file`;
}

// Bidirectional controls (marks, embeddings, overrides, isolates): a right-to-left
// override makes "отчёт\u202Efdp.exe" read as "отчётexe.pdf".
const BIDI_CONTROLS = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

function withoutBidiControls(name: string): string {
  return name.replace(BIDI_CONTROLS, "");
}

/** What a file system takes in one name, and the longest extension kept when cutting. */
export const MAX_FILE_NAME_BYTES = 255;
const MAX_EXTENSION_BYTES = 32;

/** Cuts a name longer than 255 bytes of UTF-8 at a character boundary, keeping a short extension. */
function shortenedFileName(name: string): string {
  const encoder = new TextEncoder();
  const bytes = encoder.encode(name);
  if (bytes.length <= MAX_FILE_NAME_BYTES) return name;
  const dot = name.lastIndexOf(".");
  const extension = dot > 0 && encoder.encode(name.slice(dot)).length <= MAX_EXTENSION_BYTES ? name.slice(dot) : "";
  let keep = MAX_FILE_NAME_BYTES - encoder.encode(extension).length;
  // Back up over continuation bytes so that no character is cut in two.
  while (keep > 0 && (bytes[keep] & 0xc0) === 0x80) keep -= 1;
  return new TextDecoder().decode(bytes.subarray(0, keep)) + extension;
}

/** The name shown for attachment n: its file name without bidirectional controls, else "вложение" and n counted from 1. */
export function attachmentName(filename: string | null | undefined, position: number): string {
  const name = withoutBidiControls(filename ?? "");
  return name ? name : `вложение ${position + 1}`;
}

export interface FetchedFile {
  blob: Blob;
  type: string;
}

export async function fetchAttachment(letterId: string, position: number, knownType: string, signal?: AbortSignal): Promise<FetchedFile> {
  const answer = await apiFetch(attachmentPath(letterId, position), { signal });
  if (answer.status < 200 || answer.status > 299) throw new Error(`Не удалось скачать файл (${answer.status})`);
  const data = await answer.blob();
  const type = answer.headers.get("Content-Type") || knownType || data.type;
  const blob = data.type === "" && type ? new Blob([data], { type }) : data;
  return { blob, type };
}

/** The name a file is saved under: no slashes, no bidirectional controls, at most 255 bytes. */
export function safeFileName(name: string): string {
  return shortenedFileName(withoutBidiControls(name).replace(/[/\\]/g, "_"));
}

/** Saves through a temporary download link; the data is released a second later. */
function saveWithLink(blob: Blob, name: string): void {
  // A type-neutral copy: the address is only ever a download, never a document.
  const address = URL.createObjectURL(new Blob([blob], { type: "application/octet-stream" }));
  const link = document.createElement("a");
  link.href = address;
  link.download = safeFileName(name);
  link.rel = "noopener";
  document.body.appendChild(link);
  link.click();
  link.remove();
  window.setTimeout(() => URL.revokeObjectURL(address), 1000);
}

export class PreparedFile {
  constructor(readonly file: File) {}
}

function shareSheetTakes(file: File): boolean {
  if (typeof navigator.share !== "function") return false;
  if (typeof navigator.canShare !== "function") return true;
  try {
    return navigator.canShare({ files: [file] });
  } catch {
    return true;
  }
}

/** Offers the file to the share sheet; an abort by the user is passed on as it is. */
export async function shareFile(file: File): Promise<void> {
  const promise = navigator.share({ files: [file], title: file.name });
  if (!promise || typeof (promise as Promise<void>).then !== "function") throw new PreparedFile(file);
  await promise;
}

/**
 * Saves a file. On a phone inside the shell it goes to the share sheet; when
 * the sheet gives no promise or the gesture was lost, a PreparedFile is thrown
 * for the page to offer from a fresh press.
 */
export async function saveFile(blob: Blob, name: string): Promise<void> {
  const clean = safeFileName(name);
  if (isPhoneShell()) {
    const file = new File([blob], clean, { type: blob.type });
    if (shareSheetTakes(file)) {
      try {
        await shareFile(file);
        return;
      } catch (failure) {
        if (failure instanceof PreparedFile) throw failure;
        if (failure instanceof DOMException && failure.name === "AbortError") throw failure;
        if (failure instanceof DOMException && failure.name === "NotAllowedError") throw new PreparedFile(file);
      }
    }
  }
  saveWithLink(blob, clean);
}
