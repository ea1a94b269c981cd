import { describe, expect, it } from 'vitest';
import { debtProblems, goalProblems, goalsToSend, incomeProblem, isAmount, isDay, limitProblems } from './planChecks';

const goal = { name: 'Holiday', kind: 'savings' as const, target: '1500', by: '2027-06-01', account: 'Savings' };
const debt = { name: 'Visa', balance: '1200', apr: '19.9', minimum: '35' };

describe('what the service can read', () => {
  // The service reads each of these as an amount; a page check must not refuse one of them.
  it.each(['5', '5.', '.5', '+5', '-5', '1500.25', '1e3', ' 7 '])('%j is an amount', (t) => expect(isAmount(t)).toBe(true));
  it.each(['', '-', '.', '12abc', '1.2.3', 'e3', '0x10'])('%j is not', (t) => expect(isAmount(t)).toBe(false));
  it.each([
    ['2027-06-01', true],
    ['2028-02-29', true],
    ['2027-02-29', false],
    ['2027-02-30', false],
    ['2027-6-1', false],
    ['', false],
  ])('%j is a day: %s', (t, ok) => expect(isDay(t)).toBe(ok));
});

describe('the sentences that name a field', () => {
  it.each([
    [{}, ''],
    [{ by: '' }, "Give the goal 'Holiday' a date."],
    // A date typed that reads as no day comes as typed (the date field hands it on so).
    [{ by: '06/31/2027' }, "The date of the goal 'Holiday' isn't a date."],
    [{ by: '2027-02-30' }, "The date of the goal 'Holiday' isn't a date."],
    [{ target: '' }, "Give the goal 'Holiday' an amount."],
    [{ target: '12abc' }, "The amount of the goal 'Holiday' isn't a number."],
    [{ name: '', by: '', target: '' }, 'Give the goal a date. Give the goal an amount.'],
    // The service names these itself.
    [{ name: '' }, ''],
    [{ account: '' }, ''],
    // A debt goal's amount is not shown: it is never asked for.
    [{ kind: 'debt', target: '' }, ''],
    [{ kind: 'debt', target: 'x', by: '' }, "Give the goal 'Holiday' a date."],
  ])('goal %j: %j', (over, text) => expect(goalProblems([{ ...goal, ...over } as typeof goal])).toBe(text));

  it('sends a debt goal whose hidden amount does not read as 0, and leaves the rest as typed', () => {
    const goals = [goal, { ...goal, kind: 'debt' as const, target: '' }, { ...goal, kind: 'debt' as const, target: '12abc' }, { ...goal, kind: 'debt' as const, target: '40' }];
    expect(goalsToSend(goals).map((g) => g.target)).toEqual(['1500', '0', '0', '40']);
  });

  it.each([
    [{}, ''],
    [{ balance: '' }, "Give the debt 'Visa' a balance."],
    [{ apr: '' }, "Give the debt 'Visa' an APR."],
    [{ minimum: 'abc' }, "The minimum payment of the debt 'Visa' isn't a number."],
    [{ name: '', balance: '', apr: '1O' }, "Give the debt a balance. The APR of the debt isn't a number."],
  ])('debt %j: %j', (over, text) => expect(debtProblems([{ ...debt, ...over }])).toBe(text));

  it('names a limit without an amount or with one that is no number, and an income that is none', () => {
    expect(
      limitProblems([
        { name: 'Dining', categories: ['Dining'], monthly: '' },
        { name: 'Shopping', categories: ['Shopping'], monthly: '7OO' },
        { name: 'Other', categories: ['Personal'], monthly: '300' },
      ]),
    ).toBe("Give the limit 'Dining' an amount per month. The amount per month of the limit 'Shopping' isn't a number.");
    expect([incomeProblem(''), incomeProblem('3680'), incomeProblem('3,68O')]).toEqual(['', '', "The income for each month isn't a number."]);
  });
});
