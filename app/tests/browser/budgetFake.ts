// Budget answers for the fake shell: a stored plan that saves change, and fixed figures that a
// test replaces as it needs.
import type { FakeState } from './fakeShell';

export const plan = (over: Record<string, unknown> = {}) => ({
  limits: [] as unknown[],
  separate_income: [] as string[],
  debts: [] as unknown[],
  debt_monthly: null,
  strategy: null,
  goals: [] as unknown[],
  income_mode: null,
  income_fixed: null,
  include_theirs: false,
  ...over,
});

export const week = (over: Record<string, unknown> = {}) => ({
  start: '2024-03-11',
  end: '2024-03-14',
  spend: [
    ['Groceries', '212.4'],
    ['Dining', '48.50'],
  ],
  total: '260.90',
  limits: [] as unknown[],
  month_complete: true,
  no_data: false,
  partial: null,
  budget_income: '1840.00',
  separate_income: [] as unknown[],
  left_out: [] as unknown[],
  uncategorized: 0,
  uncategorized_amount: '0',
  pending: [],
  rows: [],
  ...over,
});

export const limitRow = (over: Record<string, unknown> = {}) => ({
  name: 'Dining',
  monthly: '350',
  month_to_date: '140',
  over_pace: false,
  left_this_month: '210',
  carried_in: '0',
  month_limit: '350',
  ...over,
});

// 2024-03-15 is a Friday. As the service writes it: a payday every so many days has no
// `days_of_month`, and `left_out` is there only when some account is left out.
export const safe = (over: Record<string, unknown> = {}) => ({
  as_of: '2024-03-14',
  payday: { date: '2024-03-15', from: 'Wages from Harbor Tools', every_days: 14 } as Record<string, unknown>,
  money_left: '187.50',
  overspent: [] as unknown[],
  stale: false,
  bills_due: [
    ['Netflix', '2024-03-15', '30'],
    ['Rent (Joint checking)', '2024-03-15', '170'],
  ],
  bills_total: '200',
  safe: '-12.5',
  note: '',
  ...over,
});

export const baseline = (over: Record<string, unknown> = {}) => ({
  mode: 'fixed',
  months: [
    ['2024-01', '3680.00'],
    ['2024-02', null],
  ],
  baseline: '3680',
  limits_total: '1350',
  after_limits: '2330',
  note: '',
  ...over,
});

export interface BudgetFake {
  stored: ReturnType<typeof plan>;
  saves: Record<string, unknown>[];
}

/** Puts the budget commands into the fake shell's answers; the plan lives in `stored`. */
export function budgetAnswers(state: FakeState, initial: ReturnType<typeof plan> = plan()): BudgetFake {
  const fake: BudgetFake = { stored: initial, saves: [] };
  Object.assign(state.answers, {
    budget_plan: () => fake.stored,
    save_budget_plan: (p: { plan: ReturnType<typeof plan> }) => {
      fake.saves.push(p.plan);
      fake.stored = p.plan;
      return p.plan;
    },
    budget_week: week(),
    budget_safe: safe(),
    budget_odd: [],
    budget_income: baseline(),
    budget_goals: [],
    goal_accounts: [],
    merchant_rules: { rules: [], history: [] },
    budget_bills: [],
    budget_trends: { months: ['2024-01', '2024-02', '2024-03'], categories: [], totals: ['0', '0', '0'], missing: [] },
    spending_rows: [],
    debt_suggestions: [],
  });
  return fake;
}
