// A table row that takes the focus, named by what it shows. The desktop's web view names a row
// nothing, so a screen reader moving down a list would say the same words on every row: each row
// is named by the words of its first cells, as they stand after every render. (Not by references
// to the cells: the desktop's web view loses such references when the rows come in with a whole
// screen.)
import { useLayoutEffect, type RefObject } from 'react';

/** Names every row of `rows` by the words of its first `cells` cells. */
export function useRowsNamedByCells(rows: RefObject<HTMLTableSectionElement | null>, cells: number): void {
  useLayoutEffect(() => {
    for (const row of rows.current?.rows ?? []) {
      const words = [...row.cells]
        .slice(0, cells)
        .map((c) => c.innerText.replace(/\s+/g, ' ').trim())
        .filter((w) => w !== '')
        .join(' ');
      if (row.getAttribute('aria-label') !== words) row.setAttribute('aria-label', words);
    }
  });
}
