// The letter frame kept from one letter to the next. A new frame costs the engine a new
// browsing context and document (tens of milliseconds); the reader of the next letter takes
// the last one's frame instead and writes the new letter into the same document, which keeps
// its sandbox, its policy and its look. Only an engine that moves an element without
// unloading its frame (`moveBefore`) keeps one; elsewhere every letter gets a new frame.
// A blank frame is readied in idle time when none is kept. A frame that held a large letter is
// not kept: writing the next letter over it would first take the large one apart.
import { createContext, useContext } from "react";
import { whenIdle } from "./letterCache.ts";
import { frameDocument, framePolicy, interfaceColours, letterStyleSheet, LOOK_STYLE_ID } from "./letterBody.ts";

// The frame's own document never runs a script, so no click handler of the
// page runs in it either: a link leaves only as the engine's own new window
// (a new tab in a browser; in the desktop shell, the system's opener). That
// window is an ordinary page, not a sandboxed copy of the letter's frame.
export const FRAME_SANDBOX = "allow-same-origin allow-popups allow-popups-to-escape-sandbox";

type Mover = ParentNode & { moveBefore?: (node: Node, child: Node | null) => void };

/** The engine moves elements keeping their frames' documents. */
function canKeepFrames(): boolean {
  return typeof (Element.prototype as Element & Partial<Mover>).moveBefore === "function";
}

/** Moves an element keeping its frame's document; false where the engine cannot. */
export function moveKeeping(parent: ParentNode, node: Node): boolean {
  const move = (parent as Mover).moveBefore;
  if (typeof move !== "function") return false;
  try {
    move.call(parent, node, null);
    return true;
  } catch {
    return false;
  }
}

/**
 * The frame holds one of our letter documents, with exactly the policy asked for, and is
 * sandboxed as every letter frame is: only then may the next letter be written into it.
 */
export function reusable(frame: HTMLIFrameElement, allowRemote: boolean): boolean {
  if (frame.getAttribute("sandbox") !== FRAME_SANDBOX) return false;
  const doc = frame.contentDocument;
  if (!doc?.body || doc.readyState !== "complete" || !doc.getElementById(LOOK_STYLE_ID)) return false;
  const policy = doc.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute("content");
  return policy === framePolicy(allowRemote);
}

export class FramePool {
  private parked: HTMLIFrameElement | null = null;
  private parking: HTMLDivElement | null = null;
  private disposed = false;

  private parkingPlace(): HTMLDivElement {
    if (!this.parking) {
      this.parking = document.createElement("div");
      this.parking.hidden = true;
      this.parking.className = "letter-frame-parking";
      document.body.append(this.parking);
    }
    return this.parking;
  }

  /** Keeps a frame whose reader goes away; false when it cannot be kept (the caller removes it). */
  park(frame: HTMLIFrameElement): boolean {
    if (!frame.isConnected || frame.getAttribute("sandbox") !== FRAME_SANDBOX) return false;
    if (!moveKeeping(this.parkingPlace(), frame)) return false;
    if (this.parked && this.parked !== frame) this.parked.remove();
    this.parked = frame;
    return true;
  }

  /**
   * Readies a blank letter frame when none is kept, so that a letter drawn after one without
   * HTML does not wait for a new frame's document. Only where frames can be kept.
   */
  warm(): void {
    whenIdle(() => {
      if (this.disposed || this.parked || !canKeepFrames()) return;
      // It takes the letter frame's class and title when a reader takes it.
      const frame = document.createElement("iframe");
      frame.setAttribute("sandbox", FRAME_SANDBOX);
      frame.setAttribute("srcdoc", frameDocument("", letterStyleSheet("app", interfaceColours()), false));
      this.parkingPlace().append(frame);
      this.parked = frame;
    });
  }

  /** The kept frame moved into the place, when it can show a letter with this policy. */
  take(place: HTMLElement, allowRemote: boolean): HTMLIFrameElement | null {
    const frame = this.parked;
    if (!frame) return null;
    this.parked = null;
    if (reusable(frame, allowRemote) && moveKeeping(place, frame)) return frame;
    // A frame that cannot take this letter (another policy) is not kept for a later one either.
    frame.remove();
    return null;
  }

  dispose(): void {
    this.disposed = true;
    this.parked?.remove();
    this.parking?.remove();
    this.parked = null;
    this.parking = null;
  }
}

export const FramePoolContext = createContext<FramePool | null>(null);

export function useFramePool(): FramePool | null {
  return useContext(FramePoolContext);
}
