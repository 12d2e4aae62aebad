// The letter's HTML in a sandboxed frame: no scripts or forms, and nothing
// that leaves the frame but a new window opened by a click on one of its web
// or mail links. The page measures it, restyles it when the look or the theme
// changes (without rebuilding it) and points its links out of the frame.
import { useCallback, useEffect, useLayoutEffect, useRef } from "react";
import { translate } from "../../../core/i18n/language.ts";
import { FRAME_SANDBOX, useFramePool } from "./framePool.ts";
import { frameDocument, frameHeight, LOOK_STYLE_ID } from "./letterBody.ts";

export const SECOND_MEASURE_MS = 600;
/** A letter's HTML longer than this is drawn a few blocks per animation frame. */
export const STEP_LIMIT = 256 * 1024;
const BLOCKS_PER_STEP = 8;

function blank(node: Node): boolean {
  return node.nodeType === Node.TEXT_NODE && (node.textContent ?? "").trim() === "";
}

/**
 * Draws a large letter into the frame's body a few blocks per animation frame, so that no
 * single step lays out the whole letter and a key press between two steps is handled at
 * once. Wrappers around the whole letter come first (as empty copies), then their blocks.
 * The HTML is already cleaned; parsing it apart loads nothing. Gives a cancel.
 */
export function drawInSteps(doc: Document, html: string, onFirst: () => void, onDone: () => void): () => void {
  let from: Element = new DOMParser().parseFromString(html, "text/html").body;
  let into: Element = doc.body;
  into.replaceChildren();
  for (;;) {
    const meaningful = [...from.childNodes].filter((node) => !blank(node));
    if (meaningful.length !== 1 || meaningful[0].nodeType !== Node.ELEMENT_NODE) break;
    const wrapper = meaningful[0] as Element;
    const copy = doc.importNode(wrapper, false);
    // The blanks around the wrapper keep their places around its copy.
    for (const node of [...from.childNodes]) into.append(node === wrapper ? copy : node);
    from = wrapper;
    into = copy;
  }
  let frame = 0;
  let first = true;
  const step = () => {
    for (let moved = 0; moved < BLOCKS_PER_STEP && from.firstChild;) {
      const node = from.firstChild;
      into.append(node);
      if (!blank(node)) moved += 1;
    }
    if (first) {
      first = false;
      onFirst();
    }
    if (from.firstChild) frame = window.requestAnimationFrame(step);
    else onDone();
  };
  step();
  return () => window.cancelAnimationFrame(frame);
}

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
  /** A large letter waiting for its document to load, to be drawn in steps; the steps' cancel. */
  const stepsFor = useRef<string | null>(null);
  const cancelSteps = useRef<() => void>(() => {});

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
    const finish = () => {
      pointLinksOutside(doc);
      measure();
    };
    const large = stepsFor.current;
    if (large !== null) {
      stepsFor.current = null;
      cancelSteps.current();
      cancelSteps.current = drawInSteps(doc, large, finish, finish);
    } else finish();
    timers.current.push(window.setTimeout(measure, SECOND_MEASURE_MS));
  }, [measure]);

  /** Gives the frame a new document for the letter; a large one loads empty and is drawn in steps. */
  const load = (element: HTMLIFrameElement) => {
    cancelSteps.current();
    const large = html.length > STEP_LIMIT;
    stepsFor.current = large ? html : null;
    element.setAttribute("srcdoc", frameDocument(large ? "" : html, styleRef.current, allowRemote));
    holds.current = { html, allowRemote };
  };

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
        if (html.length > STEP_LIMIT) stepsFor.current = html;
        else kept.contentDocument.body.innerHTML = html;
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
      load(element);
      frame.current = element;
      place.append(element);
      return;
    }
    if (holds.current?.html === html && holds.current.allowRemote === allowRemote) return;
    load(element);
    // `load` reads the latest props itself.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [html, allowRemote, pool, settle]);

  // Leaving, the reader hands its frame to the next one, or removes it.
  useLayoutEffect(
    () => () => {
      const element = frame.current;
      cancelSteps.current();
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
