// The letter's attachments: reading their text for the assistant, opening
// (through the shell's opener, or a preview in a browser) and downloading.
import { useEffect, useState } from "react";
import { useBusyAction } from "../../../core/actions/busy.ts";
import { apiBase } from "../../../core/api/address.ts";
import { readAccessKey } from "../../../core/api/accessKey.ts";
import { apiRequest } from "../../../core/api/client.ts";
import { messageOf } from "../../../core/api/errors.ts";
import type { AttachmentReading, Letter } from "../../../core/api/types.ts";
import { formatSize } from "../../../core/format/index.ts";
import { translate } from "../../../core/i18n/language.ts";
import { invokeShell, isDesktopShell } from "../../../core/shell/bridge.ts";
import { Alert } from "../../../core/ui/Alert.tsx";
import { Icon } from "../../../core/ui/Icon.tsx";
import { attachmentName, attachmentPath, fetchAttachment, PreparedFile, previewData, previewKind, saveFile, shareFile, type PreviewKind } from "./files.ts";
import { PreparedFileDialog, PreviewOverlay } from "./PreviewOverlay.tsx";

const READING_LABELS: Record<string, string> = {
  ok: "прочитано",
  empty: "текста нет",
  unsupported: "формат не читается",
  error: "ошибка чтения",
};

function readingLabel(status: string): string | null {
  if (status === "pending") return null;
  return READING_LABELS[status] ?? status;
}

function readButtonText(records: AttachmentReading[], attachments: number): string {
  if (records.length === 0) return "Прочитать вложения";
  const ok = records.filter((record) => record.status === "ok").length;
  return `Перечитать (${ok} из ${attachments} читаются)`;
}

function isAbort(failure: unknown): boolean {
  return failure instanceof DOMException && failure.name === "AbortError";
}

export interface Preview {
  name: string;
  kind: PreviewKind;
  address: string;
  text?: string;
}

type Work = { action: "open" | "download"; position: number } | { action: "read" } | null;

export function AttachmentsPanel({ letter }: { letter: Pick<Letter, "id" | "attachment_meta"> }) {
  const [records, setRecords] = useState<AttachmentReading[]>([]);
  const { busy: work, run: runWork } = useBusyAction<NonNullable<Work>>();
  const [error, setError] = useState<string | null>(null);
  const [preview, setPreview] = useState<Preview | null>(null);
  const [prepared, setPrepared] = useState<File | null>(null);
  const attachments = Array.isArray(letter.attachment_meta) ? letter.attachment_meta : [];
  // Only the desktop shell opens files with the computer's applications; a
  // phone (in its shell or its browser) previews, saves or shares them itself.
  const desktopShell = isDesktopShell();

  useEffect(() => {
    let live = true;
    apiRequest<AttachmentReading[]>(`/api/emails/${encodeURIComponent(letter.id)}/attachments`).then(
      (answer) => {
        if (live) setRecords(Array.isArray(answer) ? answer : []);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [letter.id]);

  useEffect(() => {
    if (!preview?.address) return;
    return () => URL.revokeObjectURL(preview.address);
  }, [preview]);

  if (attachments.length === 0) return null;

  const run = (next: NonNullable<Work>, action: () => Promise<void>) =>
    runWork(next, async () => {
      setError(null);
      try {
        await action();
      } catch (failure) {
        if (failure instanceof PreparedFile) setPrepared(failure.file);
        else if (!isAbort(failure)) setError(messageOf(failure));
      }
    });

  const open = (position: number) =>
    run({ action: "open", position }, async () => {
      const meta = attachments[position];
      const name = attachmentName(meta.filename, position);
      if (desktopShell) {
        await invokeShell<string>("open_attachment", { url: apiBase() + attachmentPath(letter.id, position), token: readAccessKey() ?? "", filename: name });
        return;
      }
      const file = await fetchAttachment(letter.id, position, meta.content_type ?? "");
      const kind = previewKind(file.type || meta.content_type || "", name);
      if (!kind) {
        await saveFile(file.blob, name);
        return;
      }
      setPreview({ name, kind, ...(await previewData(file.blob, kind)) });
    });

  const download = (position: number) =>
    run({ action: "download", position }, async () => {
      const meta = attachments[position];
      const file = await fetchAttachment(letter.id, position, meta.content_type ?? "");
      await saveFile(file.blob, attachmentName(meta.filename, position));
    });

  const read = () =>
    run({ action: "read" }, async () => {
      const answer = await apiRequest<unknown>(`/api/emails/${encodeURIComponent(letter.id)}/attachments/read`, { method: "POST" });
      setRecords(Array.isArray(answer) ? (answer as AttachmentReading[]) : []);
    });

  const busy = work !== null;
  return (
    <div className="attachments">
      <div className="attachment-list">
        {attachments.map((meta, position) => {
          const name = attachmentName(meta.filename, position);
          const record = records.find((candidate) => candidate.position === position);
          const label = record ? readingLabel(record.status) : null;
          const opening = work?.action === "open" && work.position === position;
          const downloading = work?.action === "download" && work.position === position;
          return (
            <span key={position} className="attachment-group">
              <button
                type="button"
                className="attachment attachment-open"
                title={desktopShell ? translate("Открыть файл") : translate("Посмотреть файл")}
                disabled={busy}
                onClick={() => void open(position)}
              >
                <Icon name={opening ? "loader" : "clip"} className={opening ? "spin" : undefined} />
                <span className="attachment-name">{name}</span>
                {meta.size ? <span className="attachment-size">· {formatSize(meta.size)}</span> : null}
                {record && label !== null && <span className={`attachment-state ${record.status}`}>· {label}</span>}
              </button>
              <button
                type="button"
                className="attachment-download"
                title={translate("Скачать файл")}
                aria-label={`${translate("Скачать файл")}: ${name}`}
                disabled={busy}
                onClick={() => void download(position)}
              >
                <Icon name={downloading ? "loader" : "download"} className={downloading ? "spin" : undefined} />
              </button>
            </span>
          );
        })}
        <button type="button" className="btn btn-ghost btn-sm attachment-read" disabled={busy} onClick={() => void read()}>
          <Icon name={work?.action === "read" ? "loader" : "spark"} className={work?.action === "read" ? "spin" : undefined} />
          {readButtonText(records, attachments.length)}
        </button>
      </div>
      {error && <Alert kind="error">{error}</Alert>}
      {preview && <PreviewOverlay preview={preview} onClose={() => setPreview(null)} />}
      {prepared && (
        <PreparedFileDialog
          file={prepared}
          onClose={() => setPrepared(null)}
          onShare={async () => {
            try {
              await shareFile(prepared);
              setPrepared(null);
            } catch (failure) {
              if (isAbort(failure)) setPrepared(null);
              else throw failure;
            }
          }}
        />
      )}
    </div>
  );
}
