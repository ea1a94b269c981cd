// What the page says without a key behind it, told to every screen reader once.
//
// The page's messages stand in live regions (an alert, a status line, a region marked
// aria-live): a reader that reads live regions speaks them as they change. Debian 12's reader
// reads this web view by its focus alone: it speaks neither live regions nor the focus on a
// heading. For such a reader the window keeps an announcer of its own (the window's message
// "announce"), which it uses only while no reader on the desktop reads live regions itself.
//
// So this module, started once for the whole page, tells the window:
// - the words of every live region as they change (the region's whole text, once per change);
// - where the focus arrives when it lands where such a reader says nothing: a screen's title or
//   a statement's heading (the heading's words), or a form opened in place of the button that
//   asked for it (its heading's words); and the screen a tab brought when the tab, chosen where
//   it stands, keeps the focus (the tab's words).
// Words that stand in no live region of the page (an import's results) are put, by `announce`,
// into a live region of this module's own, out of sight: a reader of live regions speaks them
// from there, and the window is told them at the same time.
import { invoke } from '../bridge';

const LIVE = '[role="alert"], [role="status"], [aria-live]:not([aria-live="off"])';
const HEADING = 'h1, h2, h3, h4, h5, h6, [role="heading"]';
// Changes that come together (one render of the page) are told together, a moment after.
const SETTLE_MS = 60;
// Nothing is told while keys come faster than this apart, but once they pause. Each key sets off
// a burst of accessibility events (the field's text, its caret, the page it changes), and Debian
// 12's reader, once more than 50 of its events wait, drops every showing or renaming that is not
// the focused object's, the window's announcement among them: told after the burst, the
// announcement waits behind it instead, with next to nothing after it. A reader of live regions
// likewise speaks a polite region's change once the typing pauses.
const KEYS_QUIET_MS = 500;

let own: HTMLElement | null = null;

function words(e: Element): string {
  return (e.textContent ?? '').replace(/\s+/g, ' ').trim();
}

// What waits to be told to the window, in order, and when it may be told.
const waiting: string[] = [];
let lastKey = -Infinity;
let timer: ReturnType<typeof setTimeout> | undefined;
// Gathers the words of what changed (below) just before they are told.
let gather: () => void = () => {};

function tellSoon(): void {
  if (timer !== undefined) return;
  timer = setTimeout(tellNow, SETTLE_MS);
}

function tellNow(): void {
  timer = undefined;
  const keysQuietIn = lastKey + KEYS_QUIET_MS - performance.now();
  if (keysQuietIn > 0) {
    timer = setTimeout(tellNow, keysQuietIn);
    return;
  }
  gather();
  const text = waiting.splice(0).join(' ');
  if (text !== '') invoke('announce', { text }).catch(() => {});
}

function tellWindow(text: string): void {
  if (text === '') return;
  waiting.push(text);
  tellSoon();
}

/** Tells the window `text`, what the focus the page has just given says, for a reader that says
 *  nothing of that focus (a reader that reads live regions speaks the focus itself). */
export function tellArrival(text: string): void {
  tellWindow(text);
}

/** The words of `e` as a reader says them. */
export function wordsOf(e: Element): string {
  return words(e);
}

/** Says `text`, which the page shows in no live region of its own, to every screen reader. */
export function announce(text: string): void {
  if (!own) return;
  const region = own;
  // Emptied first, so that the same words said twice are a change each time. The window is told
  // here rather than by the watcher below, which leaves this region alone: words said twice
  // would be no change to it.
  region.textContent = '';
  setTimeout(() => {
    region.textContent = text;
  }, SETTLE_MS);
  tellWindow(text);
}

/** Watches the page's live regions and the focus for the rest of the page's life. */
export function startAnnouncer(doc: Document = document): void {
  if (own) return;
  own = doc.createElement('div');
  own.className = 'sr';
  own.setAttribute('aria-live', 'polite');
  doc.body.append(own);

  // What each region said last, so that a render that leaves its words as they were says nothing.
  const said = new WeakMap<Element, string>();
  const changed = new Set<Element>();
  gather = () => {
    const regions = [...changed].filter((r) => r.isConnected);
    changed.clear();
    // In the page's order, a region inside another told as part of it.
    regions.sort((a, b) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1));
    const told: string[] = [];
    for (const r of regions) {
      if (regions.some((o) => o !== r && o.contains(r))) continue;
      const text = words(r);
      if (text === (said.get(r) ?? '')) continue;
      said.set(r, text);
      if (text !== '') told.push(text);
    }
    if (told.length > 0) waiting.push(told.join(' '));
  };
  const note = (r: Element) => {
    if (r === own) return;
    changed.add(r);
    tellSoon();
  };
  // What had the focus as the last key was pressed, or nothing after a click: a tab chosen from
  // another tab by an arrow key takes the focus as it is chosen, and the reader names it already.
  let keyFrom: Element | null = null;
  doc.addEventListener(
    'keydown',
    () => {
      lastKey = performance.now();
      keyFrom = doc.activeElement;
    },
    true,
  );
  doc.addEventListener(
    'pointerdown',
    () => {
      keyFrom = null;
    },
    true,
  );
  const noteAround = (n: Node | null) => {
    const e = n instanceof Element ? n : n?.parentElement;
    const r = e?.closest(LIVE);
    if (r) note(r);
  };
  new MutationObserver((records) => {
    for (const m of records) {
      noteAround(m.target);
      for (const n of m.addedNodes) {
        if (!(n instanceof Element)) continue;
        if (n.matches(LIVE)) note(n);
        n.querySelectorAll(LIVE).forEach(note);
      }
      // A tab chosen where it stands (Enter, a click): the focus stays on it, and such a reader
      // says nothing of the screen it brought.
      if (
        m.type === 'attributes' &&
        m.target instanceof Element &&
        m.target.matches('[role="tab"][aria-selected="true"]') &&
        m.target === doc.activeElement &&
        (keyFrom === null || keyFrom === m.target)
      )
        tellWindow(words(m.target));
    }
  }).observe(doc.body, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
    attributeFilter: ['aria-selected'],
  });
  // What a region already says as the page starts (a notice the page started with).
  doc.querySelectorAll(LIVE).forEach(note);

  // What had the focus before: a form opened in its place has just taken it away (the button that
  // asked for the form is gone, and a web view says nothing as a focused element goes).
  let had: Element | null = null;
  doc.addEventListener('focusin', (e) => {
    const target = e.target;
    if (!(target instanceof Element)) return;
    const from = had;
    had = target;
    if (target.matches(HEADING)) {
      tellWindow(words(target));
      return;
    }
    // A form that opened in place of what had the focus: what it asks is its heading.
    const form = target.closest('form');
    if (!form || !from || from.isConnected) return;
    const heading = form.querySelector(HEADING);
    if (heading) tellWindow(words(heading));
  });
}
