// Identifiers the page makes itself (a new task's `client_id`). Built from
// crypto.getRandomValues, which every page has: crypto.randomUUID exists only
// in secure contexts, and a phone opening the interface from a computer on the
// home network over plain HTTP is not one.

/** A random version 4 UUID in lower-case hexadecimal digits. */
export function newUuid(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
