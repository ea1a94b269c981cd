import { saveLook, useLook, type Theme } from '../look';

const THEMES: [string, Theme][] = [
  ['Same as this computer', 'auto'],
  ['Light', 'light'],
  ['Dark', 'dark'],
];

/** Colours, text size and quiet names, saved as they are chosen. */
export function LookPanel() {
  const look = useLook();
  return (
    <section className="panel">
      <h2>How Corvelle looks</h2>
      <div className="settings-row" role="group" aria-label="Colours">
        Colours:
        {THEMES.map(([label, theme]) => (
          <button key={theme} type="button" className="ghost" aria-pressed={look.theme === theme} onClick={() => saveLook({ theme })}>
            {label}
          </button>
        ))}
      </div>
      <div className="settings-row size-row" role="group" aria-label="Text size">
        Text size:
        <button type="button" className="ghost" aria-pressed={!look.large} onClick={() => saveLook({ large: false, asked: true })}>
          Standard
        </button>
        <button type="button" className="ghost" aria-pressed={look.large} onClick={() => saveLook({ large: true, asked: true })}>
          Larger text
        </button>
      </div>
      <label className="row quiet-row">
        <input type="checkbox" checked={look.quiet} onChange={(e) => saveLook({ quiet: e.target.checked })} />
        Quiet names: screen names don't say what they're about (for example "Reports"). The window title is always just
        "Corvelle".
      </label>
      <p className="small muted">Hide now (at the top of every screen) hides Corvelle and locks it.</p>
    </section>
  );
}
