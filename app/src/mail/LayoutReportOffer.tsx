// Turns a statement file that couldn't be read into a layout report (words and digits masked by
// the service) that the user reads whole before sending or saving it. Closing the report keeps
// the note of where it was saved: it shows again with the report when the report is made again.
// The report and the note are kept by the holder of the import message the offer belongs to, so
// they last as long as that message is listed, through the screen being left and shown again.
import { useRef } from 'react';
import { feedbackApi } from '../client';
import { escapeCloses, useFocusAfter } from '../ui/focus';
import { MailButton } from './MailButton';

export interface OfferState {
  report: string | null;
  saved: string;
}

export const NO_OFFER_YET: OfferState = { report: null, saved: '' };

export interface LayoutReportOfferProps {
  name: string;
  b64: string;
  reason: string;
  state: OfferState;
  /** Changes the kept state; an answer that arrives after its message was replaced changes nothing. */
  update: (change: (s: OfferState) => OfferState) => void;
}

export function LayoutReportOffer({ name, b64, reason, state, update }: LayoutReportOfferProps) {
  const { report, saved } = state;
  const setReport = (r: string | null) => update((s) => ({ ...s, report: r }));
  const setSaved = (note: string) => update((s) => ({ ...s, saved: note }));
  // The link and the report take each other's place, and the focus goes with them.
  const block = useRef<HTMLDivElement>(null);
  const link = useRef<HTMLButtonElement>(null);
  const focusAfter = useFocusAfter();
  const make = async () => {
    try {
      setReport(await feedbackApi.layoutReport(name, b64, reason));
      focusAfter(() => block.current);
    } catch {
      // Nothing changes: the offer stays.
    }
  };
  const save = async () => {
    try {
      const path = await feedbackApi.saveText('Corvelle layout report.txt', report ?? '');
      if (path) setSaved(`Saved to ${path}`);
    } catch {
      // A failed save changes nothing.
    }
  };
  const close = () => {
    setReport(null);
    focusAfter(() => link.current);
  };
  if (report === null) {
    return (
      <div>
        <button type="button" className="link" ref={link} onClick={make}>
          Help us support this layout…
        </button>
      </div>
    );
  }
  return (
    // Takes the focus when the report is made: named, so a screen reader says what came.
    <div
      className="layout-report"
      ref={block}
      tabIndex={-1}
      role="group"
      aria-label="Corvelle layout report"
      onKeyDown={escapeCloses(close)}
    >
      <p>
        This describes the file's <b>layout only</b>. Every word that isn't an ordinary statement word is shown as ▢ and
        every digit as #, so no amounts, names, merchants or account numbers are in it. Read it all before you decide:
      </p>
      {/* A box the keyboard scrolls: named, as every such box is. */}
      <pre className="report" tabIndex={0} role="region" aria-label="Corvelle layout report">
        {report}
      </pre>
      <p>
        <MailButton
          label="Send from my email…"
          subject="Corvelle: a statement layout it couldn't read"
          body={report}
          opened="Your email app should have opened. Long reports are cut there: save the file and attach it."
        />{' '}
        <button type="button" className="ghost" onClick={save}>
          Save as a file…
        </button>{' '}
        <button type="button" className="ghost" onClick={close}>
          Close
        </button>
      </p>
      {saved && <p className="small muted">{saved}</p>}
    </div>
  );
}
