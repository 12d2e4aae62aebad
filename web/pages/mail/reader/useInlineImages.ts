// Embedded `cid:` pictures: each distinct id is fetched once, all at once;
// those that arrive become object addresses written into the HTML (after it is
// cleaned, since the cleaner refuses object addresses). The addresses are
// released when the letter changes or the reader closes, and at once for
// answers that come after that.
import { useEffect, useState } from "react";
import { apiFetch } from "../../../core/api/client.ts";
import { contentIds, replaceContentId } from "./letterBody.ts";

export interface InlineImage {
  id: string;
  address: string;
}

export function withInlineImages(html: string, images: InlineImage[]): string {
  let resolved = html;
  for (const image of images) resolved = replaceContentId(resolved, image.id, image.address);
  return resolved;
}

async function resolveInlineImages(letterId: string, html: string, keep: (address: string) => boolean): Promise<InlineImage[] | null> {
  const ids = contentIds(html);
  if (ids.length === 0) return null;
  const arrived = await Promise.all(
    ids.map(async (id) => {
      try {
        const answer = await apiFetch(`/api/emails/${encodeURIComponent(letterId)}/inline/${encodeURIComponent(id)}`);
        if (answer.status < 200 || answer.status > 299) return null;
        const address = URL.createObjectURL(await answer.blob());
        return keep(address) ? { id, address } : null;
      } catch {
        return null;
      }
    }),
  );
  return arrived.filter((image): image is InlineImage => image !== null);
}

/** The letter's embedded pictures as object addresses, or null until (and unless) there are any. */
export function useInlineImages(letterId: string, html: string): InlineImage[] | null {
  // The letter's HTML is compared as it is, never joined into a key: a large letter's copy would
  // be compared character by character on every drawing.
  const [resolved, setResolved] = useState<{ letterId: string; html: string; images: InlineImage[] | null }>({ letterId: "", html: "", images: null });
  useEffect(() => {
    let live = true;
    const addresses: string[] = [];
    const keep = (address: string) => {
      if (!live) {
        URL.revokeObjectURL(address);
        return false;
      }
      addresses.push(address);
      return true;
    };
    resolveInlineImages(letterId, html, keep).then(
      (result) => {
        if (live) setResolved({ letterId, html, images: result });
      },
      () => {},
    );
    return () => {
      live = false;
      for (const address of addresses) URL.revokeObjectURL(address);
    };
  }, [letterId, html]);
  return resolved.letterId === letterId && resolved.html === html ? resolved.images : null;
}
