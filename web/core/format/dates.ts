// Dates formatted with a kept formatter, apart from the other formats so that the
// first script can use it alone.

const dateFormats = new Map<string, Intl.DateTimeFormat>();

/**
 * `date.toLocale…String(locale, options)` builds a formatter on every call (most of a
 * millisecond each, which a list of a hundred rows pays on every render); this keeps
 * one formatter per locale and shape.
 */
export function formatDateWith(date: Date, locale: string, options: Intl.DateTimeFormatOptions): string {
  const key = `${locale}|${JSON.stringify(options)}`;
  let format = dateFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, options);
    dateFormats.set(key, format);
  }
  return format.format(date);
}
