// Moving through a list of items from the keyboard: the list is one Tab stop, and these keys move
// within it, as tab lists and list boxes do. Every key the page handles itself is read through
// `keyOf`.

/** The keys the page handles itself, by the code of the key a desktop keyboard sends them from. */
const BY_CODE: Record<string, string> = {
  Tab: 'Tab',
  Escape: 'Escape',
  Enter: 'Enter',
  NumpadEnter: 'Enter',
  ArrowUp: 'ArrowUp',
  ArrowDown: 'ArrowDown',
  ArrowLeft: 'ArrowLeft',
  ArrowRight: 'ArrowRight',
  Home: 'Home',
  End: 'End',
};

/**
 * The key of a keyboard event, as the page compares it: its `key`, unless the web view has no
 * name for what the desktop sent. The desktop's web view reports Shift+Tab (sent as the keysym
 * ISO_Left_Tab) as "Unidentified", with the code of the Tab key: such a key is named by its code.
 */
export function keyOf(e: { key: string; code: string }): string {
  if (e.key !== 'Unidentified' && e.key !== '') return e.key;
  return BY_CODE[e.code] ?? e.key;
}

/**
 * The index a key moves to in a list of `count` items from `at`, or null for a key that doesn't
 * move. The arrows go to the neighbour (around the ends when `wrap` is set, else they stop there);
 * Home and End go to the ends.
 */
export function keyTarget(key: string, at: number, count: number, wrap: boolean): number | null {
  if (count === 0) return null;
  const last = count - 1;
  switch (key) {
    case 'ArrowDown':
    case 'ArrowRight':
      return at >= last ? (wrap ? 0 : last) : at + 1;
    case 'ArrowUp':
    case 'ArrowLeft':
      return at <= 0 ? (wrap ? last : 0) : at - 1;
    case 'Home':
      return 0;
    case 'End':
      return last;
    default:
      return null;
  }
}
