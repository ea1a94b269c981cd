// The page's one door to the desktop shell: a named command with a JSON payload, and the shell's
// events. Screens use the three API objects below and never spell a command name or payload key
// themselves; only a test build's run calls `callCommand` with its own test commands. The records
// each command sends and answers are typed in `wire.ts`.
//
// Nothing here retries, times out, caches or rewords: every answer and every error text reaches
// the screen exactly as the shell sent it.
import { invoke, listen, registerCallback, unlisten, unregisterCallback } from './bridge';
import type {
  Account,
  Bill,
  CrashReport,
  Debt,
  Doc,
  GoalProgress,
  HandOff,
  IncomeBaseline,
  KeychainStatus,
  MerchantRule,
  MerchantRules,
  Month,
  OddCharge,
  Override,
  PayoffPair,
  Plan,
  Profile,
  ReachFacts,
  Report,
  ReportOptions,
  SafeToSpend,
  SpendingRow,
  SplitPart,
  Status,
  Summary,
  TaggedRow,
  Trend,
  Week,
} from './wire';

export type Payload = Record<string, unknown>;

export function callCommand<T = unknown>(name: string, payload: Payload = {}): Promise<T> {
  return invoke(name, payload) as Promise<T>;
}

/** Listens to a shell event; resolves with the function that stops listening. */
export async function listenTo(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  const id = registerCallback(handler);
  listen(event, id);
  return () => {
    unregisterCallback(id);
    unlisten(event, id);
  };
}

// ---- the three API objects ----

const c = callCommand;

export const vaultApi = {
  revealFolder: () => c<null>('reveal_folder'),
  status: () => c<Status>('status'),
  unlock: (passphrase: string) => c<null>('unlock', { passphrase }),
  createVault: (passphrase: string, startNew = false) => c<null>('create_vault', { passphrase, startNew }),
  lock: () => c<null>('lock'),
  touch: () => c<null>('touch'),
  hideNow: () => c<null>('hide_now'),
  isTestBuild: () => c<boolean>('is_test_build'),
  setKnownGap: (month: string, accounts: string[], known: boolean) =>
    c<null>('set_known_gap', { month, accounts, known }),
  importFile: (name: string, dataB64: string) => c<Summary[]>('import_file', { name, dataB64 }),
  statements: () => c<Summary[]>('statements'),
  months: () => c<Month[]>('months'),
  rows: (id: string) => c<unknown[]>('statement_rows', { id }),
  setBalances: (id: string, opening: string, closing: string) =>
    c<Summary>('set_balances', { id, opening, closing }),
  profiles: () => c<Doc>('profiles'),
  upsertProfile: (profile: Profile) => c<Doc>('upsert_profile', { profile }),
  upsertAccount: (account: Account) => c<Doc>('upsert_account', { account }),
  assignStatement: (id: string, account: string | null) => c<Doc>('assign_statement', { id, account }),
  taggedRows: (id: string) => c<TaggedRow[]>('tagged_rows', { id }),
  bulkTag: (rowIds: string[], text: string | null, set: Override) => c<number>('bulk_tag', { rowIds, text, set }),
  undoTags: () => c<string | null>('undo_tags'),
  backupStatus: () => c<boolean>('backup_status'),
  setupBackup: () => c<string>('setup_backup'),
  saveBackup: () => c<string | null>('save_backup'),
  exportCsv: () => c<string | null>('export_csv'),
  exportPdf: () => c<string | null>('export_pdf'),
  reportPreview: (options: ReportOptions) => c<Report>('report_preview', { options }),
  exportReportPdf: (options: ReportOptions) => c<string | null>('export_report_pdf', { options }),
  exportReportCsvs: (options: ReportOptions) => c<string | null>('export_report_csvs', { options }),
  handoff: (from: string | null, to: string | null, extra: string[]) => c<HandOff>('handoff_summary', { from, to, extra }),
  reachInfo: () => c<ReachFacts>('reach_info'),
  keychainStatus: () => c<KeychainStatus>('keychain_status'),
  enableKeychain: () => c<unknown>('enable_keychain'),
  disableKeychain: () => c<null>('disable_keychain'),
  unlockWithKeychain: () => c<null>('unlock_with_keychain'),
  restoreBackup: (code: string, passphrase: string) => c<boolean>('restore_backup', { code, passphrase }),
  openExistingVault: (passphrase: string) => c<boolean>('open_existing_vault', { passphrase }),
};

export const budgetApi = {
  odd: () => c<OddCharge[]>('budget_odd'),
  safe: () => c<SafeToSpend>('budget_safe'),
  spendingRows: (from: string, to: string) => c<SpendingRow[]>('spending_rows', { from, to }),
  setSplit: (rowId: string, parts: SplitPart[]) => c<unknown>('set_split', { rowId, parts }),
  undoSplits: () => c<unknown>('undo_splits'),
  rules: () => c<MerchantRules>('merchant_rules'),
  income: () => c<IncomeBaseline>('budget_income'),
  goalAccounts: () => c<string[]>('goal_accounts'),
  goals: () => c<GoalProgress[]>('budget_goals'),
  debtSuggestions: () => c<Debt[]>('debt_suggestions'),
  payoff: (debts: Debt[], monthly: string) => c<PayoffPair>('budget_payoff', { debts, monthly }),
  saveRules: (rules: MerchantRule[]) => c<MerchantRules>('save_merchant_rules', { rules }),
  undoRules: () => c<MerchantRules | null>('undo_merchant_rules'),
  bills: () => c<Bill[]>('budget_bills'),
  trends: (months: number) => c<Trend>('budget_trends', { months }),
  plan: () => c<Plan>('budget_plan'),
  save: (plan: Plan) => c<Plan>('save_budget_plan', { plan }),
  week: (asOf: string | null) => c<Week>('budget_week', { asOf }),
};

export const feedbackApi = {
  about: () => c<string>('feedback_about'),
  mail: (subject: string, body: string) => c<null>('feedback_mail', { subject, body }),
  crashes: () => c<CrashReport[]>('crash_reports'),
  deleteCrash: (id: string) => c<null>('delete_crash_report', { id }),
  /** Keeps the report of an error a screen met while drawing; answers the report's name. */
  pageFault: (where: string, message: string, stack: string) => c<string>('page_fault', { where, message, stack }),
  layoutReport: (name: string, dataB64: string, reason: string) =>
    c<string>('layout_report', { name, dataB64, reason }),
  saveText: (name: string, text: string) => c<string | null>('save_report_text', { name, text }),
};
