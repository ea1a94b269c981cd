// A box that scrolls by itself when its content is wider or taller than it. It is a Tab stop with
// a name, so the keyboard can reach it and scroll its hidden part into view without a pointer.
import type { ReactNode } from 'react';

export function ScrollBox({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="scroll" tabIndex={0} role="region" aria-label={label}>
      {children}
    </div>
  );
}
