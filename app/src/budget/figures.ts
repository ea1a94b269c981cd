// The few figures the budget screens work out themselves from the service's decimal text: which
// bill dominates, the words of a flag, whether a split adds up, the sum of minimums and of bills,
// trend averages and the comparison of the two payoff orders. All exact (see decimal.ts).
import { formatMoney } from '../formats/money';
import type { Bill, Debt, Payoff, PayoffPair, SplitPart } from '../wire';
import { compare, divideTo2, parseDecimal, sign, sub, sum, to2, toText, centsOf, ZERO, type Dec } from './decimal';

/** A bill name and the account that may end it in parentheses: "Rent (Joint)" → Rent, Joint. */
export function splitBillName(name: string): { name: string; account: string | null } {
  const m = /^(.*?) \((.*)\)$/s.exec(name);
  return m ? { name: m[1], account: m[2] } : { name, account: null };
}

/** The bill that most of the total is: the first of the largest, when it is over half of it. */
export function dominantBill(due: [string, string, string][], total: string): [string, string, string] | null {
  let top: [string, string, string] | null = null;
  for (const bill of due) {
    const amount = parseDecimal(bill[2]);
    if (!amount) continue;
    if (top === null || compare(amount, parseDecimal(top[2])!) > 0) top = bill;
  }
  const all = parseDecimal(total);
  if (!top || !all) return null;
  const doubled = parseDecimal(top[2])!;
  return compare({ units: doubled.units * 2n, scale: doubled.scale }, all) > 0 ? top : null;
}

/** A flag with its first "about {number}" shown as money. */
export function flagText(flag: string): string {
  return flag.replace(/about (-?\d+(?:\.\d+)?)/, (_, n: string) => `about ${formatMoney(n)}`);
}

/** The minimums of the debts that still have a balance, as exact text with two decimals. */
export function minimumsTotal(debts: Debt[]): string {
  const counted: Dec[] = debts
    .filter((d) => {
      const balance = parseDecimal(d.balance);
      return balance !== null && sign(balance) > 0;
    })
    .map((d) => parseDecimal(d.minimum) ?? ZERO);
  return toText(to2(sum(counted)));
}

/** The smallest number of months after which one of the order's debts is paid off, if any. */
function firstPayoff(p: Payoff): number | null {
  const after = p.debts.map((d) => d.paid_off_after).filter((n) => n > 0);
  return after.length > 0 ? Math.min(...after) : null;
}

export function comparison(result: PayoffPair): string {
  const d = sub(parseDecimal(result.snowball.total_interest) ?? ZERO, parseDecimal(result.avalanche.total_interest) ?? ZERO);
  const diff = to2(d);
  let text =
    sign(diff) > 0
      ? `Avalanche pays ${formatMoney(toText(diff))} less interest.`
      : sign(diff) < 0
        ? `Snowball pays ${formatMoney(toText({ units: -diff.units, scale: 2 }))} less interest.`
        : 'Both pay the same interest.';
  const s = firstPayoff(result.snowball);
  const a = firstPayoff(result.avalanche);
  if (s !== null && a !== null && s < a) text += ` Snowball pays off its first debt ${a - s} months sooner.`;
  return text;
}

export interface SplitCheck {
  ok: boolean;
  text: string;
}

/** Whether the parts add up to the row, and the line that says so. */
export function checkSplit(rowAmount: string, parts: SplitPart[]): SplitCheck {
  const row = centsOf(rowAmount) ?? 0n;
  const wanted = row < 0n ? -row : row;
  let total = 0n;
  let nonPositive = false;
  for (const p of parts) {
    // An empty or unreadable amount counts as nothing, and nothing is no part.
    const cents = centsOf(p.amount) ?? 0n;
    if (cents <= 0n) nonPositive = true;
    total += cents;
  }
  const remainder = wanted - total;
  if (remainder === 0n) {
    return nonPositive
      ? { ok: false, text: 'Every part needs an amount above zero.' }
      : { ok: true, text: 'The parts add up.' };
  }
  const money = formatMoney(toText({ units: remainder < 0n ? -remainder : remainder, scale: 2 }));
  return { ok: false, text: `${money} ${remainder > 0n ? 'still to assign' : 'too much'}` };
}

/** The sum of the bills' amounts, with two decimals. */
export function billsTotal(bills: Bill[]): string {
  return toText(to2(sum(bills.map((b) => parseDecimal(b.amount) ?? ZERO))));
}

/** The average of the months that aren't missing, with two decimals; null when every one is. */
export function trendAverage(months: string[], amounts: string[], missing: string[]): string | null {
  const counted = months.flatMap((m, i) => (missing.includes(m) ? [] : [parseDecimal(amounts[i]) ?? ZERO]));
  if (counted.length === 0) return null;
  return toText(divideTo2(sum(counted), counted.length));
}

