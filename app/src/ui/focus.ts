// Where the keyboard focus goes when an action takes away what had it: an editor that closes, a
// button that gives way to what it made, a screen that replaces another. Left alone, the focus
// would fall to the page itself and a keyboard user would start again from the top; instead it
// goes to what the action led to (the saved item, the message, the next step), or back to the
// button that opened what was closed.
import { useCallback, useLayoutEffect, useRef, type KeyboardEvent } from 'react';

type Find = () => HTMLElement | null | undefined;

/** How long a wanted focus waits for the render that draws the change, and, when it keeps
 *  looking, for its element to be drawn. */
const NEXT_RENDER_MS = 2_000;
const WAIT_MS = 10_000;

/** The id of the current screen's title in the main shell's top bar, which can take the focus. */
export const SCREEN_TITLE_ID = 'screen-title';

/**
 * Moves the focus once the change an action makes is drawn: `focusAfter(find)` keeps `find`, and
 * after the component's next render the element it finds takes the focus (and scrolls into
 * view). Call it together with the state change that the focus should follow, so that the render
 * it waits for is the one that draws the change. What comes with a reload may take a few renders
 * to arrive: with `keepLooking`, `find` is asked after each render until it finds its element,
 * for a few seconds at most, so that it never takes the focus from what the user has moved on to.
 */
export function useFocusAfter(): (find: Find, options?: { keepLooking?: boolean }) => void {
  const pending = useRef<{ find: Find; keepLooking: boolean; until: number } | null>(null);
  useLayoutEffect(() => {
    const wanted = pending.current;
    if (!wanted) return;
    if (Date.now() > wanted.until) {
      // A change that drew nothing, long ago: the user has moved on.
      pending.current = null;
      return;
    }
    const el = wanted.find();
    if (el || !wanted.keepLooking) pending.current = null;
    el?.focus();
  });
  return useCallback((find: Find, options: { keepLooking?: boolean } = {}) => {
    const keepLooking = options.keepLooking ?? false;
    pending.current = { find, keepLooking, until: Date.now() + (keepLooking ? WAIT_MS : NEXT_RENDER_MS) };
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
