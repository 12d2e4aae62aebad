// The letter's HTML in a frame sandboxed with same-origin access only: no
// scripts, forms or pop-ups. The page measures it, restyles it when the look
// or the theme changes (without rebuilding it) and sends its links out.
import { useEffect, useMemo, useRef, useState } from "react";
import { translate } from "../../core/i18n/language.ts";
import { frameDocument, frameHeight, LOOK_STYLE_ID } from "./letterBody.ts";

export const FRAME_SANDBOX = "allow-same-origin";
export const SECOND_MEASURE_MS = 600;

function openOutside(href: string): void {
  if (/^(https?:|mailto:)/i.test(href)) window.open(href, "_blank", "noopener,noreferrer");
}

interface LinkLike {
  closest?: (selector: string) => { getAttribute: (name: string) => string | null } | null;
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
    doc.addEventListener("click", (event) => {
      // Every kind of link: HTML and SVG `a`, image-map `area` (the cleaner gives each a plain `href`).
      const anchor = (event.target as LinkLike | null)?.closest?.("a[href], area[href]");
      if (!anchor) return;
      event.preventDefault();
      openOutside(anchor.getAttribute("href") ?? "");
    });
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
