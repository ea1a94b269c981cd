// A label that wraps its field, with the field named by the label's words alone.
//
// A wrapping label names its field by all of the label's text, and the desktop's web view counts
// the field's own value as part of that text: a screen reader would say "Opening 77.77" for a
// field that holds 77.77, the number twice, and a name that changes with every key. The field
// carries the words as its own name instead. (Not as a reference to the words' element: the
// desktop's web view loses such a reference when the field comes in with a whole screen, and
// then names the field by the label's words twice.) The label still wraps the field, so a click
// on the words focuses it, and nothing on screen changes.
import { cloneElement, type ReactElement } from 'react';

export function Labelled({
  text,
  className,
  children,
}: {
  /** The label's words, as shown (a trailing blank before the field included). */
  text: string;
  className?: string;
  /** The field: an input or a select. */
  children: ReactElement<{ 'aria-label'?: string }>;
}) {
  return (
    <label className={className}>
      {text}
      {cloneElement(children, { 'aria-label': text.trim() })}
    </label>
  );
}
