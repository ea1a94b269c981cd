// One household for the fake shell with every screen filled: long names, large amounts, a gap, a
// missing month and tagged rows, so the screens are seen the way a household fills them.
import { budgetAnswers, limitRow, plan, week } from './budgetFake';
import { fakeShell, type FakeState } from './fakeShell';

export const householdDoc = () => ({
  profiles: [
    { id: 'us', kind: 'joint', label: 'Us', people: ['Sam', 'Alex'] },
    { id: 'mum', kind: 'poa', label: 'Mum', people: [], principal: 'Ruth', agent: 'Sam' },
  ],
  accounts: [
    { id: 'joint', name: 'Joint checking', account_type: 'checking', profile: 'us' },
    { id: 'mum-savings', name: "Mum's savings", account_type: 'savings', profile: 'mum' },
    { id: 'visa', name: 'Visa', account_type: 'card', profile: 'us', ownership: 'mine' },
  ],
  statement_account: {} as Record<string, string>,
  history: [] as { what: string; undone: boolean }[],
});

export function summary(id: string, over: Record<string, unknown> = {}) {
  return {
    id,
    file_name: `${id}.csv`,
    format: 'csv',
    kind: 'deposit',
    account: '',
    period_start: '2024-09-01',
    period_end: '2024-09-30',
    opening: null,
    closing: null,
    money_in: '2450.00',
    money_out: '-1987.35',
    rows: 3,
    check: 'not_checkable',
    difference: null,
    expected_closing: null,
    warnings: [] as string[],
    ...over,
  };
}

const MONTHS = ['2024-01', '2024-02', '2024-03', '2024-04', '2024-05', '2024-06', '2024-07'];
const table = (rows: [string, string[]][]) => ({ months: MONTHS, rows, missing: MONTHS.map((m) => m === '2024-03') });
const amounts = (base: number) => MONTHS.map((_, i) => (base + i * 10).toFixed(2));

/** A report shaped as the service answers it, for a household of two accounts over seven months. */
export function report(over: Record<string, unknown> = {}) {
  return {
    period: ['2024-01', '2024-07'],
    watermark: 'Prepared by Sam Doe from household records · not legal or financial advice',
    summary: [['Period', 'Jan 2024 – Jul 2024'], ['Money in', '29,400.00']],
    accounts: [
      { name: 'Joint checking', account_type: 'checking', owner: 'joint', institution: 'First Mutual', last4: '0042', covered: 'Jan 2024 – Jul 2024', gaps: ['Mar 2024'] },
      { name: 'Visa', account_type: 'card', owner: 'mine', institution: '', last4: '', covered: 'Jan 2024 – Jul 2024', gaps: [] },
    ],
    income: table([['Wages', amounts(4200)]]),
    transfers: table([['To savings', amounts(-300)]]),
    spending: table([['Groceries', amounts(-612.4)], ['Housing', amounts(-1850)]]),
    recurring: [{ category: 'Housing', label: 'Rent', amount: '-1850.00', frequency: 'monthly', account: 'Joint checking' }],
    reconciliation: [
      { statement: 'joint-jan.pdf', account: 'Joint checking', period: 'Jan 1 – Jan 31, 2024', opening: '100', credits: '1', debits: '1', closing: '100', status: 'Checked to the cent', ok: true },
      { statement: 'joint-feb.pdf', account: 'Joint checking', period: 'Feb 1 – Feb 29, 2024', opening: '100', credits: '1', debits: '1', closing: '90', status: "Doesn't add up: 10.00 missing", ok: false },
    ],
    notable: [{ date: '2024-05-02', account: 'Joint checking', description: 'CAR DEALER', amount: '-8200.00', what: 'large item' }],
    transfer_items: [{ date: '2024-02-03', account: 'Joint checking', description: 'TO SAVINGS', amount: '-300.00', what: 'transfer' }],
    notable_threshold: '500',
    index: [{ account: 'Joint checking', period: 'Jan 2024', file_name: 'joint-jan.pdf', fingerprint: '9f86d081884c7d65' }],
    excluded_unassigned: 3,
    left_out_theirs: 1,
    ...over,
  };
}

const month = (m: string, over: Record<string, unknown> = {}) => ({ month: m, checked: true, gaps: [], missing: [], known_gap: false, ...over });

const tagged = (i: number, description: string, amount: string) => ({
  row_id: `joint-sep:${i}`,
  date: `2024-09-${String(i + 2).padStart(2, '0')}`,
  description,
  is_check: false,
  amount,
  ownership: i % 2 === 0 ? 'joint' : null,
  purpose: 'personal',
  overridden: i === 0,
});

/** The fake shell with the household's records open, or locked when `locked` is set. */
export function household(locked = false): { state: FakeState; answer: ReturnType<typeof fakeShell>['answer'] } {
  const doc = householdDoc();
  doc.statement_account['joint-sep'] = 'joint';
  const fake = fakeShell({
    exists: true,
    unlocked: !locked,
    doc,
    statements: [
      summary('joint-sep', {
        file_name: 'First Mutual joint checking statement September 2024.pdf',
        format: 'pdf',
        account: '0042',
        opening: '12840.11',
        closing: '11227.71',
        money_in: '124500.00',
        money_out: '-126112.40',
        rows: 4,
        check: 'reconciles',
      }),
      summary('visa-sep', { file_name: 'visa-2024-09.csv', kind: 'card', money_in: '1612.40', money_out: '-98765.43', check: 'gap', difference: '-15.00', opening: '0', closing: '-97138.03', expected_closing: '-97153.03' }),
      summary('mum-sep', { file_name: 'mum-savings-2024-09.ofx', format: 'ofx', money_in: '250.00', money_out: '0' }),
    ],
    months: [
      month('2024-06'),
      month('2024-07', { checked: false, missing: ['Visa'] }),
      month('2024-08', { checked: false, gaps: ['visa-aug'] }),
      month('2024-09'),
    ],
    answers: {
      tagged_rows: [
        tagged(0, 'PAYROLL DEPOSIT HARBOR TOOLS INC ACH CREDIT 000123456789 PPD', '124500.00'),
        tagged(1, 'RENT PAYMENT TO MAPLE PROPERTY MANAGEMENT', '-1612.40'),
        tagged(2, 'TRANSFER TO SAVINGS', '-250.00'),
        tagged(3, 'CARD PAYMENT VISA', '-124250.00'),
      ],
      backup_status: false,
      feedback_about: 'Corvelle 0.1.0 on linux (x86_64)',
      report_preview: () => report(),
      crash_reports: [],
    },
  });
  const budget = budgetAnswers(fake.state, plan({ limits: [{ name: 'Dining', categories: ['Dining'], monthly: '350' }] }));
  budget.stored = plan({ limits: [{ name: 'Dining', categories: ['Dining'], monthly: '350' }] });
  fake.state.answers.budget_week = week({
    limits: [
      limitRow(),
      limitRow({ name: 'Shopping', month_to_date: '12735.20', left_this_month: '-12035.2', month_limit: '700', monthly: '700', over_pace: true }),
    ],
  });
  Object.assign(fake.state.answers, {
    budget_bills: [
      { merchant: 'Maple Property Management', category: 'Housing', amount: '1612.4', changed: ['2024-07-01', '1550', '1612.4'], count: 12, last: '2024-09-01', next: '2024-10-01', account: 'Joint checking' },
    ],
    spending_rows: [
      { row_id: 'visa-sep:0', date: '2024-09-04', description: 'HARBOR FOODS #12 SUPERMARKET AND PHARMACY', label: 'Harbor Foods', amount: '-245.10', category: 'Groceries', parts: null },
      { row_id: 'visa-sep:1', date: '2024-09-06', description: 'CARD PURCHASE', label: '', amount: '-12345.00', category: 'Shopping', parts: [{ category: 'Shopping', amount: '12000' }, { category: 'Personal', amount: '345' }] },
    ],
    budget_trends: {
      months: ['2024-07', '2024-08', '2024-09'],
      categories: [['Housing', ['1612.40', '1612.40', '1612.40']], ['Groceries', ['612.40', '0', '598.15']]],
      totals: ['2224.80', '1612.40', '2210.55'],
      missing: ['2024-08'],
    },
  });
  return fake;
}
