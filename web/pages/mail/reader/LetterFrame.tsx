// The letter's HTML in a sandboxed frame: no scripts or forms, and nothing
// that leaves the frame but a new window opened by a click on one of its web
// or mail links. The page measures it, restyles it when the look or the theme
// changes (without rebuilding it) and points its links out of the frame.
import { useEffect, useMemo, useRef, useState } from "react";
import { translate } from "../../../core/i18n/language.ts";
import { frameDocument, frameHeight, LOOK_STYLE_ID } from "./letterBody.ts";

// The frame's own document never runs a script, so no click handler of the
// page runs in it either: a link leaves only as the engine's own new window
// (a new tab in a browser; in the desktop shell, the system's opener). That
// window is an ordinary page, not a sandboxed copy of the letter's frame.
export const FRAME_SANDBOX = "allow-same-origin allow-popups allow-popups-to-escape-sandbox";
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
  const frame = useRef<HTMLIFrameElement>(null);
  const styleRef = useRef(styleSheet);
  const heightRef = useRef(onHeight);
  useEffect(() => {
    heightRef.current = onHeight;
  }, [onHeight]);
  // The document is rebuilt only when the letter's HTML or the remote choice
  // changes; a new look is written into the loaded document instead.
  const [firstStyle] = useState(styleSheet);
  const srcDoc = useMemo(() => frameDocument(html, firstStyle, allowRemote), [html, firstStyle, allowRemote]);
  const timers = useRef<number[]>([]);

  const measure = () => {
    const doc = frame.current?.contentDocument;
    if (!doc?.documentElement) return;
    heightRef.current(frameHeight(doc.documentElement.scrollHeight, doc.body?.scrollHeight ?? 0));
  };

  useEffect(() => {
    styleRef.current = styleSheet;
    const doc = frame.current?.contentDocument;
    const element = doc?.getElementById(LOOK_STYLE_ID);
    if (element && element.textContent !== styleSheet) {
      element.textContent = styleSheet;
      measure();
    }
  }, [styleSheet]);

  useEffect(() => () => timers.current.forEach((timer) => window.clearTimeout(timer)), []);

  const onLoad = () => {
    const doc = frame.current?.contentDocument;
    if (!doc) return;
    const element = doc.getElementById(LOOK_STYLE_ID);
    if (element && element.textContent !== styleRef.current) element.textContent = styleRef.current;
    pointLinksOutside(doc);
    measure();
    timers.current.push(window.setTimeout(measure, SECOND_MEASURE_MS));
  };

  return (
    <iframe
      ref={frame}
      className="letter-frame"
      title={translate("Содержимое письма")}
      sandbox={FRAME_SANDBOX}
      srcDoc={srcDoc}
      onLoad={onLoad}
    />
  );
}
