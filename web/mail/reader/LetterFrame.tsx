// The letter's HTML in a sandboxed frame: no scripts or forms, and nothing
// that leaves the frame but a new window opened by a click on one of its web
// or mail links. The page measures it, restyles it when the look or the theme
// changes (without rebuilding it) and points its links out of the frame.
import { useCallback, useEffect, useLayoutEffect, useRef } from "react";
import { translate } from "../../core/i18n/language.ts";
import { FRAME_SANDBOX, useFramePool } from "./framePool.ts";
import { frameDocument, frameHeight, LOOK_STYLE_ID } from "./letterBody.ts";

export const SECOND_MEASURE_MS = 600;

const OUTSIDE_LINK = /^\s*(https?:|mailto:)/i;
const XLINK = "http://www.w3.org/1999/xlink";

/**
 * Every link of the letter opens a new window without a way back to the
 * page; one that leads anywhere but the web or mail stops being a link.
 */
export function pointLinksOutside(doc: Document): void {
  for (const link of doc.querySelectorAll("a, area")) {
    const href = link.getAttribute("href") ?? link.getAttributeNS(XLINK, "href");
    if (href === null) continue;
    if (!OUTSIDE_LINK.test(href)) {
      link.removeAttribute("href");
      link.removeAttributeNS(XLINK, "href");
      continue;
    }
    link.setAttribute("target", "_blank");
    link.setAttribute("rel", "noopener noreferrer");
  }
}

export function LetterFrame({
  html,
  styleSheet,
  allowRemote,
  onHeight,
}: {
  html: string;
  styleSheet: string;
  allowRemote: boolean;
  onHeight: (height: number) => void;
}) {
  const pool = useFramePool();
  const slot = useRef<HTMLDivElement>(null);
  const frame = useRef<HTMLIFrameElement | null>(null);
  /** What the frame's document was last given. */
  const holds = useRef<{ html: string; allowRemote: boolean } | null>(null);
  const styleRef = useRef(styleSheet);
  const heightRef = useRef(onHeight);
  useEffect(() => {
    heightRef.current = onHeight;
  }, [onHeight]);
  const timers = useRef<number[]>([]);

  const measure = useCallback(() => {
    const doc = frame.current?.contentDocument;
    if (!doc?.documentElement) return;
    heightRef.current(frameHeight(doc.documentElement.scrollHeight, doc.body?.scrollHeight ?? 0));
  }, []);

  /** The letter is in the document: its look, its links, its height now and a moment later. */
  const settle = useCallback(() => {
    const doc = frame.current?.contentDocument;
    if (!doc) return;
    const element = doc.getElementById(LOOK_STYLE_ID);
    if (element && element.textContent !== styleRef.current) element.textContent = styleRef.current;
    pointLinksOutside(doc);
    measure();
    timers.current.push(window.setTimeout(measure, SECOND_MEASURE_MS));
  }, [measure]);

  // The document is rebuilt only when the letter's HTML or the remote choice changes; a new
  // look is written into the loaded document instead. The first letter of a reader goes into
  // the frame the last reader left, when there is one that can take it.
  useLayoutEffect(() => {
    const place = slot.current;
    if (!place) return;
    let element = frame.current;
    if (!element) {
      const kept = pool?.take(place, allowRemote) ?? null;
      if (kept?.contentDocument) {
        frame.current = kept;
        kept.title = translate("Содержимое письма");
        kept.addEventListener("load", settle);
        // The same sandboxed document, under the same policy, takes the new letter; its
        // `srcdoc` still names the last letter, and nothing here ever makes it load again.
        kept.contentDocument.body.innerHTML = html;
        holds.current = { html, allowRemote };
        settle();
        return;
      }
      element = document.createElement("iframe");
      element.className = "letter-frame";
      element.title = translate("Содержимое письма");
      // The sandbox is set before the frame has any document, and never changes.
      element.setAttribute("sandbox", FRAME_SANDBOX);
      element.addEventListener("load", settle);
      element.setAttribute("srcdoc", frameDocument(html, styleRef.current, allowRemote));
      holds.current = { html, allowRemote };
      frame.current = element;
      place.append(element);
      return;
    }
    if (holds.current?.html === html && holds.current.allowRemote === allowRemote) return;
    element.setAttribute("srcdoc", frameDocument(html, styleRef.current, allowRemote));
    holds.current = { html, allowRemote };
  }, [html, allowRemote, pool, settle]);

  // Leaving, the reader hands its frame to the next one, or removes it.
  useLayoutEffect(
    () => () => {
      const element = frame.current;
      timers.current.forEach((timer) => window.clearTimeout(timer));
      timers.current = [];
      if (!element) return;
      element.removeEventListener("load", settle);
      frame.current = null;
      if (!pool?.park(element)) element.remove();
    },
    [pool, settle],
  );

  useEffect(() => {
    styleRef.current = styleSheet;
    const doc = frame.current?.contentDocument;
    const element = doc?.getElementById(LOOK_STYLE_ID);
    if (element && element.textContent !== styleSheet) {
      element.textContent = styleSheet;
      measure();
    }
  }, [styleSheet, measure]);

  return <div ref={slot} className="letter-frame-slot" />;
}
