// Recipient lists: lower-cased addresses in the order added, without duplicates.

const MAIL_ADDRESS = /^[^\s@,;]+@[^\s@,;]+\.[^\s@,;]+$/;

export function isMailAddress(text: string): boolean {
  return MAIL_ADDRESS.test(text);
}

/** Appends the trimmed, lower-cased text unless it is empty or already listed. */
export function addRecipient(list: readonly string[], text: string): string[] {
  const address = text.trim().toLowerCase();
  if (address === "" || list.includes(address)) return [...list];
  return [...list, address];
}

/**
 * The addresses of a pasted list: parts separated by commas, semicolons or
 * line breaks, each a bare address or a name with the address in angle
 * brackets. Parts without an address are left out.
 */
export function parseAddressList(text: string): string[] {
  let list: string[] = [];
  for (const part of text.split(/[,;\n\r]+/)) {
    const bracketed = /<([^<>]+)>/.exec(part);
    const candidate = (bracketed ? bracketed[1] : part).trim().replace(/^mailto:/i, "");
    if (isMailAddress(candidate)) list = addRecipient(list, candidate);
  }
  return list;
}

/** Whether a pasted text is a list to split rather than one piece of typing. */
export function looksLikeAddressList(text: string): boolean {
  return /[,;\n<]/.test(text) && parseAddressList(text).length > 0;
}
