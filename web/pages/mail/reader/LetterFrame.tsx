// The letter's HTML in a sandboxed frame: no scripts or forms, and nothing
// that leaves the frame but a new window opened by a click on one of its web
// or mail links. The page measures it, restyles it when the look or the theme
// changes (without rebuilding it) and points its links out of the frame.
import { useCallback, useEffect, useLayoutEffect, useRef } from "react";
import { translate } from "../../../core/i18n/language.ts";
import { FRAME_SANDBOX, useFramePool } from "./framePool.ts";
import { frameDocument, frameHeight, LOOK_STYLE_ID } from "./letterBody.ts";
import { blank, withInlineImagesIn, type LargeBody } from "./largeLetter.ts";
import type { InlineImage } from "./useInlineImages.ts";

export const SECOND_MEASURE_MS = 600;
/** About this many elements are drawn in one animation frame: a long table's worth. */
export const ELEMENTS_PER_STEP = 400;

/** What a frame shows: a letter's cleaned HTML, or a large letter cleaned and drawn in steps. */
export type FrameLetter = string | SteppedLetter;

export interface SteppedLetter {
  body: LargeBody;
  images: InlineImage[] | null;
}

/**
 * Draws a large letter into the frame's body a few hundred elements per animation frame, so that no
 * single step cleans or lays out the whole letter and a key press between two steps is handled
 * at once. Wrappers around the whole letter come first (as empty copies), then their blocks,
 * each cleaned when it is first needed unless it was cleaned ahead. Gives a cancel.
 */
export function drawInSteps(doc: Document, letter: SteppedLetter, onFirst: () => void, onDone: () => void): () => void {
  const { body, images } = letter;
  let into: Element = doc.body;
  into.replaceChildren();
  for (const shell of body.wrappers()) {
    const copy = doc.importNode(shell, false);
    into.append(copy);
    into = copy;
  }
  let frame = 0;
  let first = true;
  let drawn = 0;
  const step = () => {
    for (let weight = 0; weight < ELEMENTS_PER_STEP;) {
      const node = body.nodeAt(drawn);
      if (!node) break;
      drawn += 1;
      const copy = doc.importNode(node, true);
      withInlineImagesIn(copy, images);
      into.append(copy);
      if (node instanceof Element) weight += 1 + node.getElementsByTagName("*").length;
      else if (!blank(node)) weight += 1;
    }
    if (first) {
      first = false;
      onFirst();
    }
    if (body.nodeAt(drawn)) frame = window.requestAnimationFrame(step);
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
  letter,
  styleSheet,
  allowRemote,
  onHeight,
}: {
  letter: FrameLetter;
  styleSheet: string;
  allowRemote: boolean;
  onHeight: (height: number) => void;
}) {
  const pool = useFramePool();
  const slot = useRef<HTMLDivElement>(null);
  const frame = useRef<HTMLIFrameElement | null>(null);
  /** What the frame's document was last given. */
  const holds = useRef<{ letter: FrameLetter; allowRemote: boolean } | null>(null);
  const styleRef = useRef(styleSheet);
  const heightRef = useRef(onHeight);
  useEffect(() => {
    heightRef.current = onHeight;
  }, [onHeight]);
  const timers = useRef<number[]>([]);
  /** A large letter waiting for its document to load, to be drawn in steps; the steps' cancel. */
  const stepsFor = useRef<SteppedLetter | null>(null);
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
    stepsFor.current = typeof letter === "string" ? null : letter;
    element.setAttribute("srcdoc", frameDocument(typeof letter === "string" ? letter : "", styleRef.current, allowRemote));
    holds.current = { letter, allowRemote };
  };

  // The document is rebuilt only when the letter or the remote choice changes; a new
  // look is written into the loaded document instead. The first letter of a reader goes into
  // the frame the last reader left, when there is one that can take it.
  useLayoutEffect(() => {
    const place = slot.current;
    if (!place) return;
    // A frame that holds a large letter is not kept for the next one: a blank one is readied.
    if (typeof letter === "object") pool?.warm();
    let element = frame.current;
    if (!element) {
      const kept = pool?.take(place, allowRemote) ?? null;
      if (kept?.contentDocument) {
        frame.current = kept;
        kept.className = "letter-frame";
        kept.title = translate("Содержимое письма");
        kept.addEventListener("load", settle);
        // The same sandboxed document, under the same policy, takes the new letter; its
        // `srcdoc` still names the last letter, and nothing here ever makes it load again.
        if (typeof letter === "string") kept.contentDocument.body.innerHTML = letter;
        else stepsFor.current = letter;
        holds.current = { letter, allowRemote };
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
    if (holds.current?.letter === letter && holds.current.allowRemote === allowRemote) return;
    load(element);
    // `load` reads the latest props itself.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [letter, allowRemote, pool, settle]);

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
      // A frame that held a large letter goes at once: taking the letter apart to write the next
      // one over it costs more than a frame readied in idle time.
      if (typeof holds.current?.letter === "object" || !pool?.park(element)) element.remove();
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
