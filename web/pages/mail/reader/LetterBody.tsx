// The letter's body and its action row: the quote toggle, the look toggle,
// the length toggle and, when a letter names remote content, the choice to
// fetch it.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import type { Letter } from "../../../core/api/types.ts";
import { useEffectiveTheme } from "../../../core/frame/effectiveTheme.ts";
import { translate } from "../../../core/i18n/language.ts";
import { Icon } from "../../../core/ui/Icon.tsx";
import { CLIP_HEIGHT, cleanLetterHtml, interfaceColours, letterStyleSheet, quoteAvailable, textBeforeQuote, type LetterLook } from "./letterBody.ts";
import { useLetterCache } from "./letterCache.ts";
import { LargeBody, STEP_LIMIT } from "./largeLetter.ts";
import { LetterFrame, type FrameLetter } from "./LetterFrame.tsx";
import { useInlineImages, withInlineImages } from "./useInlineImages.ts";

export function LetterBody({ letter }: { letter: Letter }) {
  const theme = useEffectiveTheme();
  const [quoteHidden, setQuoteHidden] = useState(true);
  const [look, setLook] = useState<LetterLook>("app");
  const [expanded, setExpanded] = useState(false);
  const [allowRemote, setAllowRemote] = useState(false);
  const [frameHeight, setFrameHeight] = useState(0);
  const [textHeight, setTextHeight] = useState(0);
  const textRef = useRef<HTMLDivElement>(null);

  const html = letter.body_html ?? "";
  const text = letter.body_text ?? "";
  const images = useInlineImages(letter.id, html);
  const canHideQuote = quoteAvailable(letter);
  const showQuoteText = canHideQuote && quoteHidden;
  const mode = showQuoteText ? "quote" : html !== "" ? "html" : text !== "" ? "text" : "empty";
  const cache = useLetterCache();
  const large = mode === "html" && html.length > STEP_LIMIT;
  const cleaned = useMemo(() => {
    if (mode !== "html" || large) return null;
    // A neighbour's body was cleaned while the last letter was read.
    let clean = allowRemote ? null : (cache?.cleaned(letter.id, html) ?? null);
    if (!clean) {
      clean = cleanLetterHtml(html, allowRemote);
      if (!allowRemote) cache?.rememberCleaned(letter.id, html, clean);
    }
    return images ? { ...clean, html: withInlineImages(clean.html, images) } : clean;
  }, [mode, large, images, html, allowRemote, cache, letter.id]);
  const largeBody = useMemo(() => {
    if (!large) return null;
    // A large neighbour's body was cleaned, at least in part, while the last letter was read.
    let body = allowRemote ? null : (cache?.large(letter.id, html) ?? null);
    if (!body) {
      body = new LargeBody(html, allowRemote);
      if (!allowRemote) cache?.rememberLarge(letter.id, html, body);
    }
    return body;
  }, [large, html, allowRemote, cache, letter.id]);
  const frameLetter = useMemo<FrameLetter | null>(() => (largeBody ? { body: largeBody, images } : (cleaned?.html ?? null)), [largeBody, images, cleaned]);
  // A large letter finds what it holds back while it is cleaned.
  const subscribeHeld = useCallback((listener: () => void) => largeBody?.onBlocked(listener) ?? (() => {}), [largeBody]);
  const largeHeld = useSyncExternalStore(subscribeHeld, () => (largeBody?.blocked ?? 0) > 0);
  const blocked = largeBody ? largeHeld : (cleaned?.blocked ?? 0) > 0;
  // The theme is read through the style variables, so it is a real input here.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const styleSheet = useMemo(() => letterStyleSheet(look, interfaceColours()), [look, theme]);
  const shownText = mode === "quote" ? textBeforeQuote(letter) : text;

  useLayoutEffect(() => {
    if (mode !== "quote" && mode !== "text") return;
    const element = textRef.current;
    if (element) setTextHeight(element.scrollHeight);
  }, [mode, shownText]);

  const height = mode === "html" ? frameHeight : mode === "empty" ? 0 : textHeight;
  const tall = height > CLIP_HEIGHT;
  const clipped = tall && !expanded;

  return (
    <section className="letter-body">
      <div className={clipped ? "letter-body-content clipped" : "letter-body-content"} style={clipped ? { maxHeight: CLIP_HEIGHT } : undefined}>
        {mode === "html" && frameLetter !== null ? (
          <div style={{ height: frameHeight || undefined }} className="letter-frame-box">
            <LetterFrame letter={frameLetter} styleSheet={styleSheet} allowRemote={allowRemote} onHeight={setFrameHeight} />
          </div>
        ) : mode === "empty" ? (
          <p className="letter-empty">{translate("Тело письма пустое.")}</p>
        ) : (
          <div ref={textRef} className="letter-text">
            {shownText}
          </div>
        )}
      </div>
      <div className="letter-actions">
        {canHideQuote && (
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => setQuoteHidden((hidden) => !hidden)}>
            <Icon name={quoteHidden ? "plus" : "back"} />
            {quoteHidden ? translate("Показать цитату и пересылку") : translate("Скрыть цитату")}
          </button>
        )}
        {html !== "" && (
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => setLook((current) => (current === "app" ? "original" : "app"))}>
            <Icon name={look === "app" ? "mail" : "refresh"} />
            {look === "app" ? translate("Исходный вид") : translate("Вид приложения")}
          </button>
        )}
        {tall && (
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => setExpanded((open) => !open)}>
            <Icon name={expanded ? "back" : "plus"} />
            {expanded ? translate("Свернуть письмо") : translate("Показать целиком")}
          </button>
        )}
        {mode === "html" && blocked && !allowRemote && (
          <button type="button" className="btn btn-ghost btn-sm letter-remote" onClick={() => setAllowRemote(true)}>
            <Icon name="download" />
            {translate("Показать внешние картинки")}
          </button>
        )}
      </div>
    </section>
  );
}
