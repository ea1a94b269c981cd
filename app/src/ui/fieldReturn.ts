// Lets Debian 12's screen reader follow the keyboard back into a text field.
//
// That reader runs this web view through a script that keeps the object where the caret last
// moved, and ignores the focus arriving on that very object: a field typed into, left with Tab
// and reached again is then not named, the reader's own focus stays on what was left, and the
// letters typed next go partly to the reader's commands instead of the field. Caret moves made by
// Tab do not count for it, so nothing the page does to the caret can clear that memory.
//
// What does: the web view gives an element a new accessible object when its box is made anew.
// A text field the focus leaves for another element of the page has its box made anew at once
// (taken out of the layout and put back before anything is drawn), so the field the focus comes
// back to is an object the reader has not seen the caret in, and it names it as any other.
//
// Nothing is drawn differently: the box is made again within one task, before the next frame,
// from the same element, its value, selection and scroll kept. The focus is not touched: a field
// that loses the focus because the window does (no other element takes it) is left alone, and has
// the focus again when the window does.
//
// Where the page moves the focus into a field itself, the same reader follows it there without a
// word when the web view reports the caret in the field before the focus, and names the field
// when the focus comes first. Which came first depended on when the next frame was drawn:
// `giveFocus` works the field's style and layout out at once, which reports the two there and
// then, the caret first, for an empty field that the page gives the focus once it has the
// window's (a field holding text came either way on a loaded machine: the page does not move
// the focus into one). What the user must hear of where they now are, the caller tells the
// window.

const TEXT_INPUT_TYPES = new Set(['text', 'password', 'search', 'email', 'tel', 'url', 'number', '']);

/** Whether `e` is a field the caret moves in as the user types. */
export function isTextField(e: EventTarget | null): e is HTMLInputElement | HTMLTextAreaElement {
  if (e instanceof HTMLTextAreaElement) return true;
  return e instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(e.type);
}

/** Makes `field`'s box anew, so that screen readers are given a new object for it. Not while it
 *  has the focus (taking it out of the layout would take the focus away). */
function renewForReaders(field: HTMLInputElement | HTMLTextAreaElement): void {
  if (!field.isConnected || field === field.ownerDocument.activeElement) return;
  const { scrollTop, scrollLeft } = field;
  const hadStyle = field.hasAttribute('style');
  const display = field.style.getPropertyValue('display');
  const priority = field.style.getPropertyPriority('display');
  field.style.setProperty('display', 'none', 'important');
  // The box goes as the style is worked out, here, not at the next frame.
  void field.offsetWidth;
  if (display === '') field.style.removeProperty('display');
  else field.style.setProperty('display', display, priority);
  if (!hadStyle && field.getAttribute('style') === '') field.removeAttribute('style');
  void field.offsetWidth;
  field.scrollTop = scrollTop;
  field.scrollLeft = scrollLeft;
}

/** From now on, a text field the focus leaves for another element of the page is renewed. */
export function startFieldReturn(doc: Document = document): void {
  doc.addEventListener('focusout', (e) => {
    if (!isTextField(e.target)) return;
    // Focus moving to nothing (the window losing it) leaves the field as it is.
    if (!(e.relatedTarget instanceof Element) || !doc.contains(e.relatedTarget)) return;
    renewForReaders(e.target);
  });
}

/** Gives `el`, which has the focus and is no text field, its focus anew, so that screen readers
 *  hear it arrive as if reached by Tab. (A text field given its focus anew is named by the same
 *  reader only now and then: the web view reports a focus a script gives a text field most often
 *  as its caret first, then its focus, and the reader follows the caret without a word and
 *  ignores the focus on the object it has just followed; see `fieldAsReached`.) */
export function focusAnew(el: HTMLElement): void {
  el.blur();
  el.focus({ preventScroll: true });
}

/** The name screen readers give `el`: what labels it, in the order the accessibility tree
 *  takes it. */
export function nameOf(el: HTMLElement): string {
  const words = (s: string | null | undefined) => (s ?? '').replace(/\s+/g, ' ').trim();
  const by = el.getAttribute('aria-labelledby');
  if (by) {
    const named = by
      .split(/\s+/)
      .map((id) => words(el.ownerDocument.getElementById(id)?.textContent))
      .filter((w) => w !== '')
      .join(' ');
    if (named !== '') return named;
  }
  const label = words(el.getAttribute('aria-label'));
  if (label !== '') return label;
  const owned = el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement ? el.labels : null;
  const labels = owned ? [...owned].map((l) => words(l.textContent)).join(' ') : '';
  return labels !== '' ? labels : words(el.title);
}

/** What Debian 12's screen reader says of the text field `field` as Tab reaches it: its name, its
 *  role, and what it holds (never a passphrase's characters). */
export function fieldAsReached(field: HTMLInputElement | HTMLTextAreaElement): string {
  const role = field instanceof HTMLTextAreaElement ? 'text' : field.type === 'password' ? 'password text' : 'entry';
  const held = field.type === 'password' ? '' : field.value.replace(/\s+/g, ' ').trim();
  return [nameOf(field), role, held].filter((w) => w !== '').join(' ') + '.';
}

/** Gives `field` the focus where the page tells it itself: a text field's box is made anew first,
 *  after which the web view has reported its caret there before its focus, which Debian 12's
 *  reader follows without a word (above). */
export function giveFocusUnsaid(field: HTMLElement): void {
  if (isTextField(field)) renewForReaders(field);
  field.focus({ preventScroll: true });
}

/** Gives `field` the focus the page moves there itself, reported to screen readers at once, the
 *  same way every time (above). */
export function giveFocus(field: HTMLElement | null): void {
  if (!field) return;
  field.focus();
  void field.offsetWidth;
}

/** Gives `field` the focus once `ready` settles (the page has what the reader must see first), or
 *  as soon as a key goes down before: the key then reaches the field. Not where another element
 *  took the focus meanwhile. Runs `then` once the field has it; `give` gives it. `ready` may
 *  instead be a function that calls what it is given when the moment comes, there and then. */
export function giveFocusWhen(
  field: HTMLElement,
  ready: Promise<unknown> | ((go: () => void) => void),
  then?: () => void,
  give: (field: HTMLElement) => void = giveFocus,
): void {
  const doc = field.ownerDocument;
  let done = false;
  const go = () => {
    if (done) return;
    done = true;
    doc.removeEventListener('keydown', go, true);
    const other = doc.activeElement;
    if (!field.isConnected || (other && other !== doc.body && other !== field)) return;
    give(field);
    then?.();
  };
  doc.addEventListener('keydown', go, true);
  if (typeof ready === 'function') ready(go);
  else ready.then(go, go);
}
