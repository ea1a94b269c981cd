import { describe, expect, it } from 'vitest';
import { passphraseStrength } from './strength';

const SHORT = 'Use at least 10 characters.';
const EASY = 'Easy to guess. Try four or five unrelated words.';
const OK = 'OK. One more unrelated word makes it much harder to guess.';
const HARD = 'Hard to guess. Write it down somewhere safe, or keep your recovery code.';

describe('passphraseStrength', () => {
  it.each([
    // one vowel ten times: each repeat counts a quarter
    ['aaaaaaaaaa', 15, 'weak', EASY],
    // a run up the alphabet, then capped as one long word
    ['abcdefghij', 16, 'weak', EASY],
    ['1357924680', 33, 'weak', EASY],
    // four, then five unrelated words: the few-words cap, then the pool
    ['plum kite fern salt', 48, 'fair', OK],
    ['cloud river mango tulip brick', 59, 'strong', HARD],
    // "1" reads as "i" and joins the word: one long word of 11
    ['correcthorse12', 19, 'weak', EASY],
    // one word of five is capped at 16, and it is too short anyway
    ['short', 16, 'weak', SHORT],
    ['   ', 0, 'weak', ''],
    ['', 0, 'weak', ''],
    // trimmed to eight characters; "!" reads as "i", making the word "vilp"
    ['  Zq#8v!Lp  ', 29, 'weak', SHORT],
    // 51 bits from the pool, but under ten characters
    ['Zq#8x%Lp', 51, 'weak', SHORT],
    // common passphrases anywhere, in any case
    ['xqzjwMONEYkvbn', 20, 'weak', EASY],
    ['Vault-9f3Kx!Qz2pR', 20, 'weak', EASY],
    ['my corvelle 8Hq!zP2x', 20, 'weak', EASY],
    // a downward run broken by a repeat; the whole reads as one word
    ['zyxwvvutsr', 16, 'weak', EASY],
    // "$", "7", "@" and "4" read as letters and make one long word
    ['Tk9#mQ2$vLx7@pW4', 39, 'weak', EASY],
    ['Tk9#mQ2%vLx8^pW6', 102, 'strong', HARD],
  ])('%j → %i bits, %s', (passphrase, bits, label, hint) => {
    expect(passphraseStrength(passphrase)).toEqual({ bits, label, hint });
  });

  it('counts a character outside basic Latin once in the pool and ends a word there', () => {
    // "é" splits two words ("jazz", "bluekite") where ASCII would make one long word
    expect(passphraseStrength('jazzébluekite').bits).toBe(26);
    expect(passphraseStrength('jazzbluekite').bits).toBe(16);
    expect(passphraseStrength('éééééééééééé').bits).toBe(passphraseStrength('------------').bits);
  });
});
