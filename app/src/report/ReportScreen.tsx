// The separation report: who prepared it, the period, the accounts and a few presentation
// options, a preview of everything the export will contain, and the PDF and CSV exports. The
// service builds the report; this screen sends options and shows the answer. Any change of an
// option discards the preview, so an export always sends the options that were previewed last.
import { useEffect, useRef, useState } from 'react';
import { vaultApi } from '../client';
import { readLook } from '../look';
import { useCommand } from '../useCommand';
import { ownershipOf } from '../vocabulary';
import type { Account, Doc, Report, ReportOptions } from '../wire';
import { ReportPreview } from './ReportPreview';
import { Labelled } from '../ui/Labelled';
import { DateField } from '../ui/DateField';
import { isWrittenMonth, MONTH_FORM } from '../formats/dates';

export function ReportScreen({ doc }: { doc: Doc }) {
  const [options, setOptions] = useState<ReportOptions>(() => ({
    preparer: '',
    from: null,
    to: null,
    accounts: null,
    hide_theirs: true,
    show_institution: true,
    notable_threshold: '500',
    generated: '',
    app_version: '',
    // Quiet names ask for the report without payee names; read once when the screen is shown.
    payee_names: !readLook().quiet,
  }));
  const [preview, setPreview] = useState<Report | null>(null);
  const { message: status, setMessage: setStatus, run } = useCommand();
  const current = useRef(options);
  current.current = options;

  const change = (patch: Partial<ReportOptions>) => {
    setOptions((o) => ({ ...o, ...patch }));
    setPreview(null);
  };

  // The period comes from the records unless the user has typed one, first or meanwhile.
  useEffect(() => {
    setPreview(null);
    const asked = current.current;
    if (asked.from !== null || asked.to !== null) return;
    let live = true;
    vaultApi
      .reportPreview(asked)
      .then((answer) => {
        const period = (answer as Report | null)?.period;
        if (!live || !Array.isArray(period)) return;
        setOptions((o) => (o.from === null && o.to === null ? { ...o, from: period[0], to: period[1] } : o));
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [doc]);

  if (doc.accounts.length === 0) {
    return (
      <section className="panel">
        <h2>Records summary for a separation</h2>
        <p className="muted">Add your accounts and assign statements to them first (on the Accounts screen).</p>
      </section>
    );
  }

  const theirs = (a: Account) => ownershipOf(doc, a) === 'theirs';
  const included = (a: Account) =>
    !(options.hide_theirs && theirs(a)) && (options.accounts === null || options.accounts.includes(a.id));
  const toggle = (id: string) => {
    const list = options.accounts ?? doc.accounts.map((a) => a.id);
    change({ accounts: list.includes(id) ? list.filter((x) => x !== id) : [...list, id] });
  };

  const runPreview = () => {
    // A month that reads as no month is refused beside its field; the preview waits for it.
    const unread = [
      ['From', options.from],
      ['To', options.to],
    ]
      .filter(([, typed]) => typed !== null && !isWrittenMonth(typed))
      .map(([name]) => `"${name}"`);
    if (unread.length > 0) {
      const verb = unread.length > 1 ? "aren't months" : "isn't a month";
      setStatus({ ok: false, text: `${unread.join(' and ')} ${verb}. ${MONTH_FORM}` });
      return;
    }
    setStatus(null);
    run(() => vaultApi.reportPreview(options), setPreview);
  };

  const exportAs = (what: string, save: (o: ReportOptions) => Promise<string | null>) => {
    setStatus(null);
    run(
      () => save(options),
      (path) => (path === null ? 'Cancelled; nothing was saved.' : `${what} saved to ${path}`),
    );
  };

  const noPreparer = options.preparer.trim() === '';
  const exportOff = preview === null || noPreparer;

  return (
    <section className="card">
      <h2>Records summary for a separation</h2>
      <p className="explain">
        A factual summary of 12–24 months of income, spending and statements, for a lawyer or mediator. It isn't legal
        or financial advice.
      </p>
      <div className="fields">
        <Labelled text="Prepared by ">
          <input type="text" placeholder="Your name" value={options.preparer} onChange={(e) => change({ preparer: e.target.value })} />
        </Labelled>
        {/* A month typed that reads as none is kept as typed, for the preview to refuse. */}
        <Labelled text="From ">
          <DateField kind="month" value={options.from ?? ''} onChange={(from) => change({ from: from || null })} />
        </Labelled>
        <Labelled text="To ">
          <DateField kind="month" value={options.to ?? ''} onChange={(to) => change({ to: to || null })} />
        </Labelled>
        <Labelled text="Notable items: single amounts over">
          <input
            type="text"
            inputMode="decimal"
            value={options.notable_threshold}
            onChange={(e) => change({ notable_threshold: e.target.value })}
          />
        </Labelled>
      </div>
      <fieldset className="accounts">
        <legend>Accounts to include</legend>
        {doc.accounts.map((a) => {
          const leftOut = options.hide_theirs && theirs(a);
          return (
            <label key={a.id} className={leftOut ? 'row check muted' : 'row check'}>
              <input type="checkbox" checked={included(a)} disabled={leftOut} onChange={() => toggle(a.id)} />{' '}
              <span>
                {a.name}
                {leftOut && <span className="small"> (theirs: left out)</span>}
              </span>
            </label>
          );
        })}
      </fieldset>
      <label className="row check">
        <input type="checkbox" checked={options.hide_theirs} onChange={(e) => change({ hide_theirs: e.target.checked })} /> Leave
        out money that's "theirs" (someone else's, such as a parent's you manage)
      </label>
      {options.hide_theirs && (
        <p className="muted small">Money tagged "theirs" is left out of this summary. Untick to include it.</p>
      )}
      <label className="row check">
        <input
          type="checkbox"
          checked={options.show_institution}
          onChange={(e) => change({ show_institution: e.target.checked })}
        />{' '}
        Show the institution and last 4 digits, where entered
      </label>
      <div className="actions">
        <button type="button" onClick={runPreview}>
          Preview
        </button>
        <button type="button" className="ghost" disabled={exportOff} onClick={() => exportAs('Report', vaultApi.exportReportPdf)}>
          Export PDF…
        </button>
        <button type="button" className="ghost" disabled={exportOff} onClick={() => exportAs('CSV files', vaultApi.exportReportCsvs)}>
          Export CSV files…
        </button>
      </div>
      {preview !== null && noPreparer && (
        <p className="muted small">Type your name in "Prepared by" to export: the summary says who prepared it.</p>
      )}
      {status && (
        <p className={status.ok ? 'ok' : 'bad'} role="status">
          {status.text}
        </p>
      )}
      {preview !== null && <ReportPreview report={preview} />}
    </section>
  );
}
