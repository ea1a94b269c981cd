// A box that scrolls by itself when its content is wider or taller than it. It is a Tab stop with
// a name, so the keyboard can reach it and scroll its hidden part into view without a pointer.
//
// A table in it never hides an amount at the box's edge: when the table is wider than the box
// (a narrow window, larger text, many months), its rows are laid out as lines instead, each
// cell with the name of its column (`data-label`); see the style sheet's `data-fit`. Whatever
// still scrolls (a long list in a short window) shows a shadow at each edge where it continues.
import { useLayoutEffect, useRef, type ReactNode } from 'react';

/** Lays the box's table out as lines when, laid out as a table, it is wider than the box. */
function fit(box: HTMLElement): void {
  const table = box.querySelector('table');
  if (!table) return;
  delete box.dataset.fit;
  if (table.getBoundingClientRect().width > box.clientWidth + 0.5) box.dataset.fit = 'reflow';
}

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

export function ScrollBox({ label, children }: { label: string; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  const watch = useRef<ResizeObserver | null>(null);

  useLayoutEffect(() => {
    const box = ref.current;
    if (!box) return;
    // The box's width changes with the window, the table's with its content and its fonts. The
    // box is measured again in the next frame: changing what is being observed from inside the
    // observer's own call would leave it sizes it cannot report.
    let frame = 0;
    const measure = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        fit(box);
        showMore(box);
      });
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

  // After every change of the content, before it is painted: the table it holds may have grown
  // or been replaced.
  useLayoutEffect(() => {
    const box = ref.current;
    if (!box) return;
    fit(box);
    showMore(box);
    const observer = watch.current;
    if (observer) {
      observer.disconnect();
      observer.observe(box);
      const table = box.querySelector('table');
      if (table) observer.observe(table);
    }
  });

  return (
    <div className="scroll" tabIndex={0} role="region" aria-label={label} ref={ref}>
      {children}
    </div>
  );
}
