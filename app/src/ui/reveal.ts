// Bringing a part of a long screen into view for the user, as when a button opens something far
// below it: the part comes to the top of the window, clear of the sticky top bar, and the
// keyboard focus moves there so typing and screen readers follow.

/** Scrolls `el` to the top of the view below the top bar and focuses `focus` (the element itself by default). */
export function reveal(el: HTMLElement, focus: HTMLElement | null = el): void {
  const bar = document.querySelector<HTMLElement>('.tb');
  el.style.scrollMarginTop = `${(bar?.offsetHeight ?? 0) + 12}px`;
  el.scrollIntoView({ block: 'start' });
  focus?.focus({ preventScroll: true });
}
