// How hard a new passphrase is to guess, as advice while it is typed. A character-pool estimate
// is capped for passphrases made of a few words, for one or two long words, and for common
// passphrases, because those are what guessers try first. The passphrase never leaves the page
// for this, and nothing is refused on its account: the records' own rule is the length.
//
// Lengths and characters are UTF-16 code units, as the page's strings count them.

export const commonPassphrases = [
  'password',
  'passw0rd',
  'qwerty',
  'letmein',
  'iloveyou',
  'welcome',
  'admin',
  'monkey',
  'dragon',
  'football',
  'baseball',
  'sunshine',
  'princess',
  'abc123',
  '123456',
  '1234567890',
  'trustno1',
  'vault',
  'money',
  'corvelle',
];

export type StrengthLabel = 'weak' | 'fair' | 'strong';

export interface Strength {
  bits: number;
  label: StrengthLabel;
  hint: string;
}

const LOOK_ALIKES: Record<string, string> = {
  '0': 'o',
  '1': 'i',
  '!': 'i',
  '|': 'i',
  '3': 'e',
  '4': 'a',
  '@': 'a',
  '5': 's',
  $: 's',
  '7': 't',
};

function isWord(piece: string): boolean {
  return piece.length >= 3 && /[aeiouy]/.test(piece) && !/[^aeiouy]{6,}/.test(piece);
}

/** Each hint, by the label it comes with ("weak" for the first two). */
export const HINTS = {
  short: 'Use at least 10 characters.',
  easy: 'Easy to guess. Try four or five unrelated words.',
  fair: 'OK. One more unrelated word makes it much harder to guess.',
  strong: 'Hard to guess. Write it down somewhere safe, or keep your recovery code.',
} as const;

export function passphraseStrength(passphrase: string): Strength {
  const t = passphrase.trim();
  const lower = t.toLowerCase();
  if (t.length === 0) return { bits: 0, label: 'weak', hint: '' };

  let pool = 0;
  if (/[a-z]/.test(t)) pool += 26;
  if (/[A-Z]/.test(t)) pool += 26;
  if (/[0-9]/.test(t)) pool += 10;
  if (/[^a-zA-Z0-9]/.test(t)) pool += 20;

  let count = 0;
  for (let i = 0; i < t.length; i++) {
    const code = t.charCodeAt(i);
    const repeat = i > 0 && code === t.charCodeAt(i - 1);
    let run = false;
    if (i >= 2) {
      const step = code - t.charCodeAt(i - 1);
      run = (step === 1 || step === -1) && step === t.charCodeAt(i - 1) - t.charCodeAt(i - 2);
    }
    count += repeat || run ? 0.25 : 1;
  }
  let bits = count * Math.log2(Math.max(pool, 2));

  const plain = lower.replace(/[0-9!|@$]/g, (ch) => LOOK_ALIKES[ch] ?? ch);
  const words = plain.split(/[^a-z]+/).filter(isWord);
  const w = words.length;
  const s = words.reduce((sum, word) => sum + word.length, 0);
  const m = words.reduce((most, word) => Math.max(most, word.length), 0);

  if (w >= 2 && s >= 0.7 * t.length) bits = Math.min(bits, 11 * w + 4);
  if (m >= 4 && m >= 0.5 * t.length && w <= 2) bits = Math.min(bits, 16 + (t.length - m) * 3.3 + (w - 1) * 11);
  if (commonPassphrases.some((common) => lower.includes(common))) bits = Math.min(bits, 20);

  const rounded = Math.floor(bits + 0.5);
  if (t.length < 10) return { bits: rounded, label: 'weak', hint: HINTS.short };
  if (rounded < 40) return { bits: rounded, label: 'weak', hint: HINTS.easy };
  if (rounded < 56) return { bits: rounded, label: 'fair', hint: HINTS.fair };
  return { bits: rounded, label: 'strong', hint: HINTS.strong };
}
