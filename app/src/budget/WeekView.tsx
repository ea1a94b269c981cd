// One week of spending as the service counts it, from its Monday up to the chosen day.
import { formatMoney } from '../formats/money';
import type { Week } from '../wire';

/** "1 charge this week is Uncategorized (12.00)." with its plural forms. */
export function Uncategorized({ count, amount }: { count: number; amount: string }) {
  const one = count === 1;
  return (
    <>
      {count} {one ? 'charge' : 'charges'} this week {one ? 'is' : 'are'} Uncategorized ({formatMoney(amount)}).
    </>
  );
}

export function WeekView({ week, onSort }: { week: Week; onSort: () => void }) {
  if (week.no_data) {
    return <p className="muted">No transactions in the week of {week.start}. Add statements, or choose another date.</p>;
  }
  const coverage = [
    week.partial && `Your statements cover ${week.partial[0]} to ${week.partial[1]} of this week.`,
    !week.month_complete && 'Your statements start after the 1st, so the month so far is at least this much.',
  ].filter(Boolean);
  return (
    <>
      {coverage.length > 0 && <p className="muted">{coverage.join(' ')}</p>}
      <h3>Spent this week</h3>
      <div className="wk">
        {week.spend.map(([name, amount], i) => (
          <div key={i}>
            <span className="nm">{name}</span>
            <span className="v">{formatMoney(amount)}</span>
          </div>
        ))}
        <div className="t">
          <span>Total</span>
          <span className="v">{formatMoney(week.total)}</span>
        </div>
      </div>
      <p>
        Budget income this week: {formatMoney(week.budget_income)}
        {week.separate_income.map(([type, amount]) => `. Kept separate (${type}): ${formatMoney(amount)}`).join('')}
      </p>
      {week.left_out.length > 0 && (
        <>
          <h3>Not counted as spending</h3>
          <ul>
            {week.left_out.map((l, i) => (
              <li key={i}>
                {l.name}: {formatMoney(l.amount)} ({l.count} {l.count === 1 ? 'item' : 'items'})
              </li>
            ))}
          </ul>
        </>
      )}
      {week.uncategorized > 0 && (
        <p className="muted">
          <Uncategorized count={week.uncategorized} amount={week.uncategorized_amount} />{' '}
          <button type="button" className="link" onClick={onSort}>
            Sort
          </button>
        </p>
      )}
    </>
  );
}
