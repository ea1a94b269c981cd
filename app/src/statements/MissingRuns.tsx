// The missing statements, one box per account and stretch of consecutive months. Marking a
// stretch as statements that can't be got sends one change per month for that account, made
// here for the user; the calendar above keeps its cell per month.
import { useState } from 'react';
import { vaultApi } from '../client';
import { useCommand } from '../useCommand';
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
    if (changed) Promise.resolve(onChanged()).catch(() => {});
  };

  return (
    <section className="card missing" id={MISSING_ID} aria-labelledby={`${MISSING_ID}-h`} tabIndex={-1}>
      <h2 id={`${MISSING_ID}-h`}>Missing statements</h2>
      {runs.map((run, i) => {
        const key = keyOf(run);
        const textId = `${MISSING_ID}-${i}`;
        return (
          <div key={key} className={run.known ? 'callout known' : 'callout'}>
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
