// The Budget screen on real records: the production page with its bridge forwarded to the shell
// (realBackend.ts), figures worked out by the service from imported statements.
import { describe, expect, it } from 'vitest';
import { shot } from './harness';
import { probeMissing, realRecordsTab, type Backend } from './realBackend';

const PASSPHRASE = 'harbor lamp-sorting copper';

// Rows of November 2026: the latest row is Thursday the 12th, so the week shown runs from
// Monday the 9th whatever today is.
const NOVEMBER = Buffer.from(
  [
    'Date,Description,Amount',
    '2026-11-02,PAYROLL NORTHWIND,2450.00',
    '2026-11-03,CORNER BISTRO,-18.20',
    '2026-11-09,GREENLEAF GROCERY,-84.10',
    '2026-11-10,CORNER BISTRO,-23.50',
    '2026-11-12,HARDWARE BARN 0042,-61.30',
    '',
  ].join('\n'),
);

const { tab, start } = realRecordsTab();
let backend: Backend | undefined;

// October, for a second month of trends.
const OCTOBER = Buffer.from(
  [
    'Date,Description,Amount',
    '2026-10-02,PAYROLL NORTHWIND,2450.00',
    '2026-10-06,CORNER BISTRO,-31.40',
    '2026-10-14,GREENLEAF GROCERY,-92.75',
    '2026-10-20,HARDWARE BARN 0042,-12.00',
    '',
  ].join('\n'),
);

async function openBudget(files: [string, Buffer][] = [['nov.csv', NOVEMBER]]) {
  backend = await start();
  await backend.call('create_vault', { passphrase: PASSPHRASE, startNew: false });
  for (const [name, data] of files) await backend.call('import_file', { name, dataB64: data.toString('base64') });
  const s = await tab.open('/', { answer: backend.answer, look: { asked: true, askedQuiet: true } });
  backend.attach(s);
  await s.page.getByRole('tab', { name: 'Budget' }).click();
  await s.page.locator('h2:text("This week")').waitFor();
  return s.page;
}

const panel = (heading: string | RegExp) =>
  tab.session.page.locator('section.panel').filter({ has: tab.session.page.getByRole('heading', { level: 2, name: heading }) });
// The week's rows arrive after its heading: wait for the first before reading them all.
const spent = async () => {
  const rows = panel(/^This week/).locator('.wk > div');
  await rows.first().waitFor();
  return rows.allInnerTexts();
};

describe.skipIf(probeMissing)('Budget on real records', () => {
  it('saves the suggested limits and shows them against the week', async () => {
    const page = await openBudget();
    expect(await spent()).toEqual(['Groceries\n84.10', 'Dining\n23.50', 'Shopping\n61.30', 'Total\n168.90']);
    expect(await page.locator('.lims').count()).toBe(0);
    await panel(/^This week/).getByRole('button', { name: 'Start from suggested limits' }).click();
    await panel('Limits').getByRole('button', { name: 'Save budget' }).click();
    await expect.poll(() => panel('Limits').locator('[role=status]').allInnerTexts(), { timeout: 20_000 }).toEqual(['Budget saved.']);
    const tiles = page.locator('.lims .lim');
    await expect.poll(() => tiles.locator('.nm').allInnerTexts()).toEqual(['Shopping', 'Dining', 'Other']);
    expect(await tiles.locator('.more').allInnerTexts()).toEqual([
      '61.30 of 700.00 spent',
      '41.70 of 350.00 spent',
      '0.00 of 300.00 spent',
    ]);
    const stored = (await backend!.call('budget_plan')) as { limits: { name: string; monthly: string }[] };
    expect(stored.limits.map((l) => [l.name, l.monthly])).toEqual([
      ['Shopping', '700'],
      ['Dining', '350'],
      ['Other', '300'],
    ]);
    await shot(page, 'real-budget-limits');
  });

  it('saves a split and undoes it', async () => {
    const page = await openBudget();
    const split = panel('Split a transaction');
    const grocery = split.locator('tbody tr', { hasText: 'GREENLEAF GROCERY' });
    await grocery.getByRole('button', { name: 'Split' }).click();
    const editor = page.getByRole('group', { name: 'Split editor' });
    await editor.getByLabel('Amount').nth(0).fill('80.00');
    await editor.getByLabel('Amount').nth(1).fill('4.10');
    await editor.getByRole('button', { name: 'Save split' }).click();
    await expect.poll(() => split.locator('[role=status]').allInnerTexts(), { timeout: 20_000 }).toEqual(['Split saved.']);
    await expect.poll(() => grocery.locator('td').nth(3).innerText()).toBe('Groceries 80.00 + Personal 4.10');
    await expect.poll(spent).toEqual(['Groceries\n80.00', 'Dining\n23.50', 'Shopping\n61.30', 'Personal\n4.10', 'Total\n168.90']);

    await split.getByRole('button', { name: 'Undo last split change' }).click();
    await expect.poll(() => split.locator('[role=status]').allInnerTexts(), { timeout: 20_000 }).toEqual(['Last split change undone.']);
    await expect.poll(() => grocery.locator('td').nth(3).innerText()).toBe('Groceries');
    await expect.poll(spent).toEqual(['Groceries\n84.10', 'Dining\n23.50', 'Shopping\n61.30', 'Total\n168.90']);
  });

  // The trends are worked out from the same rows as the week: a rule or a split changes them, and
  // the panel shows the change with the message that says it was saved.
  it('redraws the trends after a rule and a split are saved', async () => {
    const page = await openBudget([
      ['oct.csv', OCTOBER],
      ['nov.csv', NOVEMBER],
    ]);
    const trends = panel('Trends');
    const table = async () => (await trends.locator('table.trends tbody tr').allInnerTexts()).map((r) => r.split('\t').join(' | '));
    await expect.poll(table).toEqual([
      'Groceries | no statements | 92.75 | 84.10 | 88.43',
      'Dining | no statements | 31.40 | 41.70 | 36.55',
      'Shopping | no statements | 12.00 | 61.30 | 36.65',
      'Total |  | 136.15 | 187.10 | 161.63',
    ]);

    const rules = panel('Merchant rules');
    await rules.getByRole('button', { name: 'Edit rules' }).click();
    await rules.getByRole('button', { name: 'Add a rule' }).click();
    await rules.getByLabel('When the description contains').fill('CORNER BISTRO');
    await rules.getByLabel('Category').selectOption('Shopping');
    await rules.getByRole('button', { name: 'Save rules' }).click();
    await expect.poll(() => rules.locator('[role=status]').allInnerTexts(), { timeout: 20_000 }).toEqual([
      'Rules saved and applied to every statement.',
    ]);
    // The bistro's 31.40 and 41.70 move from Dining to Shopping, and so do its lines to split.
    await expect.poll(table).toEqual([
      'Groceries | no statements | 92.75 | 84.10 | 88.43',
      'Shopping | no statements | 43.40 | 103.00 | 73.20',
      'Total |  | 136.15 | 187.10 | 161.63',
    ]);
    const split = panel('Split a transaction');
    await expect.poll(() => split.locator('tbody tr', { hasText: 'CORNER BISTRO' }).locator('td').nth(3).innerText()).toBe('Shopping');

    await split.locator('tbody tr', { hasText: 'GREENLEAF GROCERY' }).getByRole('button', { name: 'Split' }).click();
    const editor = page.getByRole('group', { name: 'Split editor' });
    await editor.getByLabel('Category').nth(1).selectOption('Shopping');
    await editor.getByLabel('Amount').nth(0).fill('80.00');
    await editor.getByLabel('Amount').nth(1).fill('4.10');
    await editor.getByRole('button', { name: 'Save split' }).click();
    await expect.poll(() => split.locator('[role=status]').allInnerTexts(), { timeout: 20_000 }).toEqual(['Split saved.']);
    // 4.10 of November's grocery shop moves to Shopping.
    await expect.poll(table).toEqual([
      'Groceries | no statements | 92.75 | 80.00 | 86.38',
      'Shopping | no statements | 43.40 | 107.10 | 75.25',
      'Total |  | 136.15 | 187.10 | 161.63',
    ]);
    await shot(page, 'real-budget-trends-after-split');
  });

  // A bill's category comes from the same rows: a rule that moves the merchant moves the bill.
  it('redraws the bills after a rule is saved', async () => {
    const charges = ['08', '09', '10', '11'].flatMap((m) => [`2026-${m}-01,PAYROLL NORTHWIND,2450.00`, `2026-${m}-05,NETFLIX.COM,-15.99`]);
    await openBudget([['months.csv', Buffer.from(['Date,Description,Amount', ...charges, ''].join('\n'))]]);
    const bills = panel('Bills and subscriptions');
    const category = () => bills.locator('tbody tr td').nth(1).innerText();
    expect(await category()).toBe('Subscriptions');
    const rules = panel('Merchant rules');
    await rules.getByRole('button', { name: 'Edit rules' }).click();
    await rules.getByRole('button', { name: 'Add a rule' }).click();
    await rules.getByLabel('When the description contains').fill('NETFLIX');
    await rules.getByLabel('Category').selectOption('Personal');
    await rules.getByRole('button', { name: 'Save rules' }).click();
    await expect.poll(() => rules.locator('[role=status]').allInnerTexts(), { timeout: 20_000 }).toEqual([
      'Rules saved and applied to every statement.',
    ]);
    await expect.poll(category).toBe('Personal');
  });

  // Each goal is typed whole but for one field; what the panel says, and what stays typed.
  it('names the field a goal is missing and keeps what was typed', async () => {
    await openBudget();
    const goals = panel('Goals');
    const said: Record<string, string> = {};
    const cases: [string, Record<string, string>][] = [
      ['Name', { Name: '' }],
      ['By', { By: '' }],
      ['Amount', { Amount: '' }],
      ['Saved in', { 'Saved in': '' }],
      ['By (debt goal)', { Kind: 'debt', By: '' }],
    ];
    for (const [missing, over] of cases) {
      await goals.getByRole('button', { name: 'Edit goals' }).click();
      await goals.getByRole('button', { name: 'Add a goal' }).click();
      const account = await goals.getByLabel('Saved in').locator('option').nth(1).getAttribute('value');
      const typed: Record<string, string> = { Name: 'Holiday', Kind: 'savings', By: '06/01/2027', Amount: '1500', 'Saved in': account!, ...over };
      await goals.getByLabel('Name').fill(typed.Name);
      await goals.getByLabel('Kind').selectOption(typed.Kind);
      await goals.getByLabel('By').fill(typed.By);
      if (typed.Kind === 'savings') {
        await goals.getByLabel('Amount').fill(typed.Amount);
        await goals.getByLabel('Saved in').selectOption(typed['Saved in']);
      }
      await goals.getByRole('button', { name: 'Save goals' }).click();
      const status = goals.locator('[role=status]');
      await status.waitFor();
      said[missing] = await status.innerText();
      const kept = [await goals.getByLabel('Name').inputValue(), await goals.getByLabel('By').inputValue()];
      if (typed.Kind === 'savings') kept.push(await goals.getByLabel('Amount').inputValue(), await goals.getByLabel('Saved in').inputValue());
      expect(kept, missing).toEqual([typed.Name, typed.By, ...(typed.Kind === 'savings' ? [typed.Amount, typed['Saved in']] : [])]);
      await goals.getByRole('button', { name: 'Cancel' }).click();
    }
    expect(said).toEqual({
      Name: 'not saved: every goal needs a name',
      By: "Give the goal 'Holiday' a date.",
      Amount: "Give the goal 'Holiday' an amount.",
      'Saved in': "not saved: 'Holiday': a savings goal needs an amount and the account it's saved in",
      'By (debt goal)': "Give the goal 'Holiday' a date.",
    });
    expect(((await backend!.call('budget_plan')) as { goals: unknown[] }).goals).toEqual([]);
  });

  // The goal's date typed by keys, as a person (or a screen reader passing keys on) types it: as
  // 2026-06-01, and as the field shows dates; one that reads as no day is refused beside the field
  // and by Save goals, and nothing is saved.
  it('saves a goal with a date typed by keys, and refuses one that reads as no day', async () => {
    const page = await openBudget();
    const goals = panel('Goals');
    const by = goals.getByLabel('By');
    const status = goals.locator('[role=status]');
    const saved = async () => ((await backend!.call('budget_plan')) as { goals: { name: string; by: string }[] }).goals.map((g) => [g.name, g.by]);
    const typeDate = async (date: string) => {
      await by.click();
      await page.keyboard.press('Control+A');
      await page.keyboard.type(date);
      await page.keyboard.press('Tab');
    };

    await goals.getByRole('button', { name: 'Edit goals' }).click();
    await goals.getByRole('button', { name: 'Add a goal' }).click();
    await goals.getByLabel('Name').fill('Holiday');
    await goals.getByLabel('Amount').fill('1500');
    const account = await goals.getByLabel('Saved in').locator('option').nth(1).getAttribute('value');
    await goals.getByLabel('Saved in').selectOption(account!);
    await typeDate('06/31/2027');
    expect([await by.getAttribute('aria-invalid'), await goals.locator('.datefield-refused').innerText()]).toEqual([
      'true',
      'Not a date. Type it as month/day/year, like 06/01/2026, or as 2026-06-01.',
    ]);
    await goals.getByRole('button', { name: 'Save goals' }).click();
    await expect.poll(() => status.innerText()).toBe("The date of the goal 'Holiday' isn't a date.");
    expect(await saved()).toEqual([]);

    await typeDate('2027-06-01');
    expect(await by.inputValue()).toBe('06/01/2027');
    await goals.getByRole('button', { name: 'Save goals' }).click();
    await expect.poll(() => status.innerText(), { timeout: 20_000 }).toBe('Goals saved.');
    expect(await saved()).toEqual([['Holiday', '2027-06-01']]);
    await expect.poll(() => goals.locator('td .small.muted').first().innerText()).toBe('by 2027-06-01');

    // Opened again, the field shows the saved date as it shows dates; typed over as it shows them.
    await goals.getByRole('button', { name: 'Edit goals' }).click();
    expect(await by.inputValue()).toBe('06/01/2027');
    await typeDate('12/31/2027');
    await goals.getByRole('button', { name: 'Save goals' }).click();
    await expect.poll(() => status.innerText(), { timeout: 20_000 }).toBe('Goals saved.');
    expect(await saved()).toEqual([['Holiday', '2027-12-31']]);
  });

  it('saves a merchant rule and undoes it', async () => {
    const page = await openBudget();
    const rules = panel('Merchant rules');
    await rules.getByRole('button', { name: 'Edit rules' }).click();
    await rules.getByRole('button', { name: 'Add a rule' }).click();
    await rules.getByLabel('When the description contains').fill('CORNER BISTRO');
    await rules.getByLabel('Show as').fill('Corner Bistro');
    await rules.getByLabel('Category').selectOption('Personal');
    await rules.getByRole('button', { name: 'Save rules' }).click();
    await expect.poll(() => rules.locator('[role=status]').allInnerTexts(), { timeout: 20_000 }).toEqual([
      'Rules saved and applied to every statement.',
    ]);
    expect(await rules.locator('tbody tr').allInnerTexts()).toEqual(['CORNER BISTRO\tCorner Bistro\tPersonal']);
    // the service orders the categories; only what each holds matters here
    await expect.poll(async () => (await spent()).sort()).toEqual(['Groceries\n84.10', 'Personal\n23.50', 'Shopping\n61.30', 'Total\n168.90']);
    await shot(page, 'real-budget-rules');

    await rules.getByRole('button', { name: 'Undo last change' }).click();
    await expect.poll(() => rules.locator('[role=status]').allInnerTexts(), { timeout: 20_000 }).toEqual([
      'The last change to your rules was undone.',
    ]);
    expect(await rules.locator('p.muted').last().innerText()).toBe('No rules yet.');
    expect(await rules.getByRole('button', { name: 'Undo last change' }).count()).toBe(0);
    await expect.poll(spent).toEqual(['Groceries\n84.10', 'Dining\n23.50', 'Shopping\n61.30', 'Total\n168.90']);
  });
});
