// The report as the page sends its options and reads the answer; only the fields it touches.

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
