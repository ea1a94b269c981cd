// Where the keyboard focus goes when an action takes away what had it: an editor that closes, a
// button that gives way to what it made, a screen that replaces another. Left alone, the focus
// would fall to the page itself and a keyboard user would start again from the top; instead it
// goes to what the action led to (the saved item, the message, the next step), or back to the
// button that opened what was closed.
import { useCallback, useLayoutEffect, useRef, type KeyboardEvent } from 'react';

type Find = () => HTMLElement | null | undefined;

/** How long a wanted focus waits for its element to be drawn. */
const WAIT_MS = 10_000;

/** The id of the current screen's title in the main shell's top bar, which can take the focus. */
export const SCREEN_TITLE_ID = 'screen-title';

/**
 * Moves the focus once the change an action makes is drawn: `focusAfter(find)` keeps `find`, and
 * after each of the component's next renders asks it for the element, until one takes the focus
 * (and scrolls into view). What comes from a reload may take a few renders to arrive; a `find`
 * that has found nothing for a few seconds is dropped, so it never takes the focus from what the
 * user has moved on to.
 */
export function useFocusAfter(): (find: Find) => void {
  const pending = useRef<{ find: Find; until: number } | null>(null);
  useLayoutEffect(() => {
    const wanted = pending.current;
    if (!wanted) return;
    const el = wanted.find();
    if (el) {
      pending.current = null;
      el.focus();
    } else if (Date.now() > wanted.until) {
      pending.current = null;
    }
  });
  return useCallback((find: Find) => {
    pending.current = { find, until: Date.now() + WAIT_MS };
  }, []);
}

/** `find`, but only when the element that had the focus has gone and the page itself has it. */
export function ifLost(find: Find): Find {
  return () => (document.activeElement === null || document.activeElement === document.body ? find() : null);
}

/** What has the focus now, to give it back later (`returnTo`). */
export function focusedNow(): HTMLElement | null {
  return document.activeElement instanceof HTMLElement && document.activeElement !== document.body
    ? document.activeElement
    : null;
}

/**
 * The element to give the focus back to: `opener` itself while it is on the page, else the
 * button that took its place (the same words), as when a screen draws its buttons afresh.
 */
export function returnTo(opener: HTMLElement | null): HTMLElement | null {
  if (!opener) return null;
  if (opener.isConnected) return opener;
  const words = opener.textContent?.trim();
  return [...document.querySelectorAll<HTMLElement>('button')].find((b) => b.textContent?.trim() === words) ?? null;
}

/** A key handler for an editor or form: Escape does what its Cancel or Close button does. */
export function escapeCloses(close: () => void) {
  return (e: KeyboardEvent) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    close();
  };
}

/** The status line (the outcome of the last action) inside `box`. */
export function statusIn(box: HTMLElement | null): HTMLElement | null {
  return box?.querySelector<HTMLElement>('[role=status]') ?? null;
}
