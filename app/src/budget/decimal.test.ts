import { describe, expect, it } from 'vitest';
import {
  absText,
  centsOf,
  cleanAmount,
  cleanDebtFigure,
  divideTo2,
  isNegative,
  parseDecimal,
  sum,
  toText,
  turned,
} from './decimal';

const total = (...texts: string[]) => toText(sum(texts.map((t) => parseDecimal(t)!)));

describe('decimal text', () => {
  it.each([
    ['40.004', 4000n],
    ['5.096', 510n],
    ['45.10', 4510n],
    ['0.005', 1n],
    ['-0.005', 0n], // a half goes towards plus infinity
    ['-0.006', -1n],
    ['-45.1', -4510n],
    ['.5', 50n],
    ['7.', 700n],
    ['', null],
    ['abc', null],
    ['1e3', null],
    ['0x10', null],
    ['Infinity', null],
    ['1.2.3', null],
  ])('cents of %j are %s', (text, cents) => {
    expect(centsOf(text)).toBe(cents);
  });

  it('adds without drift and keeps the exact digits', () => {
    expect(total('0.1', '0.2')).toBe('0.3');
    expect(total('9.99', '15', '120.5')).toBe('145.49');
    expect(total('40.004', '5.096')).toBe('45.100');
    expect(total('-0.5', '0.25')).toBe('-0.25');
    expect(total('99999999999999999.99', '0.01')).toBe('100000000000000000.00');
  });

  it.each([
    ['150', 2, '75.00'],
    ['100', 3, '33.33'],
    ['0.05', 2, '0.03'], // half away from zero
    ['-0.05', 2, '-0.03'],
    ['200', 3, '66.67'],
  ])('%s divided by %d is %s', (text, count, expected) => {
    expect(toText(divideTo2(parseDecimal(text)!, count))).toBe(expected);
  });

  it('turns signs and drops them exactly', () => {
    expect(turned('-12.5')).toBe('12.5');
    expect(turned('240')).toBe('-240');
    expect(absText('-0.10')).toBe('0.10');
    expect(turned('x')).toBeNull();
    expect([isNegative('-12.5'), isNegative('0'), isNegative('-0.00'), isNegative(null)]).toEqual([true, false, false, false]);
  });

  it('keeps only what a typed amount means', () => {
    expect(cleanAmount(' $1,200.50 ')).toBe('1200.50');
    expect(cleanDebtFigure('19.9 %')).toBe('19.9');
    expect(cleanDebtFigure('$1,000')).toBe('1000');
  });
});
