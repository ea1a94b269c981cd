import { describe, expect, it } from 'vitest';
import { deviceLabel, idFromName } from './names';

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

describe('deviceLabel', () => {
  it.each([
    ['touchid', 'Touch ID'],
    ['hello', 'Windows Hello'],
    ['keychain', "this device's keychain"],
    [null, "this device's keychain"],
  ])('deviceLabel %s → %s', (kind, label) => expect(deviceLabel(kind)).toBe(label));
});
