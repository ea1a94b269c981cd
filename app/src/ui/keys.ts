// Moving through a list of items from the keyboard: the list is one Tab stop, and these keys move
// within it, as tab lists and list boxes do.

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
