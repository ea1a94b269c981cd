import { describe, expect, it } from 'vitest';
import {
  bytesToBase64,
  dayLabel,
  deviceLabel,
  formatMoney,
  idFromName,
  monthLabel,
  ordinal,
  ownershipOf,
  periodLabel,
  weekdayLabel,
} from './formats';
import type { Doc } from './client';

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

describe('idFromName', () => {
  const longName = 'a'.repeat(31) + ' ' + 'b'.repeat(3);
  it.each([
    ['  Joint checking!', 'joint-checking'],
    ['***', 'x'],
    ['', 'x'],
    [longName, 'a'.repeat(31) + '-'],
    ['Café Crème', 'caf-cr-me'],
    ['Dad’s  ISA 2024', 'dad-s-isa-2024'],
    ['Ĳsselmeer жильё', 'sselmeer'],
    ['x'.repeat(40), 'x'.repeat(32)],
  ])('%j → %s', (name, id) => expect(idFromName(name)).toBe(id));
});

describe('devices and ownership', () => {
  it.each([
    ['touchid', 'Touch ID'],
    ['hello', 'Windows Hello'],
    ['keychain', "this device's keychain"],
    [null, "this device's keychain"],
  ])('deviceLabel %s → %s', (kind, label) => expect(deviceLabel(kind)).toBe(label));

  const doc: Doc = {
    profiles: [
      { id: 'us', kind: 'joint', label: 'Us', people: [] },
      { id: 'dad', kind: 'poa', label: 'Dad', people: [] },
      { id: 'shop', kind: 'business', label: 'Shop', people: [] },
    ],
    accounts: [],
    statement_account: {},
    history: [],
  };
  it.each([
    ['us', undefined, 'joint'],
    ['dad', undefined, 'theirs'],
    ['shop', undefined, 'mine'],
    ['gone', undefined, 'mine'],
    ['dad', 'mine', 'mine'],
  ] as const)('profile %s, own %s → %s', (profile, ownership, expected) => {
    expect(ownershipOf(doc, { id: 'a', name: 'A', account_type: 'checking', profile, ownership })).toBe(expected);
  });
});

describe('base64', () => {
  it('matches the standard padded alphabet across slice boundaries', () => {
    const bytes = new Uint8Array(32768 * 2 + 5).map((_, i) => (i * 7 + 3) & 0xff);
    expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
    expect(bytesToBase64(new Uint8Array([0xfb, 0xff]))).toBe('+/8=');
    expect(bytesToBase64(new Uint8Array())).toBe('');
  });
});
