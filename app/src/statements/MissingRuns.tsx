// The missing statements, one box per account and stretch of consecutive months. Marking a
// stretch as statements that can't be got sends one change per month for that account, made
// here for the user; the calendar above keeps its cell per month.
import { useLayoutEffect, useState } from 'react';
import { vaultApi } from '../client';
import { useCommand } from '../useCommand';
import { ifLost } from '../ui/focus';
import { Icon } from '../ui/Icon';
import { runDetail, type MissingRun } from './missing';

export const MISSING_ID = 'missing-statements';

const keyOf = (run: MissingRun) => `${run.account}\n${run.months[0]}\n${run.known}`;

/** `runs` as `missingRuns` gives them for the screen's months and document. */
export function MissingRuns({
  runs,
  onAdd,
  onChanged,
}: {
  runs: MissingRun[];
  onAdd: () => void;
  onChanged: () => Promise<void> | void;
}) {
  const { error, setMessage, run } = useCommand();
  const [running, setRunning] = useState<string | null>(null);
  // The box of a changed stretch is drawn afresh once the records are reloaded, and the button
  // that was pressed goes with the old one: the new box's button (now saying the opposite) takes
  // the focus, or the section when the stretch is gone.
  const [refocus, setRefocus] = useState<string | null>(null);
  useLayoutEffect(() => {
    if (refocus === null) return;
    setRefocus(null);
    const section = document.getElementById(MISSING_ID);
    const box = section?.querySelector<HTMLElement>(`[data-run="${CSS.escape(refocus)}"]`);
    ifLost(() => box?.querySelector<HTMLElement>('button:last-of-type') ?? section)()?.focus();
  }, [refocus]);
  if (runs.length === 0 && error === '') return null;

  const toggle = async (stretch: MissingRun) => {
    setMessage(null);
    setRunning(keyOf(stretch));
    let changed = false;
    await run(async () => {
      for (const m of stretch.months) {
        await vaultApi.setKnownGap(m, [stretch.account], !stretch.known);
        changed = true;
      }
    });
    setRunning(null);
    // Months already changed before a failure are reloaded too, so the boxes show what is stored.
    if (!changed) return;
    try {
      await onChanged();
    } catch {
      // The boxes stay as they were drawn.
    }
    setRefocus(keyOf({ ...stretch, known: !stretch.known }));
  };

  return (
    <section className="card missing" id={MISSING_ID} aria-labelledby={`${MISSING_ID}-h`} tabIndex={-1}>
      <h2 id={`${MISSING_ID}-h`}>Missing statements</h2>
      {runs.map((run, i) => {
        const key = keyOf(run);
        const textId = `${MISSING_ID}-${i}`;
        return (
          <div key={key} className={run.known ? 'callout known' : 'callout'} data-run={key}>
            <div className="row">
              <Icon name={run.known ? 'info' : 'warn'} size={20} />
              <span id={textId}>
                <b>{run.account}</b>: {runDetail(run)}
              </span>
              <span className="push">
                {!run.known && (
                  <>
                    <button type="button" className="ghost" aria-describedby={textId} onClick={onAdd}>
                      Add these statements
                    </button>{' '}
                  </>
                )}
                <button
                  type="button"
                  className="ghost"
                  aria-describedby={textId}
                  disabled={running === key}
                  onClick={() => toggle(run)}
                >
                  {run.known ? 'I found them after all' : "I can't get these"}
                </button>
              </span>
            </div>
          </div>
        );
      })}
      {runs.some((r) => !r.known) && (
        <p className="paper">
          Only have it on paper? Corvelle can't read scans or photos of statements yet. Your bank's website usually keeps
          past statements to download as PDFs or as a CSV export; add those here. If you can't get them, "I can't get
          these" keeps the gap and says so in the report.
        </p>
      )}
      {error && (
        <p className="bad" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
