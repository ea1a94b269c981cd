import { describe, expect, it } from 'vitest';
import { spelledCode } from './spelled';

describe('spelledCode', () => {
  it.each([
    ['ABCDE-FGHJK-MNPQR-STVWX-YZ012', 'A, B, C, D, E. F, G, H, J, K. M, N, P, Q, R. S, T, V, W, X. Y, Z, 0, 1, 2.'],
    // Digits stay digits, one by one: never read together as a number.
    ['10000-0000Z', '1, 0, 0, 0, 0. 0, 0, 0, 0, Z.'],
    ['K7M2Q', 'K, 7, M, 2, Q.'],
    ['', ''],
  ])('%s', (code, spelled) => {
    expect(spelledCode(code)).toBe(spelled);
  });

  it('keeps every character of the code, in order', () => {
    const code = 'K7M2Q-9XW4P-T3HZV-6NRC8-J5FDB';
    expect(spelledCode(code).replace(/[^0-9A-Z]/g, '')).toBe(code.replaceAll('-', ''));
  });
});
