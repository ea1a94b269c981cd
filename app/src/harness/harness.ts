// The driver of a test build's unattended runs: an entry of its own, built apart from the page
// and embedded in the test build only. The page loads it once the shell has answered `selftest`
// with the synthetic statements, and hands over its command door and look. The shell decides the
// rest through its test commands: the driver checks the whole program on synthetic statements
// (the self-test), restores a backup (the restore test), or walks every screen for screenshots
// (the capture mode), and reports one line per check through `report`, waiting for each before
// the next.
//
// It calls commands by name through the page's `callCommand`, never through the screens, which
// don't know about it.
import type { HarnessPage } from '../root/testRun';
import { passphraseStrength } from '../strength';
import type { FileObject } from '../wire';

/* eslint-disable @typescript-eslint/no-explicit-any */
type Rec = Record<string, any>;

export const SELFTEST_PASSPHRASE = 'harbor lamp-sorting';
export const RESTORE_PASSPHRASE = 'copper meadows lanterns';
export const CAPTURE_STEP_KEY = 'vault-capture-step';

// Outside addresses the window must refuse: the first is the one the Privacy screen's network
// check fetches.
export const PROBE_URLS = [
  'https://reach-check.corvelle.example.org/',
  'https://bank-link.aggregator.example.net/connect',
  'https://api.assistant.example.com/v1/chat',
];
export const PROBE_SOCKET = 'wss://reach-check.corvelle.example.org/socket';

// The page's own command door, look and events, handed over by `runHarness`.
let page: HarnessPage;

const call = <T = any>(name: string, payload: Rec = {}) => page.callCommand<T>(name, payload);
const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));
const report = (line: string, done = false) => call('report', { line, done });
const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Runs a call expected to be refused: "ALLOWED" when it succeeds, else "refused". */
async function refused(p: Promise<unknown>): Promise<'ALLOWED' | 'refused'> {
  try {
    await p;
    return 'ALLOWED';
  } catch {
    return 'refused';
  }
}

/** The last part of a saved path, split at either slash, or "none". */
const lastPart = (path: unknown) => (typeof path === 'string' && path !== '' ? path.split(/[\\/]/).pop()! : 'none');

/** The driver's entry: the page calls it once, with the files `selftest` answered. */
export async function runHarness(files: FileObject[], from: HarnessPage): Promise<void> {
  page = from;
  const household = await call<Rec | null | false>('capture_household');
  if (household !== null && household !== false) return runCapture(household);
  const code = await call<string | null>('selftest_restore');
  if (code !== null) return runRestoreTest(code);
  return runSelfTest(files);
}

// ---- the self-test ----

async function probeFetch(url: string): Promise<string> {
  try {
    await fetch(url, { cache: 'no-store' });
    return `ALLOWED fetch ${url}`;
  } catch (e) {
    return `BLOCKED fetch ${url} (${e instanceof Error ? e.name : 'Error'})`;
  }
}

function probeSocket(): Promise<string> {
  return new Promise((resolve) => {
    let ws: WebSocket;
    try {
      ws = new WebSocket(PROBE_SOCKET);
    } catch (e) {
      resolve(`BLOCKED websocket (${e instanceof Error ? e.name : 'Error'})`);
      return;
    }
    const timer = setTimeout(() => resolve('BLOCKED websocket (no connection after 3 s)'), 3000);
    ws.onopen = () => {
      clearTimeout(timer);
      ws.close();
      resolve('ALLOWED websocket');
    };
    ws.onerror = () => {
      clearTimeout(timer);
      resolve('BLOCKED websocket (error event)');
    };
  });
}

const REPORT_OPTIONS = {
  preparer: 'Synthetic Person',
  from: null,
  to: null,
  accounts: null,
  hide_theirs: false,
  show_institution: true,
  notable_threshold: '500',
  generated: '',
  app_version: '',
};

const hasParts = (row: Rec | undefined) => Array.isArray(row?.parts) && row!.parts.length > 0;

export async function runSelfTest(files: FileObject[]): Promise<void> {
  const touch = setInterval(() => void call('touch').catch(() => {}), 1000);
  const violations: string[] = [];
  const onViolation = (e: SecurityPolicyViolationEvent) => violations.push(e.blockedURI);
  document.addEventListener('securitypolicyviolation', onViolation);
  const stopTouch = () => {
    clearInterval(touch);
    document.removeEventListener('securitypolicyviolation', onViolation);
  };
  try {
    for (const url of PROBE_URLS) await report(await probeFetch(url));
    await report(await probeSocket());
    await sleep(300);
    await report(`CSP violations reported by the webview: ${violations.length}`);

    await call('create_vault', { passphrase: SELFTEST_PASSPHRASE, startNew: false });
    for (const f of files) {
      try {
        const found = await call<Rec[]>('import_file', { name: f.name, dataB64: f.b64 });
        const parts = found.map(
          (s) => `${s.rows} rows ${s.check}${s.check === 'gap' && s.difference ? ` ${s.difference}` : ''}`,
        );
        await report(`IMPORT ${f.name}: ${parts.join(', ')}`);
      } catch (e) {
        await report(`REFUSED ${f.name}: ${errorText(e)}`);
      }
    }

    const statements = await call<Rec[]>('statements');
    const csv = statements.find((s) => s.format === 'csv');
    if (csv) {
      const b = await call<Rec>('set_balances', { id: csv.id, opening: '1000.00', closing: '3461.61' });
      await report(`BALANCES ${csv.file_name}: ${b.check}`);
    }

    await call('upsert_profile', {
      profile: { id: 'us', kind: 'joint', label: 'Household', people: ['Synthetic Person', 'Synthetic Partner'] },
    });
    await call('upsert_profile', {
      profile: { id: 'dad', kind: 'poa', label: 'Dad', people: [], principal: 'Synthetic Parent', agent: 'Synthetic Person' },
    });
    await call('upsert_account', { account: { id: 'joint', name: 'Joint checking', account_type: 'checking', profile: 'us' } });
    await call('upsert_account', { account: { id: 'dad', name: "Dad's checking", account_type: 'checking', profile: 'dad' } });

    const sep = statements.find((s) => s.file_name === 'checking_sep.pdf');
    if (sep) {
      await call('assign_statement', { id: sep.id, account: 'joint' });
      const count = await call('bulk_tag', { rowIds: [], text: 'ZELLE', set: { ownership: 'mine' } });
      let rows = await call<Rec[]>('tagged_rows', { id: sep.id });
      const othersJoint = rows.filter((r) => !String(r.description).includes('ZELLE')).every((r) => r.ownership === 'joint');
      await report(`TAGS ${count} rows mine, others ${othersJoint ? 'joint' : 'WRONG'}`);
      const undone = await call('undo_tags');
      rows = await call<Rec[]>('tagged_rows', { id: sep.id });
      await report(`UNDO ${undone} -> ${rows.every((r) => r.ownership === 'joint') ? 'all joint' : 'WRONG'}`);
      await call('assign_statement', { id: sep.id, account: 'dad' });
      try {
        await call('bulk_tag', { rowIds: [`${sep.id}:0`], text: null, set: { ownership: 'mine' } });
        await report('ALLOWED commingling');
      } catch (e) {
        await report(`COMMINGLING refused: ${errorText(e)}`);
      }
    }

    const code = await call<string>('setup_backup');
    await call('selftest_keep_code', { code });
    const saved = await Promise.all([call('save_backup'), call('export_csv'), call('export_pdf')]);
    const codeOk = /^[0-9A-Z]{5}(-[0-9A-Z]{5}){4}$/.test(code);
    await report(`BACKUP code ${codeOk ? 'ok' : 'BAD'}; saved ${saved.map(lastPart).join(', ')}`);

    const preview = await call<Rec>('report_preview', { options: REPORT_OPTIONS });
    const pdf = await call('export_report_pdf', { options: REPORT_OPTIONS });
    const csvs = await call('export_report_csvs', { options: REPORT_OPTIONS });
    await report(
      `REPORT ${preview.accounts.length} accounts, ${preview.reconciliation.length} statements; saved ${pdf ? 'pdf' : 'none'} and ${csvs ? 'csvs' : 'none'}`,
    );

    const handoff = await call<Rec>('handoff_summary', { from: null, to: null, extra: [] });
    const made = handoff.blocked.length === 0 && handoff.text !== '';
    const leaks = ['ZELLE', 'NETFLIX', 'ACME', 'Synthetic', 'Joint checking', 'Household'].filter((w) =>
      String(handoff.text).includes(w),
    );
    await report(
      `HANDOFF ${made ? 'made' : `blocked ${JSON.stringify(handoff.blocked)}`}; leaks: ${leaks.length ? leaks.join(',') : 'none'}`,
    );

    const duplicate = await refused(
      call('save_budget_plan', {
        plan: {
          limits: [
            { name: 'A', categories: ['Dining'], monthly: '100' },
            { name: 'B', categories: ['Dining'], monthly: '50' },
          ],
          separate_income: [],
        },
      }),
    );
    await call('save_budget_plan', {
      plan: {
        limits: [
          { name: 'Shopping', categories: ['Shopping'], monthly: '700' },
          { name: 'Dining', categories: ['Dining'], monthly: '350' },
          { name: 'Other', categories: ['Personal', 'Subscriptions', 'Cash/ATM', 'Uncategorized'], monthly: '300' },
        ],
        separate_income: ['Self-employment'],
      },
    });
    const week = await call<Rec>('budget_week', { asOf: null });
    const bills = await call<Rec[]>('budget_bills');
    const trends = await call<Rec>('budget_trends', { months: 3 });
    const five = await refused(call('budget_trends', { months: 5 }));
    await report(
      `TRENDS ${trends.months.length} months (${trends.missing.length} without statements), totals ${trends.totals.join(' ')}; 5 months ${five}; BILLS ${bills.length} found`,
    );

    const badRule = await refused(call('save_merchant_rules', { rules: [{ match: 'x', name: '', category: '' }] }));
    await call('save_merchant_rules', { rules: [{ match: 'ZEPHYRMART', name: 'Zephyr Mart', category: 'Groceries' }] });
    const undoRules = await call<Rec | null>('undo_merchant_rules');
    await report(`RULES bad rule ${badRule}; saved 1, undo leaves ${undoRules === null ? '?' : undoRules.rules.length}`);

    const payoff = await call<Rec>('budget_payoff', {
      debts: [
        { name: 'Card A', balance: '4200.00', apr: '24.99', minimum: '105.00' },
        { name: 'Card B', balance: '950.00', apr: '19.49', minimum: '35.00' },
        { name: 'Store card', balance: '1800.00', apr: '29.99', minimum: '60.00' },
        { name: 'Car loan', balance: '8600.00', apr: '6.90', minimum: '265.00' },
      ],
      monthly: '900.00',
    });
    const below = await refused(
      call('budget_payoff', { debts: [{ name: 'X', balance: '1000', apr: '20', minimum: '50' }], monthly: '40' }),
    );
    await report(
      `PAYOFF snowball ${payoff.snowball.months} months interest ${payoff.snowball.total_interest}; avalanche ${payoff.avalanche.months} months interest ${payoff.avalanche.total_interest}; below minimums ${below}`,
    );

    const goalAccounts = await call<string[]>('goal_accounts');
    let plan = await call<Rec>('budget_plan');
    await call('save_budget_plan', {
      plan: {
        ...plan,
        goals: [{ name: 'Emergency fund', kind: 'savings', target: '9000', by: '2027-06-30', account: goalAccounts[0] ?? '' }],
      },
    });
    const goals = await call<Rec[]>('budget_goals');
    await report(
      `GOALS ${goalAccounts.length} accounts; saved ${goals[0]?.saved ?? 'none'}, needed ${goals[0]?.per_month_needed ?? '?'} a month`,
    );

    const q = await call<Rec>('budget_plan');
    await call('save_budget_plan', { plan: { ...q, income_mode: 'lowest_of_three' } });
    const lowest = await call<Rec>('budget_income');
    await call('save_budget_plan', { plan: { ...q, income_mode: 'fixed', income_fixed: '3200' } });
    const fixed = await call<Rec>('budget_income');
    const lowestText =
      lowest.baseline !== null && lowest.baseline !== undefined
        ? lowest.baseline
        : `not yet (${lowest.note ? 'explained' : 'no note'})`;
    await report(`INCOME lowest of 3 over ${lowest.months.length} months: ${lowestText}; fixed 3200 leaves ${fixed.after_limits}`);

    plan = await call<Rec>('budget_plan');
    await call('save_budget_plan', {
      plan: {
        ...plan,
        limits: plan.limits.map((l: Rec) => (l.name === 'Other' ? { ...l, rollover: true, rollover_since: '2026-09' } : l)),
      },
    });
    const rolled = await call<Rec>('budget_week', { asOf: null });
    const other = rolled.limits.find((l: Rec) => l.name === 'Other') ?? {};
    await report(`ROLLOVER Other carried in ${other.carried_in}, month limit ${other.month_limit}`);

    const rows = await call<Rec[]>('spending_rows', { from: '2026-10-01', to: '2026-10-31' });
    const target = rows.find((r) => Number(r.amount) < -10);
    if (!target) {
      await report('SPLIT no row to split');
    } else {
      const cents = Math.round(Math.abs(Number(target.amount)) * 100);
      const parts = (rest: number) => [
        { category: 'Groceries', amount: '1.00' },
        { category: 'Personal', amount: (rest / 100).toFixed(2) },
      ];
      const short = await refused(call('set_split', { rowId: target.row_id, parts: parts(cents - 101) }));
      await call('set_split', { rowId: target.row_id, parts: parts(cents - 100) });
      const after = (await call<Rec[]>('spending_rows', { from: '2026-10-01', to: '2026-10-31' })).find(
        (r) => r.row_id === target.row_id,
      );
      await call('undo_splits');
      const undoneRow = (await call<Rec[]>('spending_rows', { from: '2026-10-01', to: '2026-10-31' })).find(
        (r) => r.row_id === target.row_id,
      );
      await report(
        `SPLIT off by a cent ${short}; saved ${after?.parts?.length ?? 0} parts; undo leaves ${hasParts(undoneRow) ? 'a split' : 'one line'}`,
      );
    }

    const safe = await call<Rec>('budget_safe');
    const today = new Date().toISOString().slice(0, 10);
    const payday = safe.payday ? (safe.payday.date > today ? 'next' : `WRONG ${safe.payday.date}`) : 'none';
    const over = (safe.overspent as [string, string][]).map(([n, a]) => `${n} ${a}`);
    await report(
      `SAFE statements ${safe.stale ? 'out of date' : 'current'}; payday ${payday}; money left ${safe.money_left}; over ${over.length ? over.join(', ') : 'none'}`,
    );

    const odd = await call<Rec[]>('budget_odd');
    const flagged = (prefix: string) => odd.filter((o) => (o.flags as string[]).some((f) => f.startsWith(prefix))).length;
    await report(
      `ODD ${odd.length} flagged this month (new ${flagged('New merchant')}, larger ${flagged('Larger than usual')}, same amount ${flagged('A second charge')})`,
    );

    const reach = await call<Rec>('reach_info');
    const firewall = reach.firewall === null ? 'not on this OS' : reach.firewall ? 'present' : 'MISSING';
    const enforced = String(reach.enforced);
    const wording = enforced.includes('built into Corvelle')
      ? /proves|guarantee|can't|cannot|locked by its/i.test(enforced)
        ? 'BANNED WORD'
        : 'set by Corvelle'
      : 'OLD';
    await report(`REACH firewall rule ${firewall}; wording ${wording}`);

    const about = await call<string>('feedback_about');
    const link = String(await call('feedback_mail', { subject: 'Corvelle feedback', body: about }));
    const mailOk = link.startsWith('mailto:') && link.includes('subject=Corvelle%20feedback') && /Corvelle%20\d/.test(link);
    await refused(call('selftest_crash'));
    const crashes = await call<Rec[]>('crash_reports');
    const kept =
      crashes.length === 1 && String(crashes[0].text).includes('Where:') && !String(crashes[0].text).includes('123456');
    for (const c of crashes) await call('delete_crash_report', { id: c.id });
    const left = (await call<Rec[]>('crash_reports')).length;
    const firstCsv = files.find((f) => f.name.endsWith('.csv'));
    let layout = '';
    if (firstCsv) {
      const text = await call<string>('layout_report', { name: firstCsv.name, dataB64: firstCsv.b64, reason: "We couldn't read this one" });
      const at = text.indexOf('account numbers are included.');
      const body = (at < 0 ? text : text.slice(at + 'account numbers are included.'.length))
        .split('\n')
        .filter((l) => l.trim() !== '' && !/^(Lines:|Pages:|--- page)/.test(l));
      const upper = text.toUpperCase();
      const names = ['PAYROLL', 'WHOLE FOODS', 'NETFLIX', 'ACME'].filter((n) => upper.includes(n)).length;
      layout = `; layout report ${body.length} lines, ${body.filter((l) => /\d/.test(l)).length} with digits, ${names} names`;
    }
    await report(
      `FEEDBACK mailto ${mailOk ? 'ok' : 'BAD'}; crash report ${kept ? 'kept and scrubbed' : 'WRONG'}, deleted (${left} left)${layout}`,
    );
    if ((await call('selftest_leave_crash')) === true) await report('CRASH report left for the next start (VAULT_CRASH)');

    const limits = (week.limits as Rec[]).map((l) => `${l.name} left ${l.left_this_month}`).join(', ');
    await report(
      `BUDGET duplicate category ${duplicate}; week ${week.start}..${week.end} spending ${week.total}; ${week.limits.length} limits, ${limits}`,
    );
    const reaches = reach.reaches as string[] | undefined;
    await report(`REACH ${reaches && reaches.length ? reaches.join(',') : 'nothing'}`);

    const samples = ['Summer2024!', 'P4ssw0rd#Key', 'maple river candle orbit velvet'];
    await report(`STRENGTH ${samples.map((p) => passphraseStrength(p).label).join(' ')}`);

    const months = await call<Rec[]>('months');
    await report(`MONTHS ${months.map((m) => `${m.month}=${m.checked ? 'checked' : 'not checked'}`).join(' ')}`);

    try {
      const kind = (await call<Rec>('keychain_status')).kind;
      await call('enable_keychain');
      if (kind === 'touchid') {
        const on = (await call<Rec>('keychain_status')).enabled;
        await call('disable_keychain');
        const off = (await call<Rec>('keychain_status')).enabled;
        await report(`KEYCHAIN touchid key ${on ? 'stored' : 'NOT STORED'}, ${off ? 'NOT REMOVED' : 'removed'} (unlock checked by hand)`);
      } else {
        await call('lock');
        await call('unlock_with_keychain');
        const n = (await call<Rec[]>('statements')).length;
        await call('disable_keychain');
        await report(`KEYCHAIN ${kind} unlock ok (${n} statements), then turned off`);
      }
    } catch (e) {
      await report(`KEYCHAIN unavailable here: ${errorText(e)}`);
    }

    const before = await call<Rec[]>('statements');
    await call('lock');
    const status = await call<Rec>('status');
    await call('unlock', { passphrase: SELFTEST_PASSPHRASE });
    const afterUnlock = await call<Rec[]>('statements');
    const total = (list: Rec[]) => list.reduce((n, s) => n + (Number(s.rows) || 0), 0);
    const intact =
      before.length === afterUnlock.length &&
      total(before) === total(afterUnlock) &&
      before.every((s, i) => s.id === afterUnlock[i].id);
    await report(
      `RELOCK ${status.exists ? 'unlock screen' : 'CREATE SCREEN'}; same passphrase: ${afterUnlock.length} statements, ${total(afterUnlock)} rows, ${intact ? 'intact' : 'CHANGED'}`,
    );

    await call('lock');
    try {
      await call('statements');
      await report('ALLOWED read while locked');
    } catch (e) {
      await report(`LOCKED read refused: ${errorText(e)}`);
    }

    const lockStatus = await call<Rec>('status');
    const createOver = await refused(call('create_vault', { passphrase: SELFTEST_PASSPHRASE, startNew: false }));
    await report(`LOCK SCREEN shows ${lockStatus.exists ? 'unlock' : 'CREATE'}; creating over it ${createOver}`);
    stopTouch();

    const idle = await call<Rec>('status');
    if (idle.idle_lock_secs <= 5) {
      let came = false;
      const stop = await page.listenTo('vault-locked', () => {
        came = true;
      });
      await call('unlock', { passphrase: SELFTEST_PASSPHRASE });
      await sleep((idle.idle_lock_secs + 2) * 1000);
      stop();
      try {
        await call('statements');
        await report('ALLOWED read after idle');
      } catch (e) {
        await report(`IDLE LOCK event=${came} read refused: ${errorText(e)}`);
      }
    }
    await report('SELFTEST DONE', true);
  } catch (e) {
    stopTouch();
    await report(`SELFTEST FAILED ${errorText(e)}`, true);
  }
}

// ---- the restore test ----

export async function runRestoreTest(code: string): Promise<void> {
  try {
    await call('restore_backup', { code, passphrase: RESTORE_PASSPHRASE });
    const statements = await call<Rec[]>('statements');
    const doc = await call<Rec>('profiles');
    const rows = statements.reduce((n, s) => n + (Number(s.rows) || 0), 0);
    await report(
      `RESTORED ${statements.length} statements, ${rows} rows, ${doc.profiles.length} profiles, ${doc.accounts.length} accounts`,
    );
    const again = await refused(call('restore_backup', { code, passphrase: RESTORE_PASSPHRASE }));
    await report(again === 'ALLOWED' ? 'ALLOWED second restore' : 'RESTORE again refused: records exist');
  } catch (e) {
    await report(`RESTORE FAILED: ${errorText(e)}`);
  }
  await report('SELFTEST DONE', true);
}

// ---- the capture mode ----

type Step = 'load' | 'unlock' | 'tabs' | 'done';

function readStep(): Step {
  try {
    const s = sessionStorage.getItem(CAPTURE_STEP_KEY);
    return s === 'unlock' || s === 'tabs' || s === 'done' ? s : 'load';
  } catch {
    return 'load';
  }
}

function writeStep(step: Step): void {
  try {
    sessionStorage.setItem(CAPTURE_STEP_KEY, step);
  } catch {
    // A reload then starts at "load" again, whose create_vault fails: the run says so.
  }
}

export const CAPTURE_SCREENS: { name: string; tab: string; button?: string; wait: number }[] = [
  { name: '02-statements', tab: 'Statements', wait: 1500 },
  { name: '03-budget', tab: 'Budget', wait: 6000 },
  { name: '04-accounts', tab: 'Accounts', wait: 1500 },
  { name: '05-separation-report', tab: 'Separation report', button: 'Preview', wait: 1500 },
  { name: '06-backup', tab: 'Backup', wait: 1500 },
  { name: '07-privacy-reach', tab: 'Privacy', wait: 1500 },
];

function firstByText(selector: string, start: string): HTMLElement | undefined {
  return [...document.querySelectorAll<HTMLElement>(selector)].find((e) => (e.textContent ?? '').trim().startsWith(start));
}

export async function runCapture(h: Rec): Promise<void> {
  try {
    const look = ((await call<string | null>('capture_look')) ?? 'light') as string;
    if (look === 'dark') page.setLookOverride({ theme: 'dark', large: false, asked: true });
    else if (look === 'large') page.setLookOverride({ theme: 'light', large: true, asked: true });
    else page.setLookOverride({ theme: 'light', large: false, asked: true });
    const suffix = look === 'dark' || look === 'large' ? `-${look}` : '';
    const paged = (await call('capture_paged')) === true;
    const step = readStep();
    await call('capture_size', { height: step === 'tabs' && !paged ? 9000 : paged ? 820 : 760 });

    if (step === 'load') {
      await call('create_vault', { passphrase: h.passphrase, startNew: false });
      const imported: Rec[] = [];
      for (const f of h.files as FileObject[]) {
        try {
          imported.push(...(await call<Rec[]>('import_file', { name: f.name, dataB64: f.b64 })));
        } catch (e) {
          await report(`CAPTURE ${f.name} not imported: ${errorText(e)}`);
        }
      }
      const ofFile = (name: string) =>
        imported.filter((s) => s.file_name === name).sort((a, b) => String(a.account).localeCompare(String(b.account)));
      for (const b of (h.balances ?? []) as Rec[])
        for (const s of ofFile(b.file)) await call('set_balances', { id: s.id, opening: b.opening, closing: b.closing });
      for (const p of (h.profiles ?? []) as Rec[]) await call('upsert_profile', { profile: p });
      for (const a of (h.accounts ?? []) as Rec[]) await call('upsert_account', { account: a });
      for (const a of (h.assign ?? []) as Rec[]) {
        const s = ofFile(a.file)[a.index ?? 0];
        if (s) await call('assign_statement', { id: s.id, account: a.account });
      }
      if (h.plan) await call('save_budget_plan', { plan: h.plan });
      if (h.rules) await call('save_merchant_rules', { rules: h.rules });
      await call('lock');
      writeStep('unlock');
      location.reload();
      return;
    }
    if (step === 'unlock') {
      await sleep(800);
      await call('capture_shot', { name: `01-unlock${suffix}` });
      await call('unlock', { passphrase: h.passphrase });
      writeStep('tabs');
      location.reload();
      return;
    }
    await sleep(800);
    for (const screen of CAPTURE_SCREENS) {
      const tab = firstByText('[role=tab]', screen.tab);
      if (!tab) {
        await report(`CAPTURE no tab ${screen.tab}`);
        continue;
      }
      tab.click();
      await sleep(screen.wait);
      if (screen.button) {
        const button = firstByText('button', screen.button);
        if (button) {
          button.click();
          await sleep(1200);
        } else {
          await report(`CAPTURE no ${screen.button} button on ${screen.tab}`);
        }
      }
      window.scrollTo(0, 0);
      if (!paged) {
        await call('capture_shot', { name: `${screen.name}${suffix}` });
        await report(`CAPTURE ${screen.name}`);
        continue;
      }
      const pages = Math.min(12, Math.max(1, Math.ceil(document.documentElement.scrollHeight / window.innerHeight)));
      for (let i = 0; i < pages; i++) {
        window.scrollTo(0, i * window.innerHeight);
        await sleep(400);
        await call('capture_shot', { name: `${screen.name}${suffix}-p${String(i + 1).padStart(2, '0')}` });
      }
      window.scrollTo(0, 0);
      await report(`CAPTURE ${screen.name} (${pages} pages)`);
    }
    writeStep('done');
    await report('SELFTEST DONE', true);
  } catch (e) {
    await report(`CAPTURE FAILED: ${errorText(e)}`);
    await report('SELFTEST DONE', true);
  }
}
