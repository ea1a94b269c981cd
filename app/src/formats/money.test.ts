import { describe, expect, it } from 'vitest';
import { formatMoney } from './money';

describe('formatMoney', () => {
  it.each([
    [null, '–'],
    [undefined, '–'],
    [0, '0.00'],
    ['0', '0.00'],
    ['-0.00', '0.00'],
    [-0, '0.00'],
    [-1234567.891, '−1,234,567.89'],
    ['-1234567.891', '−1,234,567.89'],
    [-0.001, '−0.00'],
    ['-0.001', '−0.00'],
    [1234.5, '1,234.50'],
    [-12, '−12.00'],
    ['999.995', '1,000.00'],
    ['-0.005', '−0.01'],
    ['1.005', '1.01'],
    [1.005, '1.01'],
    ['0.994', '0.99'],
    ['12345678901234567890.125', '12,345,678,901,234,567,890.13'],
    ['+7', '7.00'],
    ['.5', '0.50'],
    ['abc', '–'],
    ['', '–'],
  ])('%j → %s', (value, shown) => {
    expect(formatMoney(value as string | number | null)).toBe(shown);
  });

  it('never shows a hyphen-minus', () => {
    for (const v of ['-1', -1, '-1000000.5', -0.004]) expect(formatMoney(v)).not.toContain('-');
  });
});
