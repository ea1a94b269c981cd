// A table row that takes the focus, named by what it shows. The desktop's web view names a row
// nothing, so a screen reader moving down a list would say the same words on every row: the row
// names its cells as its label instead, and follows whatever they show.

/** The id of cell `index` of the row whose ids start with `row` (unique in the page). */
export function cellId(row: string, index: number): string {
  return `${row}-cell-${index}`;
}

/** The row's label: its first `count` cells, in order. */
export function rowCells(row: string, count: number): string {
  return Array.from({ length: count }, (_, i) => cellId(row, i)).join(' ');
}
