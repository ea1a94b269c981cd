// The report that the crash hook saved after the program stopped unexpectedly, shown whole above
// every screen, to send from the user's own mail or delete. Asked once per unlock and again only
// after deleting.
import { useEffect, useState } from 'react';
import { feedbackApi } from '../client';
import { ifLost, SCREEN_TITLE_ID, useFocusAfter } from '../ui/focus';
import type { CrashReport } from '../wire';
import { MailButton } from './MailButton';

export function CrashBanner() {
  const [reports, setReports] = useState<CrashReport[]>([]);
  const focusAfter = useFocusAfter();

  const load = async () => {
    try {
      const answer = await feedbackApi.crashes();
      setReports(Array.isArray(answer) ? answer : []);
    } catch {
      setReports([]);
    }
  };

  useEffect(() => {
    load();
  }, []);

  if (reports.length === 0) return null;
  const newest = reports[reports.length - 1];
  // A screen that failed while drawn left the program running: its report says so first.
  const fromPage = newest.text.startsWith('A screen of Corvelle met an error.');

  // One after the other; a failed deletion stops there and leaves the banner as it was.
  const deleteAll = async () => {
    try {
      for (const r of reports) await feedbackApi.deleteCrash(r.id);
    } catch {
      return;
    }
    // The banner goes with its Delete button: the screen's title takes the focus.
    focusAfter(ifLost(() => document.getElementById(SCREEN_TITLE_ID)));
    await load();
  };

  return (
    <section className="warn" role="alert">
      <p>
        <b>{fromPage ? 'A screen of Corvelle met an error.' : 'Corvelle stopped unexpectedly last time.'}</b> It saved this short report on this computer. It contains no
        statements, amounts or names; here's all of it:
      </p>
      {/* A box the keyboard scrolls: named, as every such box is. */}
      <pre className="report" tabIndex={0} role="region" aria-label="Corvelle crash report">
        {newest.text}
      </pre>
      <p>
        <MailButton
          label="Send it from my email…"
          subject="Corvelle crash report"
          body={newest.text}
          opened="Your email app should have opened. Nothing is sent until you send it."
        />{' '}
        <button type="button" className="ghost" onClick={deleteAll}>
          Delete {reports.length === 1 ? 'it' : `all ${reports.length} reports`}
        </button>
      </p>
    </section>
  );
}
