// Money as the page shows it. Amounts arrive as decimal text and are shown, never computed with,
// here: a decimal text is rounded digit by digit, so an amount of any size shows exactly the cents
// the records hold.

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
