/**
 * A ref that moves the focus to its element once it is drawn. The `autofocus`
 * attribute is not enough inside a page that draws itself: the browser honours
 * it only for the first element it meets while the document loads.
 */
export function focusWhenShown(element: HTMLElement | null): void {
  element?.focus();
}
