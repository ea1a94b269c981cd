import { useState } from 'react';
import { mplComponents } from 'virtual:licence-facts';

export const SUPPORT_ADDRESS = 'helpme@corvelle.example.org';

/** The licences text, fetched once per page load however often it is asked for. */
let loading: Promise<string> | null = null;
export function loadLicences(): Promise<string> {
  loading ??= import('../third-party-licenses').then((m) => m.default);
  return loading;
}

export function EarlyAccessNote() {
  return (
    <p className="early">
      <b>Free early access.</b> When paid editions arrive, this version stays free, with every feature it has now, and
      your records stay on this computer. We won't switch it off. Later versions, new features and ongoing support
      aren't included.
    </p>
  );
}

export function LicencesPanel() {
  const [text, setText] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  const onToggle = (e: React.SyntheticEvent<HTMLDetailsElement>) => {
    setOpen(e.currentTarget.open);
    if (!e.currentTarget.open || text !== null) return;
    loadLicences().then(setText, () => setText("The list couldn't be loaded."));
  };
  // The desktop's web view gives a summary no role a screen reader knows, nor whether it is open:
  // it is told as the button it acts as, with its state (the role browsers give it anyway; the
  // element still opens and closes itself, from the keyboard as from a click).
  return (
    <details onToggle={onToggle}>
      <summary role="button" aria-expanded={open}>
        Third-party licences
      </summary>
      <p className="small muted">
        Corvelle © 2026 the makers of Corvelle. All rights reserved. Corvelle includes the components listed here,
        each under its own licence. Under the Mozilla Public License: {mplComponents.join(', ')}. Each of their
        entries links to their source code, and a copy is sent by e-mail on request to {SUPPORT_ADDRESS}.
      </p>
      {text === null ? (
        <p className="small muted">Loading…</p>
      ) : (
        // A box the keyboard scrolls: named, as every such box is.
        <pre className="licences" tabIndex={0} role="region" aria-label="Third-party licences">
          {text}
        </pre>
      )}
    </details>
  );
}
