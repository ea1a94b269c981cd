import { describe, expect, it } from 'vitest';
import { billsTotal, checkSplit, comparison, dominantBill, flagText, minimumsTotal, splitBillName, trendAverage } from './figures';
import type { Bill, Payoff } from '../wire';

const MINUS = '\u2212';

describe('budget figures', () => {
  it.each([
    ['Rent (Joint checking)', 'Rent', 'Joint checking'],
    ['Rent (Joint (old))', 'Rent', 'Joint (old)'],
    ['Gym (Mon) monthly', 'Gym (Mon) monthly', null],
    ['Netflix', 'Netflix', null],
    ['(Visa)', '(Visa)', null],
  ])('bill name %j shows %j with account %j', (full, name, account) => {
    expect(splitBillName(full)).toEqual({ name, account });
  });

  it.each([
    [['40', '100', '100'], '240', null],
    [['30', '100'], '130', 1],
    [['100', '100'], '200', null],
    [['50.01', '50'], '100.01', 0],
    [[], '0', null],
  ])('bills %j of %s: the dominant one is entry %s', (amounts, total, index) => {
    const due = amounts.map((a, i) => [`Bill ${i}`, '2024-03-15', a] as [string, string, string]);
    expect(dominantBill(due, total)).toBe(index === null ? null : due[index]);
  });

  it.each([
    ['about 1234.5 more than usual', 'about 1,234.50 more than usual'],
    ['about -20 less; about 3 again', `about ${MINUS}20.00 less; about 3 again`],
    ['New merchant', 'New merchant'],
    ['roughly about twice', 'roughly about twice'],
  ])('flag %j reads %j', (flag, shown) => {
    expect(flagText(flag)).toBe(shown);
  });

  it.each([
    [['45.10', '0.00'], false, 'Every part needs an amount above zero.'],
    [['40.00', '5.10'], true, 'The parts add up.'],
    [['40.00', '5.00'], false, '0.10 still to assign'],
    [['40.00', '6.00'], false, '0.90 too much'],
    [['40.004', '5.096'], true, 'The parts add up.'],
    [['40.005', '5.095'], false, '0.01 too much'], // 4001 + 510 cents
    [['45.10', ''], false, 'Every part needs an amount above zero.'],
    [['45.10', 'abc'], false, 'Every part needs an amount above zero.'],
    [['50', '-4.90'], false, 'Every part needs an amount above zero.'],
    [['20', '20', '5.1'], true, 'The parts add up.'],
  ])('parts %j of a -45.10 row', (amounts, ok, text) => {
    expect(checkSplit('-45.10', amounts.map((amount) => ({ category: 'Groceries', amount })))).toEqual({ ok, text });
  });

  it('adds up minimums of debts with a balance, and bills, exactly', () => {
    const debt = (balance: string, minimum: string) => ({ name: 'd', balance, apr: '0', minimum });
    expect(minimumsTotal([debt('500', '25'), debt('0', '40')])).toBe('25.00');
    expect(minimumsTotal([debt('0.10', '0.1'), debt('x', '9'), debt('3', ''), debt('1', '0.2')])).toBe('0.30');
    const bill = (amount: string) => ({ amount }) as Bill;
    expect(billsTotal([bill('9.99'), bill('15'), bill('120.5')])).toBe('145.49');
    expect(billsTotal([])).toBe('0.00');
  });

  it.each([
    [['100', '0', '50'], ['2024-02'], '75.00'],
    [['100', '0', '50'], [], '50.00'],
    [['0.01', '0', '0.02'], ['2024-02'], '0.02'], // 0.015 rounds away from zero
    [['1', '2', '3'], ['2024-01', '2024-02', '2024-03'], null],
  ])('trend %j missing %j averages %s', (amounts, missing, average) => {
    expect(trendAverage(['2024-01', '2024-02', '2024-03'], amounts, missing)).toBe(average);
  });

  const order = (interest: string, after: number[]): Payoff => ({
    months: 12,
    debt_free: '2025-03',
    total_interest: interest,
    debts: after.map((paid_off_after) => ({ paid_off_after, paid_off: '2025-01' })),
  });
  it.each([
    [order('412.30', [4, 14]), order('380.05', [9, 13]), 'Avalanche pays 32.25 less interest. Snowball pays off its first debt 5 months sooner.'],
    [order('10', [3]), order('12.5', [3]), 'Snowball pays 2.50 less interest.'],
    [order('10', [0, 0]), order('10.00', [0, 0]), 'Both pay the same interest.'],
    [order('10', [6]), order('10', [2]), 'Both pay the same interest.'],
  ])('compares the two orders', (snowball, avalanche, text) => {
    expect(comparison({ snowball, avalanche })).toBe(text);
  });
});
