// Every screen on live records: for each shape of records dated from today (liveRecords.ts), the
// production page against the real shell opens every tab, every Budget panel and editor, a
// statement's detail and the report's preview, and must meet no page error, no console error and
// no panel that says it could not be drawn. Every answer the page received on the way is then
// held against the page's own types in wire.ts, by the TypeScript compiler: a field the service
// leaves out or writes as null where the page's type says it is always there is named.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { APP_DIR, type Session } from './harness';
import { makeRecords, SHAPES, today, addDays } from './liveRecords';
import { probeMissing, realRecordsTab } from './realBackend';

const PASSPHRASE = 'harbor lamp-sorting copper';
const TAB_NAMES = ['Statements', 'Budget', 'Accounts', 'Separation report', 'Backup', 'Privacy'];

// Each command the page reads records with, and the type in wire.ts its answer has.
const ANSWER_TYPES: Record<string, string> = {
  status: 'Status',
  statements: 'Summary[]',
  months: 'Month[]',
  profiles: 'Doc',
  tagged_rows: 'TaggedRow[]',
  keychain_status: 'KeychainStatus',
  backup_status: 'boolean',
  report_preview: 'Report',
  handoff_summary: 'HandOff',
  reach_info: 'ReachFacts',
  crash_reports: 'CrashReport[]',
  budget_plan: 'Plan',
  budget_week: 'Week',
  budget_safe: 'SafeToSpend',
  budget_odd: 'OddCharge[]',
  budget_bills: 'Bill[]',
  budget_trends: 'Trend',
  budget_income: 'IncomeBaseline',
  goal_accounts: 'string[]',
  budget_goals: 'GoalProgress[]',
  debt_suggestions: 'Debt[]',
  budget_payoff: 'PayoffPair',
  merchant_rules: 'MerchantRules',
  spending_rows: 'SpendingRow[]',
};

interface Heard {
  shape: string;
  command: string;
  value: unknown;
}
const heard: Heard[] = [];

const { tab, start } = realRecordsTab();

/** Waits until the page has sent nothing new for a moment: its loads are answered. */
async function settle(s: Session) {
  let seen = -1;
  for (let i = 0; i < 60 && s.calls.length !== seen; i++) {
    seen = s.calls.length;
    await s.page.waitForTimeout(250);
  }
}

/** What the page shows that says a screen or panel could not be drawn, or that the window is blank. */
async function faults(s: Session): Promise<string[]> {
  const said = await s.page.locator('[role=alert]').allInnerTexts();
  const blank = (await s.page.locator('.shell').count()) === 0 ? ['the window is blank'] : [];
  return [...said.filter((t) => t.includes("couldn't be shown")), ...blank];
}

async function visit(s: Session) {
  const { page } = s;
  const problems: string[] = [];
  const check = async (where: string) => {
    await settle(s);
    for (const p of [...s.problems.splice(0), ...(await faults(s))]) problems.push(`${where}: ${p.split('\n')[0]}`);
  };
  const click = async (where: string, button: ReturnType<typeof page.getByRole>) => {
    if ((await button.count()) === 0 || !(await button.first().isVisible())) return;
    await button.first().click();
    await check(where);
  };

  for (const name of TAB_NAMES) {
    await page.getByRole('tab', { name }).click();
    await check(name);
    if ((await page.locator('.shell').count()) === 0) return problems;
  }

  // A statement's detail.
  await page.getByRole('tab', { name: 'Statements' }).click();
  await settle(s);
  await click('a statement', page.locator('table[aria-label=Statements] tbody tr'));
  // Over the page, the detail keeps the rest out of reach until it is closed.
  await click('a statement, closed', page.getByRole('button', { name: 'Close', exact: true }));

  // The report's preview.
  await page.getByRole('tab', { name: 'Separation report' }).click();
  await settle(s);
  await click('the report preview', page.getByRole('button', { name: 'Preview' }));

  // Every Budget panel and editor, each opened and left again.
  await page.getByRole('tab', { name: 'Budget' }).click();
  await check('Budget');
  const cancel = () => page.getByRole('button', { name: 'Cancel', exact: true });
  for (const opener of ['Edit limits', 'Start from suggested limits', 'Set my own', 'Edit goals', 'Edit rules', 'Add a debt']) {
    await click(`Budget: ${opener}`, page.getByRole('button', { name: opener, exact: true }));
    await click(`Budget: ${opener}, cancelled`, cancel());
  }
  await click('Budget: fill in debts', page.getByRole('button', { name: 'Fill in from my card statements' }));
  await click('Budget: a split', page.getByRole('button', { name: 'Split', exact: true }));
  await click('Budget: a split, cancelled', cancel());
  for (const months of ['3 months', '6 months', '12 months']) await click(`Budget: trends over ${months}`, page.getByRole('button', { name: months }));
  // Another day: three weeks back, and back to the latest.
  const day = page.getByLabel('Look at another day');
  if ((await day.count()) > 0) {
    await day.fill(addDays(today(), -21));
    await check('Budget: another day');
    await click('Budget: back to the latest', page.getByRole('button', { name: 'Back to the latest' }));
  }
  // The tabs still work after it all.
  await page.getByRole('tab', { name: 'Accounts' }).click();
  await check('Accounts, after Budget');
  return problems;
}

describe.skipIf(probeMissing)('every screen on live records', () => {
  it.each(SHAPES.map((shape) => [shape.name, shape] as const))('%s', async (name, shape) => {
    const backend = await start({ timeoutMs: 60_000 });
    await backend.call('create_vault', { passphrase: PASSPHRASE, startNew: false });
    const records = await makeRecords(backend, shape);
    // The page's answers, each kept for the types' check below.
    const answer = async (command: string, payload: Record<string, unknown>) => {
      const value = await backend.answer(command, payload);
      if (command in ANSWER_TYPES) heard.push({ shape: name, command, value });
      return value;
    };
    const s = await tab.open('/', { answer, look: { asked: true, askedQuiet: true } });
    backend.attach(s);
    await s.page.locator('.shell').waitFor();
    const problems = await visit(s);
    // What the page may not have asked on this shape, asked as it asks it.
    for (const [command, payload] of [
      ['budget_payoff', { debts: [{ name: 'Visa', balance: '2400.00', apr: '19.9', minimum: '60' }], monthly: '300' }],
      ['spending_rows', { from: records.from, to: records.to }],
      ['handoff_summary', { from: null, to: null, extra: [] }],
      ...records.ids.slice(0, 1).map((id) => ['tagged_rows', { id }] as const),
    ] as const)
      heard.push({ shape: name, command, value: await backend.call(command, payload) });
    // No screen kept a report of a fault.
    expect((await backend.call('crash_reports')) as unknown[]).toEqual([]);
    expect(problems).toEqual([]);
    // Every tab, panel and editor of a shape, on a busy machine and a sanitizer build.
  }, 240_000);

  it('every answer reads as the page types it', () => {
    expect(heard.length).toBeGreaterThan(0);
    const dir = mkdtempSync(join(tmpdir(), 'corvelle-contract-'));
    try {
      const wire = join(APP_DIR, 'src', 'wire.ts');
      const lines = [`import type * as W from ${JSON.stringify(wire.replace(/\.ts$/, ''))};`];
      for (const [i, h] of heard.entries()) {
        const type = ANSWER_TYPES[h.command].replace(/^(\w+)/, (t) => (t === 'boolean' || t === 'string' ? t : `W.${t}`));
        lines.push(`export const a${i}: ${type} = ${JSON.stringify(h.value)};`);
      }
      const file = join(dir, 'answers.ts');
      writeFileSync(file, lines.join('\n'));
      const program = ts.createProgram([file], { strict: true, noEmit: true, skipLibCheck: true, types: [], target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext, moduleResolution: ts.ModuleResolutionKind.Bundler });
      const wrong = ts
        .getPreEmitDiagnostics(program)
        // A field the page does not read is no fault: the page's types name only what it uses.
        .filter((d) => d.code !== 2353 && d.code !== 2561)
        .map((d) => {
          const line = d.file && d.start !== undefined ? d.file.getLineAndCharacterOfPosition(d.start).line : 0;
          const h = heard[line - 1];
          const text = ts.flattenDiagnosticMessageText(d.messageText, ' / ');
          return h ? `${h.command} on "${h.shape}": ${text}` : text;
        });
      expect([...new Set(wrong)]).toEqual([]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
