// Month by month: whether the stored statements cover each month and check out.
import { Fragment, type ReactNode } from 'react';
import { monthLabel } from '../formats/dates';
import type { Month } from '../wire';
import { Icon } from '../ui/Icon';
import { ScrollBox } from '../ui/ScrollBox';

export const MONTH_NAMES = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

type CellState = { cls: string; word: string | null };

export function cellState(m: Month | undefined): CellState {
  if (!m) return { cls: 'm e', word: null };
  if (m.checked) return { cls: 'm', word: 'Checked' };
  if (m.missing.length > 0 && m.known_gap) return { cls: 'm known', word: 'Known gap' };
  if (m.missing.length > 0) return { cls: 'm miss', word: 'Missing' };
  if (m.gaps.length > 0) return { cls: 'm bad', word: "Doesn't add up" };
  return { cls: 'm open', word: 'Not checked' };
}

function Cell({ month, record }: { month: string; record: Month | undefined }) {
  const { cls, word } = cellState(record);
  const name = <span className="mn">{MONTH_NAMES[Number(month.slice(5, 7)) - 1]}</span>;
  if (word === null) return <div className={cls} role="cell">{name}</div>;
  const label = monthLabel(month);
  return (
    <div className={cls} role="cell" title={`${label}: ${word}`}>
      {name}
      {word === 'Checked' ? (
        <>
          <Icon name="check" size={18} stroke={2.4} />
          <span className="sr">{label} checked</span>
        </>
      ) : (
        <>
          <Icon name={word === 'Missing' ? 'warn' : 'info'} size={15} /> <span className="w">{word}</span>
        </>
      )}
    </div>
  );
}

/** The grid of months; what is missing is listed apart (`MissingRuns`), pointed at by `children`. */
export function MonthsCalendar({ months, children }: { months: Month[]; children?: ReactNode }) {
  const byMonth = new Map(months.map((m) => [m.month, m]));
  const years = [...new Set(months.map((m) => m.month.slice(0, 4)))];
  const checked = months.filter((m) => m.checked).length;

  return (
    <section className="card">
      <h2>
        Months
        <span className="legend">
          <span className="ok">
            <Icon name="check" size={15} /> Checked
          </span>
          <span className="miss">
            <Icon name="warn" size={15} /> Missing
          </span>
          <span>
            {checked} of {months.length} complete
          </span>
        </span>
      </h2>
      <ScrollBox label="Months by year">
        <div className="cal" role="table" aria-label="Months">
          <div className="hrow" role="row">
            <div className="h0" role="columnheader" />
            {MONTH_NAMES.map((n) => (
              <div key={n} className="h" role="columnheader">
                {n}
              </div>
            ))}
          </div>
          {years.map((y) => (
            <div key={y} role="row">
              <div className="y" role="rowheader">
                {y}
              </div>
              {MONTH_NAMES.map((_, i) => {
                const month = `${y}-${String(i + 1).padStart(2, '0')}`;
                return (
                  <Fragment key={month}>
                    {i === 6 && <div className="half" aria-hidden="true" />}
                    <Cell month={month} record={byMonth.get(month)} />
                  </Fragment>
                );
              })}
            </div>
          ))}
        </div>
      </ScrollBox>
      {children}
    </section>
  );
}
