// Records dated from today, as a household has them in the week after a download: statements that
// end today, yesterday, last week, last month or months ago, with each kind of pay the service
// tells apart, and the shapes a household's records take (limits, goals, debts, rules, splits,
// bills, an account marked theirs, one account, a card alone, nothing at all). Each shape is set up
// through the real shell the way the page would, so the answers are the service's own.
import type { Backend } from './realBackend';

/** Today as the service sees it: the backend runs in America/New_York. */
export function today(): string {
  return new Intl.DateTimeFormat('en-CA', { timeZone: 'America/New_York' }).format(new Date());
}

const DAY = 86_400_000;
const toTime = (iso: string) => Date.parse(`${iso}T00:00:00Z`);
const toIso = (t: number) => new Date(t).toISOString().slice(0, 10);
export const addDays = (iso: string, days: number) => toIso(toTime(iso) + days * DAY);
const lastDayOf = (year: number, month: number) => new Date(Date.UTC(year, month + 1, 0)).getUTCDate();

/** Every day from `from` to `to`, both included. */
function days(from: string, to: string): string[] {
  const out: string[] = [];
  for (let t = toTime(from); t <= toTime(to); t += DAY) out.push(toIso(t));
  return out;
}

/** The days of the months between `from` and `to` that `pick(year, month)` names. */
function monthly(from: string, to: string, pick: (year: number, month: number) => number[]): string[] {
  const out: string[] = [];
  const start = new Date(toTime(from));
  for (let y = start.getUTCFullYear(), m = start.getUTCMonth(); toTime(`${y}-${String(m + 1).padStart(2, '0')}-01`) <= toTime(to); m === 11 ? ((m = 0), y++) : m++) {
    for (const d of pick(y, m)) {
      const iso = `${y}-${String(m + 1).padStart(2, '0')}-${String(Math.min(d, lastDayOf(y, m))).padStart(2, '0')}`;
      if (iso >= from && iso <= to) out.push(iso);
    }
  }
  return out;
}

/** Every `step` days back from `anchor` while not before `from`. */
function every(step: number, anchor: string, from: string): string[] {
  const out: string[] = [];
  for (let d = anchor; d >= from; d = addDays(d, -step)) out.unshift(d);
  return out;
}

export type Pay = 'monthly-25' | 'monthly-1' | 'biweekly' | 'weekly' | 'twice-15-last' | 'twice-12-29' | 'irregular' | 'none';

type Row = [date: string, description: string, amount: string];

export function payRows(pay: Pay, from: string, to: string, who = 'NORTHWIND PAYROLL'): Row[] {
  const at = (dates: string[], amount: string) => dates.map((d): Row => [d, who, amount]);
  switch (pay) {
    case 'monthly-25':
      return at(monthly(from, to, () => [25]), '3200.00');
    case 'monthly-1':
      return at(monthly(from, to, () => [1]), '3200.00');
    case 'biweekly':
      return at(every(14, addDays(to, -2), from), '1480.00');
    case 'weekly':
      return at(every(7, addDays(to, -1), from), '740.00');
    case 'twice-15-last':
      return at(monthly(from, to, (y, m) => [15, lastDayOf(y, m)]), '1600.00');
    case 'twice-12-29':
      return at(monthly(from, to, () => [12, 29]), '1600.00');
    case 'irregular':
      return [9, 23, 41, 52, 80, 101]
        .map((back, i): Row => [addDays(to, -back), 'CLIENT INVOICE PAID', ['820.00', '1975.50', '312.00', '2400.00', '95.25', '1300.00'][i]])
        .filter(([d]) => d >= from)
        .sort();
    case 'none':
      return [];
  }
}

/** Groceries every four days, a bistro each week, and (with `bills`) rent, a phone and a streaming bill each month. */
export function spendingRows(from: string, to: string, bills = true): Row[] {
  const rows: Row[] = [];
  days(from, to).forEach((d, i) => {
    if (i % 4 === 1) rows.push([d, 'GREENLEAF GROCERY', `-${(48 + (i % 7) * 3.1).toFixed(2)}`]);
    if (i % 7 === 3) rows.push([d, 'CORNER BISTRO', `-${(18 + (i % 5) * 2.25).toFixed(2)}`]);
  });
  if (bills) {
    for (const d of monthly(from, to, () => [1])) rows.push([d, 'MAPLE PROPERTY RENT', '-1450.00']);
    for (const d of monthly(from, to, () => [5])) rows.push([d, 'NETFLIX.COM', '-15.99']);
    for (const d of monthly(from, to, () => [20])) rows.push([d, 'HARBOR MOBILE PHONE', '-45.00']);
  }
  return rows;
}

export function csv(rows: Row[], header = 'Date,Description,Amount'): Buffer {
  const sorted = [...rows].sort((a, b) => a[0].localeCompare(b[0]));
  return Buffer.from([header, ...sorted.map((r) => r.join(',')), ''].join('\n'));
}

/** A card's export: purchases as positive amounts and a payment, as card exports write them. */
export function cardCsv(from: string, to: string): Buffer {
  const rows: Row[] = spendingRows(from, to, false).map(([d, desc, amount]) => [d, desc, amount.slice(1)]);
  for (const d of monthly(from, to, () => [18])) rows.push([d, 'PAYMENT THANK YOU', '-400.00']);
  for (const d of monthly(from, to, () => [5])) rows.push([d, 'NETFLIX.COM', '15.99']);
  const sorted = rows.sort((a, b) => a[0].localeCompare(b[0]));
  return Buffer.from(['Transaction Date,Posted Date,Description,Amount', ...sorted.map(([d, desc, a]) => `${d},${d},${desc},${a}`), ''].join('\n'));
}

/** How the statements end, from today. */
export type Ends = 'today' | 'yesterday' | 'last week' | 'last month' | 'months ago';
const ENDS_BACK: Record<Ends, number> = { today: 0, yesterday: 1, 'last week': 7, 'last month': 33, 'months ago': 130 };

export interface Shape {
  name: string;
  /** Nothing imported when absent. */
  pay?: Pay;
  ends?: Ends;
  bills?: boolean;
  /** What more the household has, set up through the shell. */
  extra?: (b: Backend, r: Records) => Promise<void>;
}

export interface Records {
  from: string;
  to: string;
  /** The ids of the statements imported so far, in order. */
  ids: string[];
  import(name: string, data: Buffer): Promise<string>;
}

async function planWith(b: Backend, change: (plan: Record<string, unknown>) => Record<string, unknown>) {
  const plan = (await b.call('budget_plan')) as Record<string, unknown>;
  await b.call('save_budget_plan', { plan: change(plan) });
}

export const withLimits = (b: Backend) =>
  planWith(b, (p) => ({
    ...p,
    limits: [
      { name: 'Groceries', categories: ['Groceries'], monthly: '450' },
      { name: 'Dining', categories: ['Dining'], monthly: '120', rollover: true },
    ],
  }));

export async function withGoalsAndDebts(b: Backend) {
  const accounts = (await b.call('goal_accounts')) as string[];
  await planWith(b, (p) => ({
    ...p,
    goals: [
      { name: 'Holiday', kind: 'savings', target: '1500', by: addDays(today(), 200), account: accounts[0] ?? '' },
      { name: 'Visa gone', kind: 'debt', target: '0', by: addDays(today(), 400), account: '' },
    ],
    debts: [
      { name: 'Visa', balance: '2400.00', apr: '19.9', minimum: '60' },
      { name: 'Car loan', balance: '8200.00', apr: '6.4', minimum: '210' },
    ],
    debt_monthly: '450',
    strategy: 'avalanche',
    income_mode: 'lowest_of_three',
  }));
}

export async function withRulesAndSplit(b: Backend, r: Records) {
  await b.call('save_merchant_rules', { rules: [{ match: 'CORNER BISTRO', name: 'Corner Bistro', category: 'Dining' }, { match: 'HARBOR MOBILE', name: 'Harbor Mobile', category: 'Utilities' }] });
  const rows = (await b.call('spending_rows', { from: r.from, to: r.to })) as { row_id: string; amount: string; description: string }[];
  const grocery = rows.find((x) => x.description.includes('GREENLEAF'));
  if (!grocery) throw new Error('no grocery line to split');
  const cents = Math.round(Math.abs(Number(grocery.amount)) * 100);
  await b.call('set_split', { rowId: grocery.row_id, parts: [{ category: 'Groceries', amount: ((cents - 500) / 100).toFixed(2) }, { category: 'Personal', amount: '5.00' }] });
}

/** A second account, kept for a parent under a power of attorney: theirs. */
export async function withTheirs(b: Backend, r: Records, include = false) {
  await b.call('upsert_profile', { profile: { id: 'mum', kind: 'poa', label: 'Mum', people: [], principal: 'Ruth Rivera', agent: 'Sam Rivera' } });
  await b.call('upsert_account', { account: { id: 'mum-checking', name: 'Mum checking', account_type: 'checking', profile: 'mum' } });
  const id = await r.import('mum.csv', csv([...payRows('monthly-1', r.from, r.to, 'SOCIAL SECURITY'), ...spendingRows(r.from, r.to, false)]));
  await b.call('assign_statement', { id, account: 'mum-checking' });
  if (include) await planWith(b, (p) => ({ ...p, include_theirs: true }));
}

/** The household's own account, in a profile of its own, holding every statement imported so far. */
export async function withOwnAccount(b: Backend, r: Records, kind: 'me' | 'joint' = 'me') {
  await b.call('upsert_profile', { profile: { id: 'us', kind, label: 'Us', people: kind === 'joint' ? ['Sam Rivera', 'Alex Rivera'] : ['Sam Rivera'] } });
  await b.call('upsert_account', { account: { id: 'main', name: 'Everyday checking', account_type: 'checking', profile: 'us', institution: 'First Mutual', last4: '0042' } });
  for (const id of r.ids) await b.call('assign_statement', { id, account: 'main' });
}

export const SHAPES: Shape[] = [
  { name: 'salary on the 25th, statements to today', pay: 'monthly-25', ends: 'today' },
  { name: 'salary on the 25th, statements to yesterday', pay: 'monthly-25', ends: 'yesterday' },
  { name: 'salary on the 1st, statements to today', pay: 'monthly-1', ends: 'today' },
  { name: 'pay every two weeks, statements to yesterday', pay: 'biweekly', ends: 'yesterday' },
  { name: 'pay every two weeks, statements to today', pay: 'biweekly', ends: 'today' },
  { name: 'weekly pay, statements to last week', pay: 'weekly', ends: 'last week' },
  { name: 'weekly pay, statements to today', pay: 'weekly', ends: 'today' },
  { name: 'pay on the 15th and the last day, statements to today', pay: 'twice-15-last', ends: 'today' },
  { name: 'pay on the 12th and the 29th, statements to today', pay: 'twice-12-29', ends: 'today' },
  { name: 'irregular income, statements to today', pay: 'irregular', ends: 'today' },
  { name: 'no income, bills only, statements to yesterday', pay: 'none', ends: 'yesterday' },
  { name: 'salary on the 25th, statements to last month', pay: 'monthly-25', ends: 'last month' },
  { name: 'pay every two weeks, statements to last month', pay: 'biweekly', ends: 'last month' },
  { name: 'salary on the 25th, statements months ago', pay: 'monthly-25', ends: 'months ago' },
  { name: 'limits, goals and debts, salary on the 25th to today', pay: 'monthly-25', ends: 'today', extra: async (b) => (await withLimits(b), await withGoalsAndDebts(b)) },
  { name: 'rules and a split, pay every two weeks to yesterday', pay: 'biweekly', ends: 'yesterday', extra: (b, r) => withRulesAndSplit(b, r) },
  { name: 'an account marked theirs, salary on the 25th to today', pay: 'monthly-25', ends: 'today', extra: async (b, r) => (await withOwnAccount(b, r, 'joint'), await withTheirs(b, r)) },
  { name: 'an account marked theirs and counted, weekly pay to today', pay: 'weekly', ends: 'today', extra: async (b, r) => (await withOwnAccount(b, r), await withTheirs(b, r, true), await withLimits(b)) },
  {
    name: 'one account with balances, salary on the 1st to yesterday',
    pay: 'monthly-1',
    ends: 'yesterday',
    extra: async (b, r) => {
      await withOwnAccount(b, r);
      await b.call('set_balances', { id: r.ids[0], opening: '2500.00', closing: '2500.00' });
    },
  },
  {
    name: 'two earners, the 25th and every two weeks, to today',
    pay: 'monthly-25',
    ends: 'today',
    extra: async (_b, r) => void (await r.import('partner.csv', csv(payRows('biweekly', r.from, r.to, 'LAKESIDE CLINIC PAYROLL')))),
  },
  {
    name: 'a savings account with monthly interest, salary on the 25th to today',
    pay: 'monthly-25',
    ends: 'today',
    extra: async (_b, r) => void (await r.import('savings.csv', csv(monthly(r.from, r.to, (y, m) => [lastDayOf(y, m)]).map((d): Row => [d, 'INTEREST PAID', '3.12'])))),
  },
  { name: 'a card only, to today', extra: async (_b, r) => void (await r.import('card.csv', cardCsv(r.from, r.to))) },
  { name: 'a card beside pay every two weeks, to yesterday', pay: 'biweekly', ends: 'yesterday', extra: async (_b, r) => void (await r.import('card.csv', cardCsv(r.from, r.to))) },
  { name: 'pay on the 15th and the last day, no bills, to yesterday', pay: 'twice-15-last', ends: 'yesterday', bills: false },
  { name: 'empty records' },
];

/** Makes the shape's records in fresh, unlocked records. */
export async function makeRecords(b: Backend, shape: Shape): Promise<Records> {
  const to = addDays(today(), -ENDS_BACK[shape.ends ?? 'today']);
  const from = addDays(to, -125);
  const r: Records = {
    from,
    to,
    ids: [],
    async import(name, data) {
      const answer = (await b.call('import_file', { name, dataB64: data.toString('base64') })) as { id: string }[];
      r.ids.push(...answer.map((s) => s.id));
      return answer[0].id;
    },
  };
  if (shape.pay) await r.import('checking.csv', csv([...payRows(shape.pay, from, to), ...spendingRows(from, to, shape.bills ?? true)]));
  await shape.extra?.(b, r);
  return r;
}
