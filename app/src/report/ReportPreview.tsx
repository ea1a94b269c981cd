// Everything the exported report will contain, as the service built it; this only lays it out.
import { Fragment } from 'react';
import { monthLabel } from '../formats/dates';
import { formatMoney } from '../formats/money';
import type { MonthTable, NotableRow, ReconRow, Report } from '../wire';
import { ScrollBox } from '../ui/ScrollBox';

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;
const RUN = 6;

function item(r: NotableRow): string {
  return `${r.date} · ${r.account} · ${r.description} · ${formatMoney(r.amount)}`;
}

/** Income, transfers and spending, six months to a table; a month without statements says so in every row. */
function MonthTables({ income, transfers, spending }: Pick<Report, 'income' | 'transfers' | 'spending'>) {
  const runs: number[][] = [];
  for (let i = 0; i < income.months.length; i += RUN) {
    runs.push(income.months.slice(i, i + RUN).map((_, j) => i + j));
  }
  const missing = (i: number) => income.missing[i] === true;
  const rows = (table: MonthTable, label: (l: string) => string, muted: boolean, run: number[]) =>
    table.rows.map(([name, amounts], r) => (
      <tr key={`${label('')}${r}`} className={muted ? 'muted' : undefined}>
        <td>{label(name)}</td>
        {run.map((i) =>
          missing(i) ? (
            <td key={i} className="n miss">
              missing
            </td>
          ) : (
            <td key={i} className="n">
              {formatMoney(amounts[i] ?? null)}
            </td>
          ),
        )}
      </tr>
    ));
  return (
    <>
      {runs.map((run) => (
        <ScrollBox
          key={run[0]}
          sideways
          label={`Income and spending, ${monthLabel(income.months[run[0]])} to ${monthLabel(income.months[run[run.length - 1]])}`}
        >
          <table className="months-table">
            <thead>
              <tr>
                <th />
                {run.map((i) => (
                  <th key={i} className="n">
                    {monthLabel(income.months[i])}
                    {missing(i) && <span className="miss-note">statement missing</span>}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows(income, (l) => `Received: ${l}`, false, run)}
              {rows(transfers, (l) => `Moved ${l.toLowerCase()} (not income)`, true, run)}
              {rows(spending, (l) => `Spent: ${l}`, false, run)}
            </tbody>
          </table>
        </ScrollBox>
      ))}
    </>
  );
}

/**
 * The statements that don't reconcile and those with no printed balances to check, counted as the
 * report's own sentence counts them: a statement has no balances when it has neither an opening
 * nor a closing one. The report shows both in red.
 */
function unreconciled(rows: ReconRow[]): { failing: number; unchecked: number } {
  const notOk = rows.filter((x) => !x.ok);
  const unchecked = notOk.filter((x) => x.opening === null && x.closing === null).length;
  return { failing: notOk.length - unchecked, unchecked };
}

export function ReportPreview({ report: r }: { report: Report }) {
  const { failing, unchecked } = unreconciled(r.reconciliation);
  return (
    <div className="preview">
      <p className="muted">This is everything the export will contain. Each page will say "{r.watermark}".</p>
      <p>
        <b>
          {monthLabel(r.period[0])} – {monthLabel(r.period[1])}
        </b>
        {` · ${plural(r.accounts.length, 'account')} · ${plural(r.reconciliation.length, 'statement')}`}
        {failing > 0 && <span className="bad">{` · ${failing} don't reconcile (shown in red in the report)`}</span>}
        {unchecked > 0 && (
          <span className="muted">
            {` · ${unchecked} ${unchecked === 1 ? 'has' : 'have'} no printed balances to check against (${failing > 0 ? 'also ' : ''}shown in red in the report)`}
          </span>
        )}
        {r.excluded_unassigned > 0 && (
          <span className="muted">{` · ${r.excluded_unassigned} rows on unassigned statements left out`}</span>
        )}
        {r.left_out_theirs > 0 && <span className="muted">{` · ${plural(r.left_out_theirs, 'account')} left out (theirs)`}</span>}
      </p>

      {r.summary.length > 0 && (
        <>
          <h3>Summary (the first page)</h3>
          <dl className="summary">
            {r.summary.map(([label, text], i) => (
              <Fragment key={i}>
                <dt>{label}</dt>
                <dd>{text}</dd>
              </Fragment>
            ))}
          </dl>
        </>
      )}

      <h3>1. Accounts</h3>
      <ul className="plain">
        {r.accounts.map((a, i) => (
          <li key={i}>
            <b>{a.name}</b> ({a.account_type}, {a.owner})
            {a.institution !== '' && ` · ${a.institution}`}
            {a.last4 !== '' && ` ending ${a.last4}`}
            {` · ${a.covered}`}
            {a.gaps.length > 0 && <span className="bad">{` · missing ${a.gaps.join(', ')}`}</span>}
          </li>
        ))}
      </ul>

      <h3>2–3. Income and spending, six months at a time</h3>
      <MonthTables income={r.income} transfers={r.transfers} spending={r.spending} />

      {r.transfer_items.length > 0 && (
        <>
          <h3>2. Transfers, one by one ({r.transfer_items.length})</h3>
          <ul className="plain">
            {r.transfer_items.map((t, i) => (
              <li key={i}>{item(t)}</li>
            ))}
          </ul>
        </>
      )}

      <h3>4. Recurring commitments</h3>
      {r.recurring.length === 0 ? (
        <p className="muted">None found.</p>
      ) : (
        <ul className="plain">
          {r.recurring.map((x, i) => (
            <li key={i}>
              {x.category}, {x.label}: {formatMoney(x.amount)} {x.frequency} ({x.account})
            </li>
          ))}
        </ul>
      )}

      <h3>5. Reconciliation</h3>
      <ul className="plain">
        {r.reconciliation.map((x, i) => (
          <li key={i} className={x.ok ? undefined : 'bad'}>
            {x.statement} · {x.period} · {x.status}
          </li>
        ))}
      </ul>

      <h3>
        6. Notable items ({plural(r.notable.length, 'one-off amount')} of {formatMoney(r.notable_threshold)} or more)
      </h3>
      {r.notable.length === 0 ? (
        <p className="muted">None.</p>
      ) : (
        <ul className="plain">
          {r.notable.map((n, i) => (
            <li key={i}>{item(n)}</li>
          ))}
        </ul>
      )}

      <h3>Appendix A. Statement fingerprints, for checking the files weren't changed</h3>
      <ul className="plain">
        {r.index.map((x, i) => (
          <li key={i}>
            {x.file_name} · {x.account} · <code>{x.fingerprint}</code>
          </li>
        ))}
      </ul>
    </div>
  );
}
