// Escape in an editor closes it as its Cancel button does while nothing in it has changed. Once
// something has, Escape keeps the editor open with everything typed and says how to drop it: a
// key pressed for something else (a date field's calendar, a menu already gone) must not throw
// away what was typed. Cancel still drops it at once, as the user asked.
import { escapeCloses } from './focus';

export const KEPT_ON_ESCAPE = 'Your changes are kept. Choose Cancel to drop them.';
/** The same for a statement's detail, whose forms have no Cancel: its Close drops what was typed. */
export const KEPT_ON_CLOSE = 'What you typed is kept. Choose Close to drop it.';

/** The key handler: `changed` says whether the editor differs from what it opened with, `keep`
 *  shows `KEPT_ON_ESCAPE` where the editor shows its outcomes. */
export function escapeKeeps(changed: () => boolean, close: () => void, keep: () => void) {
  return escapeCloses(() => (changed() ? keep() : close()));
}

/** Whether two editor copies differ (plain data: the same fields in the same order). */
export const differ = (a: unknown, b: unknown) => JSON.stringify(a) !== JSON.stringify(b);
