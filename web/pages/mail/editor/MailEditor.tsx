import { Bold, Italic, List, ListOrdered, Underline, type LucideIcon } from "lucide-react";
import { useCallback, useLayoutEffect, useRef, useState, type ClipboardEvent, type DragEvent } from "react";
import { translate } from "../../../core/i18n/language.ts";
import { cleanEditorHtml, fillFromText, plainTextOf } from "./plainText.ts";
import "./editor.css";

export interface MailEditorProps {
  /** Shown on first display and again whenever `resetKey` changes; otherwise not pushed into the area. */
  text: string;
  resetKey: number;
  onChange: (text: string, html: string) => void;
  placeholder: string;
  disabled?: boolean;
  className?: string;
  /** Receives the editing element, so a caller can focus it. */
  editorRef?: (element: HTMLDivElement | null) => void;
}

interface Tool {
  command: "bold" | "italic" | "underline" | "insertUnorderedList" | "insertOrderedList";
  /** Drawn, not written: a visible text that is not part of the name would contradict it. */
  mark: LucideIcon;
  label: string;
}

const TOOLS: Tool[] = [
  { command: "bold", mark: Bold, label: "Жирный" },
  { command: "italic", mark: Italic, label: "Курсив" },
  { command: "underline", mark: Underline, label: "Подчёркнутый" },
  { command: "insertUnorderedList", mark: List, label: "Маркированный список" },
  { command: "insertOrderedList", mark: ListOrdered, label: "Нумерованный список" },
];

/** The browser's editing command, where the browser has one. */
function editingCommand(name: string, value?: string): boolean {
  if (typeof document.execCommand !== "function") return false;
  if (typeof document.queryCommandSupported === "function" && !document.queryCommandSupported(name)) return false;
  return document.execCommand(name, false, value);
}

function insertPlainText(text: string): void {
  if (editingCommand("insertText", text)) return;
  const selection = window.getSelection();
  if (!selection || selection.rangeCount === 0) return;
  const range = selection.getRangeAt(0);
  range.deleteContents();
  const fragment = document.createDocumentFragment();
  text.split("\n").forEach((line, index) => {
    if (index > 0) fragment.append(document.createElement("br"));
    fragment.append(document.createTextNode(line));
  });
  const last = fragment.lastChild;
  range.insertNode(fragment);
  if (last) {
    range.setStartAfter(last);
    range.collapse(true);
    selection.removeAllRanges();
    selection.addRange(range);
  }
}

/** A rich-text box with five tools that reports every edit as plain text and clean HTML. */
export function MailEditor({ text, resetKey, onChange, placeholder, disabled = false, className, editorRef }: MailEditorProps) {
  const areaRef = useRef<HTMLDivElement | null>(null);
  const selectionRef = useRef<Range | null>(null);
  const textRef = useRef(text);
  const [empty, setEmpty] = useState(text.trim() === "");
  const [focused, setFocused] = useState(false);
  useLayoutEffect(() => {
    textRef.current = text;
  });

  useLayoutEffect(() => {
    const area = areaRef.current;
    if (!area) return;
    fillFromText(area, textRef.current);
    selectionRef.current = null;
    setEmpty(plainTextOf(area) === "");
  }, [resetKey]);

  const setArea = useCallback(
    (element: HTMLDivElement | null) => {
      areaRef.current = element;
      editorRef?.(element);
    },
    [editorRef],
  );

  const rememberSelection = () => {
    const area = areaRef.current;
    const selection = window.getSelection();
    if (!area || !selection || selection.rangeCount === 0) return;
    const range = selection.getRangeAt(0);
    if (area.contains(range.commonAncestorContainer)) selectionRef.current = range.cloneRange();
  };

  const report = () => {
    const area = areaRef.current;
    if (!area) return;
    const plain = plainTextOf(area);
    setEmpty(plain === "" && !area.querySelector("li"));
    rememberSelection();
    onChange(plain, cleanEditorHtml(area.innerHTML));
  };

  const applyTool = (tool: Tool) => {
    const area = areaRef.current;
    if (!area || disabled) return;
    area.focus();
    const saved = selectionRef.current;
    const selection = window.getSelection();
    if (saved && selection) {
      selection.removeAllRanges();
      selection.addRange(saved);
    }
    editingCommand("styleWithCSS", "false");
    editingCommand(tool.command);
    report();
  };

  const onPaste = (event: ClipboardEvent<HTMLDivElement>) => {
    event.preventDefault();
    if (disabled) return;
    insertPlainText(event.clipboardData.getData("text/plain"));
    report();
  };

  // Dropped text arrives as plain text too; dropped files are left to the file picker.
  const onDrop = (event: DragEvent<HTMLDivElement>) => {
    event.preventDefault();
    const dropped = event.dataTransfer.getData("text/plain");
    if (disabled || dropped === "") return;
    const caret = document.caretRangeFromPoint?.(event.clientX, event.clientY);
    const selection = window.getSelection();
    if (caret && selection) {
      selection.removeAllRanges();
      selection.addRange(caret);
    }
    insertPlainText(dropped);
    report();
  };

  const classes = ["mail-editor", focused ? "focused" : "", disabled ? "disabled" : "", className ?? ""].filter(Boolean).join(" ");
  return (
    <div className={classes}>
      <div className="mail-editor-tools" role="toolbar" aria-label={translate("Форматирование письма")}>
        {TOOLS.map((tool) => (
          <button
            key={tool.command}
            type="button"
            className={`mail-editor-tool tool-${tool.command}`}
            title={translate(tool.label)}
            aria-label={translate(tool.label)}
            disabled={disabled}
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => applyTool(tool)}
          >
            <tool.mark size={15} strokeWidth={2} aria-hidden="true" />
          </button>
        ))}
      </div>
      <div
        ref={setArea}
        className={empty ? "mail-editor-area is-empty" : "mail-editor-area"}
        contentEditable={disabled ? "false" : "true"}
        suppressContentEditableWarning
        role="textbox"
        aria-multiline="true"
        aria-label={placeholder}
        aria-disabled={disabled || undefined}
        data-placeholder={placeholder}
        tabIndex={disabled ? -1 : 0}
        onInput={report}
        onKeyUp={rememberSelection}
        onMouseUp={rememberSelection}
        onTouchEnd={rememberSelection}
        onPaste={onPaste}
        onDrop={onDrop}
        onFocus={() => setFocused(true)}
        onBlur={() => setFocused(false)}
      />
    </div>
  );
}
