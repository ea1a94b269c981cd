// Two read-only panels: the recurring bills the service finds, with a monthly total, and spending
// by category over the last 3, 6 or 12 months with an average of the months that have statements.
// Both ask again after each saved change on the Budget screen (`changes` counts them); an answer
// that a later question has overtaken is dropped.
import { useEffect, useState } from 'react';
import { budgetApi } from '../client';
import { monthLabel } from '../formats/dates';
import { formatMoney } from '../formats/money';
import type { Bill, Trend } from '../wire';
import { compare, parseDecimal, ZERO } from './decimal';
import { billsTotal, trendAverage } from './figures';
import { ScrollBox } from '../ui/ScrollBox';

function PriceChange({ changed }: { changed: [string, string, string] }) {
  const [day, before, after] = changed;
  const up = compare(parseDecimal(after) ?? ZERO, parseDecimal(before) ?? ZERO) > 0;
  return (
    <>
      <span className={up ? 'badge bad' : 'badge ok'}>{up ? 'Price went up' : 'Price went down'}</span>: {formatMoney(before)} →{' '}
      {formatMoney(after)} on {day}
    </>
  );
}

export function BillsPanel({ changes }: { changes: number }) {
  const [bills, setBills] = useState<Bill[] | null>(null);
  useEffect(() => {
    let live = true;
    budgetApi.bills().then(
      (b) => live && setBills(b),
      () => live && setBills([]),
    );
    return () => {
      live = false;
    };
  }, [changes]);
  if (bills === null) return null;
  return (
    <section className="panel">
      <h2>Bills and subscriptions</h2>
      {bills.length === 0 ? (
        <p className="muted">
          None found yet. A bill shows here once the same merchant has charged about the same day of the month, three months
          running.
        </p>
      ) : (
        <>
          <ScrollBox label="Bills and subscriptions" sideways>
            <table>
              <thead>
                <tr>
                  <th>Merchant</th>
                  <th>Category</th>
                  <th className="num">Amount</th>
                  <th>Next expected</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {bills.map((b, i) => (
                  <tr key={i}>
                    <td>
                      {b.merchant}
                      <div className="small muted">
                        {b.account !== '' && `from ${b.account} · `}
                        {b.count} charges, last {b.last}
                      </div>
                    </td>
                    <td>{b.category}</td>
                    <td className="num">{formatMoney(b.amount)}</td>
                    <td className="nowrap">{b.next}</td>
                    <td>{b.changed && <PriceChange changed={b.changed} />}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </ScrollBox>
          <p className="muted">About {formatMoney(billsTotal(bills))} a month in bills and subscriptions.</p>
        </>
      )}
    </section>
  );
}

const CHOICES = [3, 6, 12];

export function TrendsPanel({ changes }: { changes: number }) {
  const [months, setMonths] = useState(3);
  const [trend, setTrend] = useState<Trend | null>(null);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    let live = true;
    budgetApi.trends(months).then(
      (t) => live && setTrend(t),
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
  }, [months, changes]);

  if (failed || !trend) return null;
  const missing = (m: string) => trend.missing.includes(m);
  return (
    <section className="panel">
      <h2>Trends</h2>
      <div className="seg" role="group" aria-label="Months">
        {CHOICES.map((n) => (
          <button
            key={n}
            type="button"
            className={n === months ? 'on' : 'ghost'}
            aria-pressed={n === months}
            onClick={() => setMonths(n)}
          >
            {n} months
          </button>
        ))}
      </div>
      <ScrollBox label="Spending trends">
        <table className="trends">
          <thead>
            <tr>
              <th>Category</th>
              {trend.months.map((m) => (
                <th key={m}>{monthLabel(m)}</th>
              ))}
              <th>Average</th>
            </tr>
          </thead>
          <tbody>
            {trend.categories.map(([name, amounts]) => (
              <tr key={name}>
                <td>{name}</td>
                {trend.months.map((m, i) => (
                  <td key={m} className={missing(m) ? undefined : 'num'}>
                    {missing(m) ? <span className="muted">no statements</span> : formatMoney(amounts[i])}
                  </td>
                ))}
                <td className="num">
                  {formatMoney(trendAverage(trend.months, amounts, trend.missing))}
                </td>
              </tr>
            ))}
            <tr>
              <td>
                <b>Total</b>
              </td>
              {trend.months.map((m, i) =>
                missing(m) ? (
                  <td key={m} />
                ) : (
                  <td key={m} className="num">
                    <b>{formatMoney(trend.totals[i])}</b>
                  </td>
                ),
              )}
              <td className="num">
                <b>{formatMoney(trendAverage(trend.months, trend.totals, trend.missing))}</b>
              </td>
            </tr>
          </tbody>
        </table>
      </ScrollBox>
      {trend.missing.length > 0 && (
        <p className="small muted">Months marked "no statements" aren't counted in the averages.</p>
      )}
    </section>
  );
}
