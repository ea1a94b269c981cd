// Where the keyboard focus goes when an action takes away what had it: an editor that closes, a
// button that gives way to what it made, a screen that replaces another. Left alone, the focus
// would fall to the page itself and a keyboard user would start again from the top; instead it
// goes to what the action led to (the saved item, the message, the next step), or back to the
// button that opened what was closed.
import { useCallback, useLayoutEffect, useRef, type KeyboardEvent, type RefObject } from 'react';
import { longDayLabel } from '../formats/dates';
import { tellArrival } from './announce';
import { fieldAsReached, focusAnew, isTextField, nameOf } from './fieldReturn';
import { keyOf } from './keys';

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

/** Input types the web view splits into parts (day, month, year...), each a stop of its own. */
const PARTED_TYPES = new Set(['date', 'time', 'datetime-local', 'month', 'week']);

/**
 * Tells screen readers where the user is as the window has the keyboard back (from another
 * window, from a desktop dialog the page opened such as the file picker, or shown again). The web
 * view keeps the focused control focused all along, but as the window comes back a screen reader
 * hears only the window and the web view's own box take the focus, and would leave the user there.
 *
 * - A control other than a text field is given its focus anew, and is told by its name and role
 *   as when reached by Tab.
 * - A text field is told to the window as Tab would have it named: Debian 12's reader cannot be
 *   made to name it by its focus. As the window comes back the web view first puts the field's
 *   caret back, which that reader takes for a move of the user's own within the field (any key
 *   but Tab was pressed last): it follows the caret there without a word, and ignores the next
 *   focus arriving on the field. A focus the page gives anew does not help: the web view reports
 *   a focus a script gives a text field most often as its caret first, then its focus, the two
 *   together, whatever was done to the field between (its box made anew before or after), so
 *   that the field was named now and then only. The reader's own focus is on the field all the
 *   same, so the letters typed next reach it and are echoed; the field, its text and its caret
 *   are left as they are.
 *   A date field is such a text field (ui/DateField.tsx), told by its name and the date it holds.
 * - A field in parts (a month) keeps the part the user was in: given anew, its focus would go to
 *   its first part. The web view says nothing of that part as the window comes back, and which
 *   part it is the page cannot see (the parts are the web view's own); the field is told by its
 *   name and what it holds.
 */
export function focusAgain(): void {
  const el = focusedNow();
  if (!el) return;
  if (isTextField(el)) tellArrival(fieldAsReached(el));
  else if (el instanceof HTMLInputElement && PARTED_TYPES.has(el.type)) tellArrival(partedAsTold(el));
  else focusAnew(el);
}

/** A field in parts as told when the window comes back: its name, and its date in words. */
function partedAsTold(field: HTMLInputElement): string {
  const held = field.type === 'date' ? longDayLabel(field.value) : field.value;
  return [nameOf(field), field.type === 'date' ? 'date' : '', held].filter((w) => w !== '').join(' ') + '.';
}

let backWaiters: (() => void)[] = [];

/** The window says it has the keyboard back: what waits on `windowBack` or `atWindowBack` goes on,
 *  before the focused control is told (`focusAgain`). */
export function windowIsBack(): void {
  const waiting = backWaiters;
  backWaiters = [];
  waiting.forEach((go) => go());
}

/** Runs `go` the next time the window says it has the keyboard back (a return from another window
 *  or from out of sight, never the window's first activation), at once and before the control
 *  that has the focus then is told: a field `go` focuses is told as after any return. */
export function atWindowBack(go: () => void): void {
  backWaiters.push(go);
}

/**
 * Calls `go` as the page has the window's focus again after the window was out of sight, or where
 * it never was, as the window says it is back. The page is shown as Hide now hides the window, and
 * may get the window's focus then, a moment later on a busy machine: that focus is no return. The
 * focus that follows the window's return comes as the web view takes the keyboard, before the
 * window says it is back: a field given the focus then is reported as the caret first, which
 * Debian 12's reader follows without a word, far more often than one given when the window says so.
 */
export function backFromOutOfSight(go: () => void): void {
  let gone = document.visibilityState === 'hidden';
  const onVisibility = () => {
    if (document.visibilityState === 'hidden') gone = true;
  };
  const onFocus = () => {
    if (!gone) return;
    stop();
    go();
  };
  const stop = () => {
    document.removeEventListener('visibilitychange', onVisibility);
    window.removeEventListener('focus', onFocus);
  };
  document.addEventListener('visibilitychange', onVisibility);
  window.addEventListener('focus', onFocus);
  atWindowBack(() => {
    stop();
    go();
  });
}

/** How long after the window is back a screen reader is left to deal with what came with it. */
const BACK_SETTLE_MS = 1000;

/**
 * Resolves once the window has had the keyboard back a moment (the window says so: `windowIsBack`),
 * or after `mostMs` where it never says so. A desktop dialog closing sends a screen reader a burst
 * of events of its own going, and the page drawn anew after an import another: Debian 12's
 * reader, past 100 events waiting, drops every showing or renaming that is not of the focused
 * object, and past 50 drops them again as the focus moves; what is said meanwhile (an import's
 * result) is lost with them.
 */
export function windowBack(mostMs = 4000): Promise<void> {
  return new Promise((go) => {
    const most = setTimeout(go, mostMs);
    backWaiters.push(() => {
      clearTimeout(most);
      setTimeout(go, BACK_SETTLE_MS);
    });
  });
}

/** A field whose Escape is its own: a date's calendar closes with it (where the web view shows a
 *  date as spin buttons, Escape there means nothing), and it never closes what holds the field. */
const escapeIsTheFields = (target: EventTarget | null) =>
  target instanceof HTMLInputElement && ['date', 'month', 'week', 'time', 'datetime-local'].includes(target.type);

/** A key handler for an editor or form: Escape does what its Cancel or Close button does. */
export function escapeCloses(close: () => void) {
  return (e: KeyboardEvent) => {
    if (keyOf(e) !== 'Escape' || escapeIsTheFields(e.target)) return;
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

/** Whether `e` and `other` are radio buttons of one group (one Tab stop). */
function sameGroup(e: Element, other: Element): boolean {
  return (
    e instanceof HTMLInputElement &&
    other instanceof HTMLInputElement &&
    e.type === 'radio' &&
    other.type === 'radio' &&
    e.name !== '' &&
    e.name === other.name &&
    e.form === other.form
  );
}

/** The controls inside `box` that Tab stops at, in the order the keyboard reaches them. (Of a
 *  group of radio buttons only the checked one is a stop, as the browser walks it.) */
export function tabStops(box: HTMLElement): HTMLElement[] {
  const candidates = box.querySelectorAll<HTMLElement>(
    'a[href], button, input, select, textarea, summary, [tabindex], [contenteditable="true"]',
  );
  return [...candidates].filter(
    (e) =>
      e.tabIndex >= 0 &&
      !e.matches(':disabled') &&
      !(e instanceof HTMLInputElement && e.type === 'hidden') &&
      !(e instanceof HTMLInputElement && e.type === 'radio' && !e.checked && radioGroupHasChecked(e)) &&
      !e.closest('[inert]') &&
      e.getClientRects().length > 0 &&
      getComputedStyle(e).visibility === 'visible',
  );
}

function radioGroupHasChecked(radio: HTMLInputElement): boolean {
  if (radio.name === '') return false;
  const scope = radio.form ?? radio.ownerDocument;
  return [...scope.querySelectorAll<HTMLInputElement>('input[type=radio]')].some((r) => r.checked && sameGroup(r, radio));
}

/** The boxes the Tab walk is kept in, innermost last: an open modal dialog's, else the page. */
const walkBoxes: HTMLElement[] = [];

/**
 * Where Tab (or Shift+Tab, `back`) from `at` goes round inside `box`, or null where the browser's
 * own next stop lies inside it. The walk goes round at the box's ends: from its last stop (or
 * anything after it) to the first, from its first (or anything before it) to the last; from
 * outside the box, or from nothing (the page itself), it starts again inside. With no stop at all
 * the focus stays where it is ('stay').
 */
export function roundTarget(box: HTMLElement, at: Element | null, back: boolean): HTMLElement | 'stay' | null {
  const stops = tabStops(box);
  const nowhere = !at || at === document.body || at === document.documentElement;
  if (stops.length === 0) return 'stay';
  const first = stops[0];
  const last = stops[stops.length - 1];
  if (nowhere || !box.contains(at)) return back ? last : first;
  const after = Node.DOCUMENT_POSITION_FOLLOWING;
  const before = Node.DOCUMENT_POSITION_PRECEDING;
  const further = stops.some((s) => s !== at && !sameGroup(s, at) && at.compareDocumentPosition(s) & (back ? before : after));
  if (further) return null;
  return back ? last : first;
}

/**
 * Focuses `el` as a Tab press does, ring included: once the pointer was used, the web view shows
 * no ring for a focus the page moves, whatever key moved it, unless asked to.
 */
function focusAsTab(el: HTMLElement): void {
  el.focus({ focusVisible: true } as FocusOptions);
}

/**
 * Keeps the Tab walk inside the window, as a desktop program's: Tab from the page's last stop goes
 * to its first and Shift+Tab from the first to the last, inside an open modal dialog as on the
 * whole page. Left to itself, the web view would hand the focus to the window around the page for
 * a stop, where nothing shows it. Should the browser's own move still leave the focus on nothing
 * (a stop these rules did not foresee), it is taken to the walk's end at once.
 */
export function keepTabInWindow(): void {
  document.addEventListener(
    'keydown',
    (e) => {
      if (keyOf(e) !== 'Tab' || e.defaultPrevented || e.altKey || e.ctrlKey || e.metaKey) return;
      const box = walkBoxes[walkBoxes.length - 1] ?? document.body;
      const to = roundTarget(box, document.activeElement, e.shiftKey);
      if (to !== null) {
        e.preventDefault();
        if (to !== 'stay') focusAsTab(to);
        return;
      }
      const back = e.shiftKey;
      // Where the browser's own move lands, if on anything of the page. Should the focus have
      // moved on from there before the look below (the page or the user moved it), it is left
      // where it now is: only a move of the Tab's own that lost the focus is mended.
      let landed: EventTarget | null = null;
      const seen = (f: FocusEvent) => (landed = f.target);
      document.addEventListener('focusin', seen, true);
      setTimeout(() => {
        document.removeEventListener('focusin', seen, true);
        const now = document.activeElement;
        if (landed !== null && now !== landed) return;
        const lost = !now || now === document.body || !box.contains(now);
        if (!lost || !document.hasFocus()) return;
        const end = roundTarget(box, null, back);
        if (end instanceof HTMLElement) focusAsTab(end);
      }, 0);
    },
    true,
  );
}

/** The attribute of the root element set while a modal dialog is open: the page under it holds
 *  still (the style sheet stops its scrolling). */
export const MODAL_OPEN = 'modal';

export interface ModalOptions {
  /** What takes the focus when the dialog becomes modal with the focus outside it. */
  focusFirst: () => HTMLElement | null;
  /** What Escape does, wherever the focus is. */
  onEscape: () => void;
}

/**
 * While `active`, what `ref` holds is a modal dialog: everything else of the page is `inert` (out
 * of reach of the keyboard, the pointer and screen readers), the Tab walk goes round inside it
 * (`keepTabInWindow`), and the page under it does not scroll. The focus goes into it when it
 * becomes modal, unless it is there already, and stays there: a press of the pointer on the page
 * beside it leaves the focus where it was, as beside a desktop program's modal dialog, and Escape
 * closes it wherever the focus is. Elements added to the page meanwhile are made inert as they
 * come; only what this made inert is given back when it ends.
 */
export function useModal(ref: RefObject<HTMLElement | null>, active: boolean, options: ModalOptions): void {
  const latest = useRef(options);
  latest.current = options;
  useLayoutEffect(() => {
    const box = ref.current;
    if (!active || !box) return;
    const made = new Set<Element>();
    const makeInert = (e: Element) => {
      if (e.hasAttribute('inert') || e.contains(box)) return;
      e.setAttribute('inert', '');
      made.add(e);
    };
    const watch = new MutationObserver((changes) => {
      for (const c of changes) c.addedNodes.forEach((n) => n instanceof Element && makeInert(n));
    });
    // The siblings of the box and of each of its ancestors up to the page's body.
    for (let at: HTMLElement = box; at.parentElement && at !== document.body; at = at.parentElement) {
      for (const sibling of at.parentElement.children) if (sibling !== at) makeInert(sibling);
      watch.observe(at.parentElement, { childList: true });
    }
    const root = document.documentElement;
    root.dataset[MODAL_OPEN] = '';
    walkBoxes.push(box);
    if (!box.contains(document.activeElement)) latest.current.focusFirst()?.focus();

    // A press outside the box would take the focus to the page itself (what it lands on is inert).
    const onPress = (e: MouseEvent) => {
      if (e.target instanceof Node && box.contains(e.target)) return;
      e.preventDefault();
    };
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (keyOf(e) !== 'Escape' || e.defaultPrevented) return;
      e.preventDefault();
      e.stopPropagation();
      latest.current.onEscape();
    };
    document.addEventListener('mousedown', onPress, true);
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onPress, true);
      document.removeEventListener('keydown', onKey, true);
      walkBoxes.splice(walkBoxes.lastIndexOf(box), 1);
      delete root.dataset[MODAL_OPEN];
      watch.disconnect();
      for (const e of made) e.removeAttribute('inert');
    };
  }, [ref, active]);
}

/**
 * Scrolls the boxes around `el` (and the window) just far enough that its focus ring, drawn
 * outside it, is seen whole: a browser brings a focused control into view only up to its own edge,
 * and a box that scrolls would cut the ring there. A control larger than a box is left as the
 * browser placed it.
 */
function showRing(el: HTMLElement): void {
  const style = getComputedStyle(el);
  if (style.outlineStyle === 'none') return;
  const grow = parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth);
  if (!(grow > 0)) return;
  const move = (lo: number, hi: number, from: number, to: number) => {
    if (hi - lo > to - from) return 0;
    if (lo < from) return lo - from;
    if (hi > to) return hi - to;
    return 0;
  };
  for (let a = el.parentElement; a; a = a.parentElement) {
    const root = a === document.documentElement;
    if (!root) {
      const s = getComputedStyle(a);
      if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
    }
    const r = el.getBoundingClientRect();
    const f = root ? { left: 0, top: 0 } : a.getBoundingClientRect();
    const left = f.left + (root ? 0 : a.clientLeft);
    const top = f.top + (root ? 0 : a.clientTop);
    const width = root ? window.innerWidth : a.clientWidth;
    const height = root ? window.innerHeight : a.clientHeight;
    const dx = move(r.left - grow, r.right + grow, left, left + width);
    const dy = move(r.top - grow, r.bottom + grow, top, top + height);
    if (dx === 0 && dy === 0) continue;
    if (root) window.scrollBy(dx, dy);
    else a.scrollBy(dx, dy);
  }
}

/** Keeps the ring of every control focused from the keyboard whole in view (`showRing`), once the
 *  browser has brought the control itself into view. A control the pointer focused stays where it
 *  is: the browser rings a text field however it got the focus, but the pointer was on it. */
export function keepRingsInView(root: HTMLElement = document.documentElement): void {
  document.addEventListener('focusin', (e) => {
    const el = e.target;
    if (!(el instanceof HTMLElement)) return;
    if (root.dataset[INPUT_KIND] === 'pointer') return;
    requestAnimationFrame(() => {
      if (document.activeElement === el && el.matches(':focus-visible')) showRing(el);
    });
  });
}
