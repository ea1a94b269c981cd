// Exact arithmetic on decimal text for the few figures the budget screens work out themselves
// (the split check in cents, the bills total, the sum of minimums, trend averages, the interest
// difference of the two payoff orders). Amounts are held as a whole number of units at a power
// of ten, so 40.004 + 5.096 is exactly 45.1 and a total never drifts by a cent.

export interface Dec {
  units: bigint;
  scale: number;
}

// Plain decimal text only: no exponent, no hexadecimal, no "Infinity", as typed by a person.
const DECIMAL = /^([+-]?)(\d+\.?\d*|\.\d+)$/;

export function parseDecimal(value: string | number | null | undefined): Dec | null {
  if (value === null || value === undefined) return null;
  const text = typeof value === 'number' ? (Number.isFinite(value) ? String(value) : '') : value.trim();
  const m = DECIMAL.exec(text);
  if (!m) return null;
  const [whole, frac = ''] = m[2].split('.');
  const units = BigInt((whole || '0') + frac);
  return { units: m[1] === '-' ? -units : units, scale: frac.length };
}

const TEN = 10n;
const pow10 = (n: number): bigint => TEN ** BigInt(n);

function atScale(d: Dec, scale: number): bigint {
  return d.units * pow10(scale - d.scale);
}

export const ZERO: Dec = { units: 0n, scale: 0 };

export function add(a: Dec, b: Dec): Dec {
  const scale = Math.max(a.scale, b.scale);
  return { units: atScale(a, scale) + atScale(b, scale), scale };
}

export function negate(d: Dec): Dec {
  return { units: -d.units, scale: d.scale };
}

export function abs(d: Dec): Dec {
  return d.units < 0n ? negate(d) : d;
}

export function sub(a: Dec, b: Dec): Dec {
  return add(a, negate(b));
}

/** -1, 0 or 1 as a is below, equal to or above b. */
export function compare(a: Dec, b: Dec): number {
  const d = sub(a, b).units;
  return d < 0n ? -1 : d > 0n ? 1 : 0;
}

export function sign(d: Dec): number {
  return compare(d, ZERO);
}

export function sum(list: Dec[]): Dec {
  return list.reduce(add, ZERO);
}

/** Plain decimal text of the exact value, as `formatMoney` takes it. */
export function toText(d: Dec): string {
  const negative = d.units < 0n;
  let digits = (negative ? -d.units : d.units).toString();
  if (d.scale === 0) return (negative ? '-' : '') + digits;
  digits = digits.padStart(d.scale + 1, '0');
  return `${negative ? '-' : ''}${digits.slice(0, -d.scale)}.${digits.slice(-d.scale)}`;
}

// Integer division rounding a half away from zero.
function divRound(n: bigint, d: bigint): bigint {
  const negative = n < 0n !== d < 0n;
  const an = n < 0n ? -n : n;
  const ad = d < 0n ? -d : d;
  const q = (2n * an + ad) / (2n * ad);
  return negative ? -q : q;
}

/** The value divided by a whole count, with two decimals (a half away from zero). */
export function divideTo2(d: Dec, count: number): Dec {
  return { units: divRound(atScale(d, Math.max(d.scale, 2)), BigInt(count) * pow10(Math.max(d.scale, 2) - 2)), scale: 2 };
}

/** The value with two decimals (a half away from zero). */
export function to2(d: Dec): Dec {
  return divideTo2(d, 1);
}

/**
 * Whole cents of a typed amount: the value times 100 rounded to the nearest whole number, a
 * half going towards plus infinity; null for text that is no number.
 */
export function centsOf(value: string | null | undefined): bigint | null {
  const d = parseDecimal(value);
  if (!d) return null;
  // floor(x * 100 + 1/2) with x = units / 10^scale
  const den = 2n * pow10(d.scale);
  const num = d.units * 200n + pow10(d.scale);
  const q = num / den;
  return num < 0n && q * den !== num ? q - 1n : q;
}

/** What the budget screens keep of a typed amount: no "$", "," or white space. */
export function cleanAmount(typed: string): string {
  return typed.replace(/[$,\s]/g, '');
}

/** A typed debt figure: as `cleanAmount`, and no "%" either. */
export function cleanDebtFigure(typed: string): string {
  return typed.replace(/[$,%\s]/g, '');
}

/** The text of an amount with its sign turned, for sentences that read it the other way round. */
export function turned(value: string | null | undefined): string | null {
  const d = parseDecimal(value);
  return d ? toText(negate(d)) : null;
}

/** The text of an amount without its sign. */
export function absText(value: string | null | undefined): string | null {
  const d = parseDecimal(value);
  return d ? toText(abs(d)) : null;
}

/** True when the text is a number below zero. */
export function isNegative(value: string | null | undefined): boolean {
  const d = parseDecimal(value);
  return d !== null && sign(d) < 0;
}
