// Whether the window is wide enough for a statement's detail to stand beside the list, on the
// root element (data-wide) for the style sheet. The sheet does not ask the window's width itself:
// after a resize with the detail open, the desktop's web view kept its own answer to the sheet's
// width queries from before the resize until the page was next laid out for another reason (a
// key, say), while matchMedia answered for the new width at once. The detail would then lie over
// the page as part of it, not as the modal dialog it must be there.

/** The width from which the detail stands beside the list (in the normal look). */
export const WIDE_QUERY = '(min-width: 1560px)';
/** The root element's attribute (data-wide) set while the window is that wide. */
export const WIDE = 'wide';

/** Sets data-wide on `root` now and whenever the window's width crosses `WIDE_QUERY`. */
export function followWindowWidth(root: HTMLElement = document.documentElement): void {
  const query = window.matchMedia(WIDE_QUERY);
  const set = () => {
    const wide = query.matches;
    if (wide !== root.hasAttribute(`data-${WIDE}`)) {
      if (wide) root.dataset[WIDE] = '';
      else delete root.dataset[WIDE];
    }
  };
  set();
  query.addEventListener('change', set);
  window.addEventListener('resize', set);
}
