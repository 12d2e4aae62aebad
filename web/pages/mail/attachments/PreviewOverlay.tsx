// The preview of a fetched attachment over the whole page, and the phone's
// "file ready" dialog that offers a file to the share sheet from a fresh press.
import { useLayoutEffect, useRef, useState } from "react";
import { messageOf } from "../../../core/api/errors.ts";
import { translate } from "../../../core/i18n/language.ts";
import { Icon } from "../../../core/ui/Icon.tsx";
import type { Preview } from "./AttachmentsPanel.tsx";

export function PreviewOverlay({ preview, onClose }: { preview: Preview; onClose: () => void }) {
  const closeButton = useRef<HTMLButtonElement>(null);
  useLayoutEffect(() => {
    const previous = document.activeElement;
    closeButton.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        onClose();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
    };
  }, [onClose]);

  return (
    <div className="attachment-preview-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <div className="attachment-preview-window" role="dialog" aria-modal="true" aria-label={preview.name}>
        <div className="attachment-preview-head">
          <span className="attachment-preview-name">{preview.name}</span>
          <button ref={closeButton} type="button" className="icon-button" title={translate("Закрыть")} aria-label={translate("Закрыть")} onClick={onClose}>
            <Icon name="close" />
          </button>
        </div>
        <div className={`attachment-preview-body ${preview.kind}`}>
          {preview.kind === "pdf" && <iframe title={preview.name} src={preview.address} />}
          {preview.kind === "image" && <img src={preview.address} alt={preview.name} />}
          {preview.kind === "text" && <pre>{preview.text}</pre>}
          {preview.kind === "audio" && <audio controls src={preview.address} aria-label={preview.name} />}
          {preview.kind === "video" && <video controls src={preview.address} aria-label={preview.name} />}
        </div>
      </div>
    </div>
  );
}

export function PreparedFileDialog({ file, onClose, onShare }: { file: File; onClose: () => void; onShare: () => Promise<void> }) {
  const [error, setError] = useState<string | null>(null);
  return (
    <div className="dialog-backdrop">
      <div className="dialog" role="dialog" aria-modal="true" aria-labelledby="prepared-file-title">
        <h2 id="prepared-file-title" className="dialog-title">
          {translate("Файл готов")}
        </h2>
        <div className="dialog-text">{file.name}</div>
        {error && <div className="alert alert-error">{error}</div>}
        <div className="dialog-actions">
          <button type="button" className="btn btn-secondary" onClick={onClose}>
            {translate("Отмена")}
          </button>
          <button type="button" className="btn btn-primary" onClick={() => onShare().catch((failure: unknown) => setError(messageOf(failure)))}>
            <Icon name="download" />
            {translate("Сохранить или поделиться")}
          </button>
        </div>
      </div>
    </div>
  );
}
