import { describe, expect, it } from 'vitest';
import { ownershipOf } from './vocabulary';
import type { Doc } from './wire';

describe('ownershipOf', () => {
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
