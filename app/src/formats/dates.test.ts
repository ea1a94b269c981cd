import { describe, expect, it } from 'vitest';
import { dayLabel, monthLabel, ordinal, periodLabel, weekdayLabel } from './dates';

describe('dates', () => {
  it.each([
    ['2024-09', 'Sep 2024'],
    ['2024-03', 'Mar 2024'],
    ['2023-12', 'Dec 2023'],
    ['2025-01', 'Jan 2025'],
  ])('monthLabel %s → %s', (m, shown) => expect(monthLabel(m)).toBe(shown));

  it.each([
    ['2024-03-01', '2024-03-31', 'Mar 1 – Mar 31, 2024'],
    ['2024-01-15', '2024-02-14', 'Jan 15 – Feb 14, 2024'],
    ['2023-12-15', '2024-01-14', 'Dec 15, 2023 – Jan 14, 2024'],
    ['2024-03-01', null, '–'],
    [null, '2024-03-31', '–'],
    ['', '2024-03-31', '–'],
  ])('periodLabel %s..%s → %s', (s, e, shown) => expect(periodLabel(s, e)).toBe(shown));

  it.each([
    ['2024-03-04', 'Mar 4', 'Mon, Mar 4'],
    ['2024-12-31', 'Dec 31', 'Tue, Dec 31'],
    ['2024-03-10', 'Mar 10', 'Sun, Mar 10'],
  ])('%s → %s / %s', (d, day, weekday) => {
    expect(dayLabel(d)).toBe(day);
    expect(weekdayLabel(d)).toBe(weekday);
  });

  it.each([
    [1, '1st'],
    [2, '2nd'],
    [3, '3rd'],
    [4, '4th'],
    [11, '11th'],
    [12, '12th'],
    [13, '13th'],
    [21, '21st'],
    [22, '22nd'],
    [23, '23rd'],
    [31, '31st'],
    [111, '111th'],
    [112, '112th'],
    [101, '101st'],
  ])('ordinal %i → %s', (n, shown) => expect(ordinal(n)).toBe(shown));
});
