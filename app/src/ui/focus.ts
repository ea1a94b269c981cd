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
 * after the component's next render the element it finds takes the focus and is brought into
 * view (`focusInView`). Call it together with the state change that the focus should follow, so
 * that the render it waits for is the one that draws the change. What comes with a reload may take a few renders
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
    if (el) focusInView(el);
  });
  return useCallback((find: Find, options: { keepLooking?: boolean } = {}) => {
    const keepLooking = options.keepLooking ?? false;
    pending.current = { find, keepLooking, until: Date.now() + (keepLooking ? WAIT_MS : NEXT_RENDER_MS) };
  }, []);
}

/** How long a focused element is kept in view while what its action set off is still drawn. */
const SETTLE_MS = 5_000;

/** Whether `el` is out of sight: outside the window (or under the top bar that stays there), or
 *  outside a box that scrolls around it. */
function outOfSight(el: HTMLElement): boolean {
  const box = el.getBoundingClientRect();
  const top = parseFloat(getComputedStyle(document.documentElement).scrollPaddingTop) || 0;
  if (box.top < top || box.bottom > window.innerHeight || box.left < 0 || box.right > window.innerWidth) return true;
  for (let a = el.parentElement; a && a !== document.body; a = a.parentElement) {
    const style = getComputedStyle(a);
    if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
    const frame = a.getBoundingClientRect();
    if (box.top < frame.top || box.bottom > frame.bottom || box.left < frame.left || box.right > frame.right) return true;
  }
  return false;
}

function scrollToSee(el: HTMLElement): void {
  if (!outOfSight(el)) return;
  // Something taller than the window shows its start.
  const tall = el.getBoundingClientRect().height > window.innerHeight / 2;
  el.scrollIntoView({ block: tall ? 'start' : 'center', inline: 'nearest' });
}

/**
 * Gives `el` the focus and brings it into view, and keeps it in view while the change that moved
 * the focus is still being drawn: a reload that arrives after the focus has moved can grow what
 * lies above it and push it out of the window. That watch ends when the focus moves on, when the
 * user scrolls, types or clicks, or after a few seconds.
 */
export function focusInView(el: HTMLElement): void {
  el.focus({ preventScroll: true });
  if (document.activeElement !== el) return;
  scrollToSee(el);
  const until = performance.now() + SETTLE_MS;
  // Where it lies in the window: it changes when the layout does, or the page is scrolled for it
  // (as when the page grows shorter).
  const place = () => el.getBoundingClientRect().top;
  let last = place();
  let frame = 0;
  const events = ['wheel', 'keydown', 'pointerdown', 'touchstart'] as const;
  const stop = () => {
    cancelAnimationFrame(frame);
    for (const name of events) window.removeEventListener(name, stop, true);
  };
  for (const name of events) window.addEventListener(name, stop, { capture: true, passive: true });
  const look = () => {
    if (document.activeElement !== el || !el.isConnected || performance.now() > until) return stop();
    const now = place();
    if (Math.abs(now - last) > 0.5) {
      last = now;
      scrollToSee(el);
    }
    frame = requestAnimationFrame(look);
  };
  frame = requestAnimationFrame(look);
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

/** The attribute of the root element that says how the user last moved: "keys" or "pointer". */
export const INPUT_KIND = 'input';

/**
 * Follows whether the user last used the keyboard or a pointer, on the root element's `data-input`,
 * for the style sheet: a table row that has the focus is ringed while the keyboard is in use. The
 * web view's own notion of a focus from the keyboard is lost when the window loses and regains
 * the focus (another window in front, a resize): the row would keep the focus unseen, and the
 * arrow keys move it on unseen.
 */
export function followInputKind(root: HTMLElement = document.documentElement): void {
  const set = (kind: 'keys' | 'pointer') => () => {
    if (root.dataset[INPUT_KIND] !== kind) root.dataset[INPUT_KIND] = kind;
  };
  window.addEventListener('keydown', set('keys'), true);
  window.addEventListener('pointerdown', set('pointer'), true);
}
