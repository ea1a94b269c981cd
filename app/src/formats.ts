// Formats and lists that several screens share. Money arrives as decimal text and is shown, never
// computed with, here: a decimal text is rounded digit by digit, so an amount of any size shows
// exactly the cents the records hold.
import type { Account, Doc, Ownership, Profile } from './client';

export const budgetCategories = [
  'Housing',
  'Support',
  'Utilities',
  'Insurance',
  'Education/childcare',
  'Groceries',
  'Dining',
  'Shopping',
  'Transport',
  'Health',
  'Personal',
  'Subscriptions',
  'Cash/ATM',
  'Card interest and fees',
  'Uncategorized',
] as const;

export const incomeTypes = ['Wages', 'Self-employment', 'Benefits', 'Other'] as const;

export const defaultOwnership: Record<Profile['kind'], Ownership> = {
  me: 'mine',
  joint: 'joint',
  poa: 'theirs',
  business: 'mine',
};

const EN_DASH = '\u2013';
const MINUS = '\u2212';

function groupThousands(digits: string): string {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

/** Rounds a plain decimal text to cents, ties away from zero; null when it isn't one. */
function centsOf(text: string): { negative: boolean; whole: string; cents: string } | null {
  const m = /^([+-]?)(\d*)(?:\.(\d*))?$/.exec(text.trim());
  if (!m || (m[2] === '' && (m[3] ?? '') === '')) return null;
  const frac = (m[3] ?? '').padEnd(3, '0');
  let whole = (m[2] || '0').replace(/^0+(?=\d)/, '');
  let cents = frac.slice(0, 2);
  const nonZero = /[1-9]/.test(m[2] + (m[3] ?? ''));
  if (frac[2] >= '5') {
    // Carry one cent through the digits, as written by hand.
    const all = (whole + cents).split('').map(Number);
    let i = all.length - 1;
    while (i >= 0 && all[i] === 9) all[i--] = 0;
    if (i < 0) all.unshift(1);
    else all[i] += 1;
    const joined = all.join('');
    whole = joined.slice(0, -2) || '0';
    cents = joined.slice(-2);
  }
  return { negative: m[1] === '-' && nonZero, whole, cents };
}

/** An amount for display: "–" for none, "−" for negative, US grouping, two decimals. */
export function formatMoney(value: string | number | null | undefined): string {
  if (value === null || value === undefined) return EN_DASH;
  let text: string;
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) return EN_DASH;
    text = String(value);
    if (/e/i.test(text)) {
      // Too large or too small for plain digits; the two-decimal form is then exact enough.
      const sign = value < 0 ? MINUS : '';
      return sign + new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(Math.abs(value));
    }
  } else {
    text = value;
  }
  const parts = centsOf(text);
  if (!parts) {
    const n = Number(text);
    return Number.isFinite(n) && text.trim() !== '' ? formatMoney(n) : EN_DASH;
  }
  return (parts.negative ? MINUS : '') + groupThousands(parts.whole) + '.' + parts.cents;
}

function localDate(text: string): Date | null {
  const m = /^(\d{4})-(\d{2})(?:-(\d{2}))?/.exec(text);
  if (!m) return null;
  return new Date(Number(m[1]), Number(m[2]) - 1, m[3] ? Number(m[3]) : 1);
}

/** "2024-03" → "Mar 2024". */
export function monthLabel(month: string): string {
  const d = localDate(month);
  if (!d) return month;
  return d.toLocaleDateString('en-US', { month: 'short', year: 'numeric' });
}

/** Two days as a range: "Mar 1 – Mar 31, 2024", the year on the start only when it differs. */
export function periodLabel(start: string | null | undefined, end: string | null | undefined): string {
  if (!start || !end) return EN_DASH;
  const s = localDate(start);
  const e = localDate(end);
  if (!s || !e) return EN_DASH;
  const endText = e.toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' });
  const startText =
    s.getFullYear() === e.getFullYear()
      ? s.toLocaleDateString('en-US', { month: 'short', day: 'numeric' })
      : s.toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' });
  return `${startText} ${EN_DASH} ${endText}`;
}

// Noon keeps the day the same whatever the time zone's daylight-saving shifts do.
function noon(day: string): Date {
  return new Date(`${day}T12:00:00`);
}

/** "2024-03-04" → "Mar 4". */
export function dayLabel(day: string): string {
  return noon(day).toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
}

/** "2024-03-04" → "Mon, Mar 4". */
export function weekdayLabel(day: string): string {
  return noon(day).toLocaleDateString('en-US', { weekday: 'short', month: 'short', day: 'numeric' });
}

/** 1 → "1st", 12 → "12th", 23 → "23rd". */
export function ordinal(n: number): string {
  const tens = n % 100;
  if (tens >= 11 && tens <= 13) return `${n}th`;
  switch (n % 10) {
    case 1:
      return `${n}st`;
    case 2:
      return `${n}nd`;
    case 3:
      return `${n}rd`;
    default:
      return `${n}th`;
  }
}

/** The id of a new profile or account, made from its name. */
export function idFromName(name: string): string {
  let id = name.toLowerCase().replace(/[^a-z0-9]+/g, '-');
  if (id.startsWith('-')) id = id.slice(1);
  if (id.endsWith('-')) id = id.slice(0, -1);
  id = id.slice(0, 32);
  return id === '' ? 'x' : id;
}

export function deviceLabel(kind: string | null | undefined): string {
  if (kind === 'touchid') return 'Touch ID';
  if (kind === 'hello') return 'Windows Hello';
  return "this device's keychain";
}

export function ownershipOf(doc: Doc, account: Account): Ownership {
  if (account.ownership) return account.ownership;
  const profile = doc.profiles.find((p) => p.id === account.profile);
  return defaultOwnership[profile?.kind ?? 'me'] ?? 'mine';
}

const SLICE = 32768;

/** Standard padded base64 of bytes, converted a slice at a time so no one step takes them all. */
export function bytesToBase64(bytes: Uint8Array): string {
  const pieces: string[] = [];
  for (let i = 0; i < bytes.length; i += SLICE) {
    pieces.push(String.fromCharCode(...bytes.subarray(i, i + SLICE)));
  }
  return btoa(pieces.join(''));
}

/** A chosen or dropped file's whole content as standard padded base64. */
export async function fileToBase64(file: Blob): Promise<string> {
  return bytesToBase64(new Uint8Array(await file.arrayBuffer()));
}
