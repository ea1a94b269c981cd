// Every record the page sends to the shell or reads from its answers, as the page types them:
// one module beside the client, so a reader finds the page's side of each command's contract by
// its name. Money is decimal text, money out negative; the page never sends an amount as a JSON
// number. Answers are used as they come: nothing here is checked at run time. A field the service
// leaves out of an answer when it has nothing to say is optional here (`?`), and one it writes as
// null is nullable, so the compiler names every read that must say what the page does without it.

// ---- the records folder and its statements ----

export interface Status {
  exists: boolean;
  unlocked: boolean;
  idle_lock_secs: number;
  dir: string;
  missing: boolean;
  found_elsewhere: string[];
}

export interface Summary {
  id: string;
  file_name: string;
  format: string;
  kind: string;
  account: string;
  period_start: string | null;
  period_end: string | null;
  opening: string | null;
  closing: string | null;
  money_in: string;
  money_out: string;
  rows: number;
  check: 'reconciles' | 'gap' | 'not_checkable';
  difference: string | null;
  expected_closing: string | null;
  warnings: string[];
}

export interface Month {
  month: string;
  checked: boolean;
  gaps: string[];
  missing: string[];
  known_gap: boolean;
}

export interface Profile {
  id: string;
  kind: 'me' | 'joint' | 'poa' | 'business';
  label: string;
  people: string[];
  principal?: string;
  agent?: string;
  authority_from?: string;
}

export interface Account {
  id: string;
  name: string;
  account_type: string;
  profile: string;
  ownership?: Ownership;
  purpose?: 'personal' | 'business';
  institution?: string;
  last4?: string;
}

export interface Change {
  what: string;
  undone: boolean;
}

export interface Doc {
  profiles: Profile[];
  accounts: Account[];
  statement_account: Record<string, string>;
  history: Change[];
  /** [month "YYYY-MM", account name] pairs marked as statements that can't be got. */
  known_gaps?: [string, string][];
}

export type Ownership = 'mine' | 'joint' | 'theirs';

export interface Override {
  ownership?: Ownership;
  purpose?: 'personal' | 'business';
}

export interface KeychainStatus {
  enabled: boolean;
  kind: string;
  account?: string;
}

/** A statement's row with its owner and use, as the statement detail lists them. */
export interface TaggedRow {
  row_id: string;
  date: string;
  description: string;
  is_check: boolean;
  amount: string;
  ownership: string | null;
  purpose: string | null;
  overridden: boolean;
}

/** A file as the page hands it over: its name and its bytes as standard padded Base64. */
export interface FileObject {
  name: string;
  b64: string;
}

// ---- privacy ----

export interface ReachFacts {
  version: string;
  os: string;
  reaches: string[];
  enforced: string;
  firewall: boolean;
  never: string[];
  source: string;
}

/** The de-identified summary, or, when a privacy check found something, no text and what it found. */
export interface HandOff {
  text: string;
  blocked: [number, string][];
}

// ---- feedback ----

export interface CrashReport {
  id: string;
  text: string;
}

// ---- the separation report; only the fields the page touches ----

export interface ReportOptions {
  preparer: string;
  from: string | null;
  to: string | null;
  accounts: string[] | null;
  hide_theirs: boolean;
  show_institution: boolean;
  notable_threshold: string;
  generated: string;
  app_version: string;
  payee_names: boolean;
}

export interface MonthTable {
  months: string[];
  rows: [string, string[]][];
  missing: boolean[];
}

export interface AccountRow {
  name: string;
  account_type: string;
  owner: string;
  institution: string;
  last4: string;
  covered: string;
  gaps: string[];
}

export interface NotableRow {
  date: string;
  account: string;
  description: string;
  amount: string;
}

export interface RecurringRow {
  category: string;
  label: string;
  amount: string;
  frequency: string;
  account: string;
}

export interface ReconRow {
  statement: string;
  period: string;
  /** The statement's printed balances, as typed or read; null where it has none. */
  opening: string | null;
  closing: string | null;
  status: string;
  ok: boolean;
}

export interface IndexRow {
  account: string;
  file_name: string;
  fingerprint: string;
}

export interface Report {
  period: [string, string];
  watermark: string;
  summary: [string, string][];
  accounts: AccountRow[];
  income: MonthTable;
  transfers: MonthTable;
  spending: MonthTable;
  transfer_items: NotableRow[];
  notable: NotableRow[];
  recurring: RecurringRow[];
  reconciliation: ReconRow[];
  notable_threshold: string;
  index: IndexRow[];
  excluded_unassigned: number;
  left_out_theirs: number;
}

// ---- the budget ----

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
  /** Left out when the pay is not on set days of the month (every N days, or irregular). */
  days_of_month?: number[];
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
  /** Left out when no account is left out as someone else's. */
  left_out?: string[];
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
