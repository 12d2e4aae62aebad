import { useId, useRef } from "react";
import { translate } from "../../../core/i18n/language.ts";
import { Icon } from "../../../core/ui/Icon.tsx";
import { fileLimits, fileSizeText, MAX_FILES, withFiles } from "./limits.ts";
import "./files.css";

export interface AttachmentPickerProps {
  files: readonly File[];
  onChange: (files: File[]) => void;
  disabled?: boolean;
}

/** Chooses files for a letter; over a limit nothing is refused, the summary says why sending waits. */
export function AttachmentPicker({ files, onChange, disabled = false }: AttachmentPickerProps) {
  const inputRef = useRef<HTMLInputElement>(null);
  const inputId = useId();
  const limits = fileLimits(files);
  let summary = `${limits.count} · ${fileSizeText(limits.total)}`;
  if (limits.tooBig) summary += " — больше 20 МБ не уйдёт";
  if (limits.tooMany) summary += ` — не больше ${MAX_FILES} файлов`;

  return (
    <div className="attachment-picker">
      <input
        ref={inputRef}
        id={inputId}
        className="attachment-input"
        type="file"
        multiple
        tabIndex={-1}
        aria-hidden="true"
        onChange={(event) => {
          const chosen = Array.from(event.target.files ?? []);
          event.target.value = "";
          if (chosen.length > 0) onChange(withFiles(files, chosen));
        }}
      />
      <button type="button" className="btn btn-ghost btn-sm" disabled={disabled} onClick={() => inputRef.current?.click()}>
        <Icon name="clip" />
        {translate("Прикрепить файл")}
      </button>
      {files.length > 0 && (
        <>
          <div className={limits.broken ? "attachment-summary over" : "attachment-summary"} role={limits.broken ? "alert" : undefined}>
            {summary}
          </div>
          <ul className="attachment-list">
            {files.map((file, index) => (
              <li key={`${file.name}:${file.size}:${index}`} className="attachment-chip">
                <Icon name="clip" size={13} />
                <span className="attachment-name" title={file.name}>
                  {file.name}
                </span>
                <span className="attachment-size">{fileSizeText(file.size)}</span>
                <button
                  type="button"
                  className="attachment-remove"
                  title={translate("Убрать")}
                  aria-label={`${translate("Убрать")} ${file.name}`}
                  disabled={disabled}
                  onClick={() => onChange(files.filter((_, other) => other !== index))}
                >
                  <Icon name="close" size={13} />
                </button>
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}
