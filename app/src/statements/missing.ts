// Missing statements grouped the way a person would say them: one run per account and stretch of
// consecutive months ("Joint checking: 95 months missing, Jun 2016 – Dec 2023"), so a long hole
// between two statements is one thing to act on rather than one box per month.
import { monthLabel } from '../formats/dates';
import type { Doc, Month } from '../wire';

export interface MissingRun {
  /** The account name as the months answer gives it; `set_known_gap` takes the same name. */
  account: string;
  /** Consecutive months, oldest first. */
  months: string[];
  /** Every month of the run is marked as a known gap for this account. */
  known: boolean;
}

/** The month after a "YYYY-MM" month. */
export function nextMonth(month: string): string {
  const year = Number(month.slice(0, 4));
  const m = Number(month.slice(5, 7));
  return m >= 12 ? `${String(year + 1).padStart(4, '0')}-01` : `${month.slice(0, 4)}-${String(m + 1).padStart(2, '0')}`;
}

/**
 * Runs of missing months per account. A run breaks where a month is not missing for the account
 * and where its known-gap mark changes, so every run can be marked or unmarked as a whole. The
 * mark is read per account from the document's known gaps when it is loaded; without it, from
 * the month's own flag (true only when every missing account of the month is marked).
 */
export function missingRuns(months: Month[], doc?: Pick<Doc, 'known_gaps'> | null): MissingRun[] {
  const marked = doc?.known_gaps ? new Set(doc.known_gaps.map(([m, a]) => `${m}\n${a}`)) : null;
  const open = new Map<string, MissingRun>();
  const runs: MissingRun[] = [];
  const sorted = [...months].sort((a, b) => (a.month < b.month ? -1 : a.month > b.month ? 1 : 0));
  for (const m of sorted) {
    for (const account of m.missing) {
      const known = marked ? marked.has(`${m.month}\n${account}`) : m.known_gap;
      const run = open.get(account);
      if (run && run.known === known && nextMonth(run.months[run.months.length - 1]) === m.month) {
        run.months.push(m.month);
        continue;
      }
      const fresh = { account, months: [m.month], known };
      open.set(account, fresh);
      runs.push(fresh);
    }
  }
  return runs;
}

/** "95 months missing, Jun 2016 – Dec 2023", or "1 month missing, Mar 2024". */
export function runDetail(run: MissingRun): string {
  const n = run.months.length;
  const first = monthLabel(run.months[0]);
  const span = n === 1 ? first : `${first} – ${monthLabel(run.months[n - 1])}`;
  const what = run.known ? "marked as can't be got" : 'missing';
  return `${n} ${n === 1 ? 'month' : 'months'} ${what}, ${span}`;
}

/** "Joint checking: 95 months missing, Jun 2016 – Dec 2023". */
export function runText(run: MissingRun): string {
  return `${run.account}: ${runDetail(run)}`;
}
