import { useEffect, useRef, useState, type DragEvent, type KeyboardEvent, type RefObject } from "react";
import { formatSize } from "../../core/format/index.ts";
import { translate } from "../../core/i18n/language.ts";
import { Icon } from "../../core/ui/Icon.tsx";
import { FILE_ACCEPT, fileBadge } from "./chatLogic.ts";
import { DictationButton } from "./DictationButton.tsx";

const MAX_INPUT_HEIGHT = 200;

function FileChip({ file, onRemove }: { file: File; onRemove(): void }) {
  const image = file.type.startsWith("image/");
  const thumb = useRef<HTMLImageElement>(null);
  useEffect(() => {
    const element = thumb.current;
    if (!element) return;
    const url = URL.createObjectURL(file);
    element.src = url;
    return () => URL.revokeObjectURL(url);
  }, [file]);
  return (
    <span className="file-chip">
      {image ? <img ref={thumb} className="file-thumb" alt="" /> : <span className="file-badge">{fileBadge(file.name, file.type)}</span>}
      <span className="file-name">{file.name}</span>
      <span className="file-size num">{formatSize(file.size)}</span>
      <button type="button" className="icon-button file-remove" aria-label={`Убрать файл ${file.name}`} title={`Убрать файл ${file.name}`} onClick={onRemove}>
        <Icon name="close" size={12} />
      </button>
    </span>
  );
}

function hasFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes("Files");
}

export interface ComposerProps {
  text: string;
  files: File[];
  sending: boolean;
  placeholder: string;
  inputRef: RefObject<HTMLTextAreaElement | null>;
  onText(text: string): void;
  onAddFiles(files: File[]): void;
  onRemoveFile(index: number): void;
  onSend(): void;
  onDictated(text: string): void;
}

export function Composer(props: ComposerProps) {
  const { text, files, sending, placeholder, inputRef, onText, onAddFiles, onRemoveFile, onSend, onDictated } = props;
  const chooser = useRef<HTMLInputElement>(null);
  const [dragDepth, setDragDepth] = useState(0);

  useEffect(() => {
    const input = inputRef.current;
    if (!input) return;
    input.style.height = "auto";
    input.style.height = `${Math.min(input.scrollHeight, MAX_INPUT_HEIGHT)}px`;
  }, [text, inputRef]);

  const blank = text.trim() === "" && files.length === 0;
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      onSend();
    }
  };
  return (
    <div className="composer">
      {files.length > 0 && (
        <div className="composer-files">
          {files.map((file, index) => (
            <FileChip key={`${file.name}-${file.size}`} file={file} onRemove={() => onRemoveFile(index)} />
          ))}
        </div>
      )}
      <div
        className={`composer-box${dragDepth > 0 ? " dragging" : ""}`}
        onDragEnter={(event) => {
          if (!hasFiles(event)) return;
          event.preventDefault();
          setDragDepth((depth) => depth + 1);
        }}
        onDragLeave={(event) => {
          if (!hasFiles(event)) return;
          setDragDepth((depth) => Math.max(0, depth - 1));
        }}
        onDragOver={(event) => {
          if (hasFiles(event)) event.preventDefault();
        }}
        onDrop={(event) => {
          if (!hasFiles(event)) return;
          event.preventDefault();
          setDragDepth(0);
          if (!sending) onAddFiles(Array.from(event.dataTransfer.files));
        }}
      >
        <button
          type="button"
          className="icon-button composer-attach"
          title="Приложить файлы или перетащить их сюда"
          aria-label="Приложить файлы или перетащить их сюда"
          disabled={sending}
          onClick={() => chooser.current?.click()}
        >
          <Icon name="clip" />
        </button>
        <input
          ref={chooser}
          type="file"
          multiple
          accept={FILE_ACCEPT}
          hidden
          onChange={(event) => {
            const picked = Array.from(event.target.files ?? []);
            event.target.value = "";
            if (picked.length) onAddFiles(picked);
          }}
        />
        <textarea
          ref={inputRef}
          className="composer-input"
          rows={1}
          value={text}
          placeholder={translate(placeholder)}
          aria-label={translate(placeholder)}
          disabled={sending}
          onChange={(event) => onText(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <DictationButton title="Надиктовать сообщение" onText={onDictated} disabled={sending} />
        <button
          type="button"
          className="composer-send"
          title={translate("Отправить")}
          aria-label={translate("Отправить")}
          disabled={sending || blank}
          onClick={onSend}
        >
          <Icon name={sending ? "loader" : "send"} size={16} className={sending ? "spin" : undefined} />
        </button>
      </div>
      <div className="composer-hint">{translate("Enter — отправить, Shift + Enter — новая строка")}</div>
    </div>
  );
}
