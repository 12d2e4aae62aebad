// The letter frame kept from one letter to the next. A new frame costs the engine a new
// browsing context and document (tens of milliseconds); the reader of the next letter takes
// the last one's frame instead and writes the new letter into the same document, which keeps
// its sandbox, its policy and its look. Only an engine that moves an element without
// unloading its frame (`moveBefore`) keeps one; elsewhere every letter gets a new frame.
import { createContext, useContext } from "react";
import { framePolicy, LOOK_STYLE_ID } from "./letterBody.ts";

// The frame's own document never runs a script, so no click handler of the
// page runs in it either: a link leaves only as the engine's own new window
// (a new tab in a browser; in the desktop shell, the system's opener). That
// window is an ordinary page, not a sandboxed copy of the letter's frame.
export const FRAME_SANDBOX = "allow-same-origin allow-popups allow-popups-to-escape-sandbox";

type Mover = ParentNode & { moveBefore?: (node: Node, child: Node | null) => void };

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

  /** Keeps a frame whose reader goes away; false when it cannot be kept (the caller removes it). */
  park(frame: HTMLIFrameElement): boolean {
    if (!frame.isConnected || frame.getAttribute("sandbox") !== FRAME_SANDBOX) return false;
    if (!this.parking) {
      this.parking = document.createElement("div");
      this.parking.hidden = true;
      this.parking.className = "letter-frame-parking";
      document.body.append(this.parking);
    }
    if (!moveKeeping(this.parking, frame)) return false;
    if (this.parked && this.parked !== frame) this.parked.remove();
    this.parked = frame;
    return true;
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
