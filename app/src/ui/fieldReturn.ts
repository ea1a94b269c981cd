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
// when the focus comes first. Given the focus, the web view reports the field's new caret as it
// next lays the page out, and its focus then too, or sooner, on a timer of its own, unless the
// field's box already waits for that layout: the two race. `giveFocusCaretFirst` leaves the box
// waiting as the field takes the focus, and the two come in one order, the caret first. What the
// user must hear of where they now are, the caller tells the window.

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

/** Gives `field` the focus the page moves there itself, its style and layout worked out at once. */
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

/** Gives `field` the focus where the page tells the window itself where the user now is, without a
 *  word from Debian 12's reader: the web view reports the caret put in the field before the
 *  field's focus, every time (above). The field's box is left waiting to be laid out as it takes
 *  the focus: a least width it has anyway is set and its style worked out, and taken off again at
 *  the next frame. Nothing is drawn differently. */
export function giveFocusCaretFirst(field: HTMLElement): void {
  const hadStyle = field.hasAttribute('style');
  const least = field.style.getPropertyValue('min-width');
  const priority = field.style.getPropertyPriority('min-width');
  field.style.setProperty('min-width', '1px', 'important');
  // The style, not the layout: the box now waits for the next layout.
  void getComputedStyle(field).color;
  field.focus({ preventScroll: true });
  requestAnimationFrame(() => {
    if (least === '') field.style.removeProperty('min-width');
    else field.style.setProperty('min-width', least, priority);
    if (!hadStyle && field.getAttribute('style') === '') field.removeAttribute('style');
  });
}
