// The budget records as the page reads and writes them. Money is decimal text, money out negative;
// the page never sends an amount as a JSON number.

export interface Limit {
  name: string;
  categories: string[];
  monthly: string;
  rollover?: boolean;
  rollover_since?: string | null;
}

export interface Debt {
  name: string;
  balance: string;
  apr: string;
  minimum: string;
}

export interface Goal {
  name: string;
  kind: 'savings' | 'debt';
  target: string;
  by: string;
  account: string;
}

export type IncomeMode = 'fixed' | 'last_month' | 'lowest_of_three';
export type Strategy = 'snowball' | 'avalanche';

/** The stored plan; fields the page doesn't know travel back untouched. */
export interface Plan {
  limits: Limit[];
  separate_income: string[];
  debts: Debt[];
  debt_monthly: string | null;
  strategy: Strategy | null;
  goals: Goal[];
  income_mode: IncomeMode | null;
  income_fixed: string | null;
  include_theirs: boolean;
  [other: string]: unknown;
}

export interface LimitRow {
  name: string;
  monthly: string;
  month_to_date: string;
  over_pace: boolean;
  left_this_month: string;
  carried_in: string;
  month_limit: string;
}

export interface LeftOut {
  name: string;
  count: number;
  amount: string;
}

export interface Week {
  start: string;
  end: string;
  spend: [string, string][];
  total: string;
  limits: LimitRow[];
  month_complete: boolean;
  no_data: boolean;
  partial: [string, string] | null;
  budget_income: string;
  separate_income: [string, string][];
  left_out: LeftOut[];
  uncategorized: number;
  uncategorized_amount: string;
}

export interface Payday {
  date: string;
  from: string;
  every_days: number;
  days_of_month: number[];
}

export interface SafeToSpend {
  as_of: string;
  payday: Payday | null;
  money_left: string;
  overspent: [string, string][];
  stale: boolean;
  bills_due: [string, string, string][];
  bills_total: string;
  safe: string | null;
  note: string;
  left_out: string[];
}

export interface OddCharge {
  row_id: string;
  date: string;
  merchant: string;
  category: string;
  amount: string;
  flags: string[];
}

export interface Bill {
  merchant: string;
  category: string;
  amount: string;
  changed: [string, string, string] | null;
  count: number;
  last: string;
  next: string;
  account: string;
}

export interface Trend {
  months: string[];
  categories: [string, string[]][];
  totals: string[];
  missing: string[];
}

export interface IncomeBaseline {
  mode: IncomeMode;
  months: [string, string | null][];
  baseline: string | null;
  limits_total: string;
  after_limits: string | null;
  note: string;
}

export interface DebtResult {
  paid_off_after: number;
  paid_off: string;
}

export interface Payoff {
  months: number;
  debt_free: string;
  total_interest: string;
  debts: DebtResult[];
}

export interface PayoffPair {
  snowball: Payoff;
  avalanche: Payoff;
}

export interface GoalProgress {
  name: string;
  kind: 'savings' | 'debt';
  by: string;
  target: string;
  saved: string | null;
  as_of: string | null;
  remaining: string;
  months_left: number;
  per_month_needed: string;
  recent_per_month: string | null;
  reached_at_pace: string | null;
  on_track: boolean | null;
  debt_free: string | null;
  note: string;
}

export interface SplitPart {
  category: string;
  amount: string;
}

export interface SpendingRow {
  row_id: string;
  date: string;
  description: string;
  label: string;
  amount: string;
  category: string;
  parts: SplitPart[] | null;
}

export interface MerchantRule {
  match: string;
  name: string;
  category: string;
}

export interface MerchantRules {
  rules: MerchantRule[];
  history: unknown[];
}

/** A panel's status line: the outcome of its last action. */
export interface Message {
  ok: boolean;
  text: string;
}
