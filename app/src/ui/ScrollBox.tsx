// A box that scrolls by itself when its content is wider or taller than it. It is a Tab stop with
// a name, so the keyboard can reach it and scroll its hidden part into view without a pointer.
//
// A table in it keeps its columns and headings: when it is wider than the box (a narrow window,
// larger text, many months), it scrolls sideways inside the box, never the page. A shadow at each
// edge where the content goes on out of sight says there is more.
import { useLayoutEffect, useRef, type ReactNode } from 'react';

/** Marks the edges where the box's content continues out of sight. */
function showMore(box: HTMLElement): void {
  const edges: string[] = [];
  if (box.scrollLeft > 1) edges.push('left');
  if (box.scrollLeft + box.clientWidth < box.scrollWidth - 1) edges.push('right');
  if (box.scrollTop > 1) edges.push('top');
  if (box.scrollTop + box.clientHeight < box.scrollHeight - 1) edges.push('bottom');
  const more = edges.join(' ');
  if (more === '') delete box.dataset.more;
  else if (box.dataset.more !== more) box.dataset.more = more;
}

/**
 * `sideways`: the box scrolls only sideways and is as tall as what it holds, for a table that the
 * screen around it already scrolls up and down.
 */
export function ScrollBox({ label, sideways = false, children }: { label: string; sideways?: boolean; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  const watch = useRef<ResizeObserver | null>(null);

  useLayoutEffect(() => {
    const box = ref.current;
    if (!box) return;
    // The box's width changes with the window, the table's with its content and its fonts; the
    // edges are marked again in the next frame, once a burst of changes has settled.
    let frame = 0;
    const measure = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => showMore(box));
    };
    watch.current = new ResizeObserver(measure);
    const onScroll = () => showMore(box);
    box.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      cancelAnimationFrame(frame);
      watch.current?.disconnect();
      watch.current = null;
      box.removeEventListener('scroll', onScroll);
    };
  }, []);

  // After every change of the content, before it is painted: what it holds may have grown or
  // been replaced.
  useLayoutEffect(() => {
    const box = ref.current;
    if (!box) return;
    showMore(box);
    const observer = watch.current;
    if (observer) {
      observer.disconnect();
      observer.observe(box);
      const content = box.firstElementChild;
      if (content) observer.observe(content);
    }
  });

  return (
    <div className={sideways ? 'scroll sideways' : 'scroll'} tabIndex={0} role="region" aria-label={label} ref={ref}>
      {children}
    </div>
  );
}
