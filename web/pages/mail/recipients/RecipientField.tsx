import { useEffect, useId, useLayoutEffect, useRef, useState, type ClipboardEvent, type KeyboardEvent } from "react";
import type { ContactSuggestion } from "../../../core/api/types.ts";
import { translate } from "../../../core/i18n/language.ts";
import { Icon } from "../../../core/ui/Icon.tsx";
import { fetchContacts } from "../writingApi.ts";
import { addRecipient, isMailAddress, looksLikeAddressList, parseAddressList } from "./addresses.ts";
import "./recipients.css";

/** How long typing must pause before suggestions are fetched. */
export const SUGGEST_DELAY_MS = 180;

export interface RecipientFieldProps {
  label: string;
  recipients: readonly string[];
  onChange: (recipients: string[]) => void;
  autoFocus?: boolean;
  /** Where the suggestions come from; the backend's contacts by default. */
  suggest?: (query: string) => Promise<ContactSuggestion[]>;
}

const NOT_TRANSLATED = { placeholder: "имя или адрес", mine: "переписка", inbound: "входящие" };

export function RecipientField({ label, recipients, onChange, autoFocus = false, suggest = fetchContacts }: RecipientFieldProps) {
  const [text, setText] = useState("");
  const [open, setOpen] = useState(false);
  /** The last suggestions that arrived, with the trimmed text they were fetched for. */
  const [fetched, setFetched] = useState<{ query: string; list: ContactSuggestion[] }>({ query: "", list: [] });
  const [active, setActive] = useState(0);
  const boxRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const id = useId();
  const inputId = `${id}-input`;
  const listId = `${id}-list`;

  useLayoutEffect(() => {
    if (autoFocus) inputRef.current?.focus();
  }, [autoFocus]);

  useEffect(() => {
    if (!open) return;
    let current = true;
    const query = text.trim();
    const timer = window.setTimeout(() => {
      suggest(query).then(
        (found) => current && setFetched({ query, list: Array.isArray(found) ? found : [] }),
        () => current && setFetched({ query, list: [] }),
      );
    }, SUGGEST_DELAY_MS);
    return () => {
      current = false;
      window.clearTimeout(timer);
    };
  }, [open, text, suggest]);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (boxRef.current && !boxRef.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open]);

  // Suggestions fetched for another text are never shown, highlighted or chosen:
  // Enter must not add a contact that matched what was typed before.
  const suggestions = fetched.query === text.trim() ? fetched.list : [];
  const shown = suggestions.filter((entry) => !recipients.includes(entry.address.toLowerCase()));
  const highlighted = open && shown.length > 0 ? shown[Math.min(active, shown.length - 1)] : undefined;

  const add = (value: string) => {
    const next = addRecipient(recipients, value);
    if (value.trim() !== "") {
      if (next.length !== recipients.length) onChange(next);
      setText("");
      setActive(0);
      // The list stays closed until the user types again, so it does not cover what follows the field.
      setOpen(false);
    }
  };

  const remove = (address: string) => onChange(recipients.filter((entry) => entry !== address));

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const key = event.key;
    if (key === "Enter" || key === "," || key === ";") {
      event.preventDefault();
      if (highlighted && !isMailAddress(text.trim())) add(highlighted.address);
      else add(text);
      return;
    }
    if (key === "Backspace" && text === "" && recipients.length > 0) {
      event.preventDefault();
      onChange(recipients.slice(0, -1));
      return;
    }
    if (key === "ArrowDown") {
      event.preventDefault();
      if (!open) {
        setOpen(true);
        return;
      }
      setActive((index) => Math.max(0, Math.min(index + 1, shown.length - 1)));
      return;
    }
    if (key === "ArrowUp") {
      event.preventDefault();
      setActive((index) => Math.max(0, index - 1));
      return;
    }
    if (key === "Escape" && open) {
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
    }
  };

  const onPaste = (event: ClipboardEvent<HTMLInputElement>) => {
    const pasted = event.clipboardData.getData("text/plain");
    if (!looksLikeAddressList(pasted)) return;
    event.preventDefault();
    let next = [...recipients];
    for (const address of parseAddressList(pasted)) next = addRecipient(next, address);
    if (next.length !== recipients.length) onChange(next);
  };

  // Leaving the field by keyboard closes the list too, so it does not cover what comes next.
  const onBlur = () => {
    if (isMailAddress(text.trim())) add(text);
    setOpen(false);
  };

  const listShown = open && shown.length > 0;
  return (
    <div className="recipient-field" ref={boxRef}>
      <label className="field-label" htmlFor={inputId}>
        {label}
      </label>
      <div
        className="recipient-box"
        onMouseDown={(event) => event.target === event.currentTarget && event.preventDefault()}
        onClick={() => inputRef.current?.focus()}
      >
        {recipients.map((address) => (
          <span key={address} className="recipient-chip">
            <span className="recipient-chip-text">{address}</span>
            <button
              type="button"
              className="recipient-chip-remove"
              title={translate("Убрать")}
              aria-label={`${translate("Убрать")} ${address}`}
              onClick={(event) => {
                event.stopPropagation();
                remove(address);
              }}
            >
              <Icon name="plus" size={13} className="turned" />
            </button>
          </span>
        ))}
        <input
          ref={inputRef}
          id={inputId}
          className="recipient-input"
          type="text"
          autoComplete="off"
          spellCheck={false}
          role="combobox"
          aria-autocomplete="list"
          aria-expanded={listShown}
          aria-controls={listId}
          aria-activedescendant={listShown && highlighted ? `${id}-option-${shown.indexOf(highlighted)}` : undefined}
          placeholder={recipients.length === 0 ? NOT_TRANSLATED.placeholder : undefined}
          value={text}
          onChange={(event) => {
            setText(event.target.value);
            setActive(0);
            setOpen(true);
          }}
          onFocus={() => setOpen(true)}
          onBlur={onBlur}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
        />
      </div>
      {listShown && (
        <ul className="recipient-suggestions" id={listId} role="listbox" aria-label={label}>
          {shown.map((entry, index) => (
            <li
              key={entry.address}
              id={`${id}-option-${index}`}
              role="option"
              aria-selected={entry === highlighted}
              className={entry === highlighted ? "recipient-suggestion active" : "recipient-suggestion"}
              onMouseEnter={() => setActive(index)}
              onMouseDown={(event) => {
                event.preventDefault();
                add(entry.address);
              }}
            >
              <span className="recipient-suggestion-who">
                <span className="recipient-suggestion-name">{entry.name || entry.address}</span>
                {entry.name && <span className="recipient-suggestion-address">{entry.address}</span>}
              </span>
              <span className="recipient-suggestion-meta">
                {entry.mine ? NOT_TRANSLATED.mine : NOT_TRANSLATED.inbound}
                {" · "}
                {entry.letters}
              </span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
