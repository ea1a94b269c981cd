// A label that wraps its field, with the field named by the label's words alone.
//
// A wrapping label names its field by all of the label's text, and the desktop's web view counts
// the field's own value as part of that text: a screen reader would say "Opening 77.77" for a
// field that holds 77.77, the number twice, and a name that changes with every key. The words
// stand in an element of their own, which the field names as its label; the label still wraps
// the field, so a click on the words focuses it, and nothing on screen changes.
import { cloneElement, useId, type ReactElement, type ReactNode } from 'react';

export function Labelled({
  text,
  className,
  title,
  children,
}: {
  /** The label's words, as shown (a trailing blank before the field included). */
  text: ReactNode;
  className?: string;
  title?: string;
  /** The field: an input or a select. */
  children: ReactElement<{ 'aria-labelledby'?: string }>;
}) {
  const id = useId();
  return (
    <label className={className} title={title}>
      <span id={id}>{text}</span>
      {cloneElement(children, { 'aria-labelledby': id })}
    </label>
  );
}
