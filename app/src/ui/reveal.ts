// Bringing a part of a long screen into view for the user, as when a button opens something far
// below it: the part comes to the top of the window (the page's scroll padding keeps it clear of
// the top bar that stays there), and the keyboard focus moves there so typing and screen readers
// follow.

/** Scrolls `el` to the top of the view below the top bar and focuses `focus` (the element itself by default). */
export function reveal(el: HTMLElement, focus: HTMLElement | null = el): void {
  el.scrollIntoView({ block: 'start' });
  focus?.focus({ preventScroll: true });
}
