// The limits on files attached to one letter and the size text of the picker.
import { translate } from "../../../core/i18n/language.ts";

export const MAX_FILES = 10;
/** 20 MB: 20 × 1024 × 1024 bytes in total. */
export const MAX_TOTAL_BYTES = 20 * 1024 * 1024;

export interface FileLimits {
  count: number;
  total: number;
  tooMany: boolean;
  tooBig: boolean;
  /** Either limit is broken: the letter cannot be sent. */
  broken: boolean;
}

export function fileLimits(files: readonly { size: number }[]): FileLimits {
  const total = files.reduce((sum, file) => sum + file.size, 0);
  const tooMany = files.length > MAX_FILES;
  const tooBig = total > MAX_TOTAL_BYTES;
  return { count: files.length, total, tooMany, tooBig, broken: tooMany || tooBig };
}

export function fileSizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} ${translate("Б")}`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} ${translate("КБ")}`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} ${translate("МБ")}`;
}

/** Appends the chosen files, skipping one with the same name and size as a file already listed. */
export function withFiles(list: readonly File[], chosen: readonly File[]): File[] {
  const next = [...list];
  for (const file of chosen) {
    if (!next.some((kept) => kept.name === file.name && kept.size === file.size)) next.push(file);
  }
  return next;
}
