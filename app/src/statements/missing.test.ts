import { describe, expect, it } from 'vitest';
import type { Month } from '../wire';
import { missingRuns, nextMonth, runText } from './missing';

const month = (m: string, missing: string[], known_gap = false): Month => ({
  month: m,
  checked: false,
  gaps: [],
  missing,
  known_gap,
});

/** Every month from `from` to `to`, both included. */
const span = (from: string, to: string): string[] => {
  const out = [from];
  while (out[out.length - 1] !== to) out.push(nextMonth(out[out.length - 1]));
  return out;
};

describe('nextMonth', () => {
  it.each([
    ['2016-06', '2016-07'],
    ['2016-09', '2016-10'],
    ['2016-12', '2017-01'],
    ['0999-12', '1000-01'],
  ])('%s → %s', (m, next) => expect(nextMonth(m)).toBe(next));
});

describe('missingRuns', () => {
  it('makes one run of years of consecutive missing months, across year ends', () => {
    const gap = span('2016-06', '2023-12');
    expect(gap).toHaveLength(91);
    const months = [month('2016-05', []), ...gap.map((m) => month(m, ['Joint checking'])), month('2024-01', [])];
    const runs = missingRuns(months);
    expect(runs).toEqual([{ account: 'Joint checking', months: gap, known: false }]);
    expect(runText(runs[0])).toBe('Joint checking: 91 months missing, Jun 2016 – Dec 2023');
  });

  it('splits runs per account, at a covered month and where the known-gap mark changes', () => {
    const months = [
      month('2024-01', ['Card', 'Savings']),
      month('2024-02', ['Card']),
      month('2024-03', ['Savings']), // Card covered: its run ends
      month('2024-04', ['Card', 'Savings']),
      month('2024-05', ['Card']),
    ];
    const doc = { known_gaps: [['2024-05', 'Card']] as [string, string][] };
    expect(missingRuns(months, doc)).toEqual([
      { account: 'Card', months: ['2024-01', '2024-02'], known: false },
      { account: 'Savings', months: ['2024-01'], known: false },
      { account: 'Savings', months: ['2024-03', '2024-04'], known: false },
      { account: 'Card', months: ['2024-04'], known: false },
      { account: 'Card', months: ['2024-05'], known: true },
    ]);
  });

  it('reads the mark per account from the document, else from the month', () => {
    // The month's own flag is false because Savings is not marked; Card is.
    const months = [month('2024-01', ['Card', 'Savings'], false), month('2024-02', ['Card'], true)];
    expect(missingRuns(months, { known_gaps: [['2024-01', 'Card'], ['2024-02', 'Card']] })).toEqual([
      { account: 'Card', months: ['2024-01', '2024-02'], known: true },
      { account: 'Savings', months: ['2024-01'], known: false },
    ]);
    expect(missingRuns(months, null)).toEqual([
      { account: 'Card', months: ['2024-01'], known: false },
      { account: 'Savings', months: ['2024-01'], known: false },
      { account: 'Card', months: ['2024-02'], known: true },
    ]);
  });

  it('does not join months that are apart in time, whatever order they come in', () => {
    const months = [month('2024-03', ['Card']), month('2023-12', ['Card']), month('2024-01', ['Card'])];
    expect(missingRuns(months).map((r) => r.months)).toEqual([['2023-12', '2024-01'], ['2024-03']]);
  });

  it('says one month and a run that is marked', () => {
    expect(runText({ account: 'Card', months: ['2024-03'], known: false })).toBe('Card: 1 month missing, Mar 2024');
    expect(runText({ account: 'Card', months: ['2024-03', '2024-04'], known: true })).toBe(
      "Card: 2 months marked as can't be got, Mar 2024 – Apr 2024",
    );
  });
});
