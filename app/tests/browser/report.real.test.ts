// The separation report on real records: a small household imported through the shell, the
// preview as the service builds it, and the PDF and CSV files written where VAULT_EXPORT_DIR
// says. The PDF's first page is rendered with pdftoppm for a person to look at.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SHOTS, shot } from './harness';
import { probeMissing, realRecordsTab } from './realBackend';

const PASSPHRASE = 'copper lantern evening field';

function csv(month: string, rows: [day: number, description: string, amount: string][]): string {
  const lines = rows.map(([d, what, amount]) => `${month}-${String(d).padStart(2, '0')},${what},${amount}`);
  return ['Date,Description,Amount', ...lines, ''].join('\n');
}

// Each export with the balances typed in from its statement, so both reconcile.
const STATEMENTS: [name: string, text: string, opening: string, closing: string][] = [
  ['joint-oct.csv', csv('2026-10', [[1, 'PAYROLL NORTHWIND', '2450.00'], [4, 'GREENLEAF GROCERY', '-84.10'], [15, 'CITY WATER', '-41.00']]), '1000.00', '3324.90'],
  ['joint-nov.csv', csv('2026-11', [[1, 'PAYROLL NORTHWIND', '2450.00'], [6, 'GREENLEAF GROCERY', '-96.40'], [15, 'CITY WATER', '-41.00'], [20, 'FURNITURE OUTLET', '-1200.00']]), '3324.90', '4437.50'],
];

const { tab, start } = realRecordsTab();
let out: string;

beforeAll(() => {
  out = mkdtempSync(join(tmpdir(), 'corvelle-report-'));
});
afterAll(() => {
  rmSync(out, { recursive: true, force: true });
});

/**
 * Records with one joint account and its monthly statements (by default two, both reconciling),
 * the page on the report tab. A statement without balances is left without them.
 */
async function openReport(
  look: Record<string, unknown>,
  name: string,
  statements: [name: string, text: string, opening?: string, closing?: string][] = STATEMENTS,
  exportDir = out,
) {
  const b = await start({ env: { VAULT_EXPORT_DIR: exportDir } });
  await b.call('create_vault', { passphrase: PASSPHRASE, startNew: false });
  await b.call('upsert_profile', { profile: { id: 'us', kind: 'joint', label: 'Us', people: ['Sam Rivera', 'Alex Rivera'] } });
  await b.call('upsert_account', { account: { id: 'joint', name: 'Joint checking', account_type: 'checking', profile: 'us' } });
  for (const [name, text, opening, closing] of statements) {
    const [summary] = (await b.call('import_file', { name, dataB64: Buffer.from(text).toString('base64') })) as { id: string }[];
    await b.call('assign_statement', { id: summary.id, account: 'joint' });
    if (opening === undefined || closing === undefined) continue;
    await b.call('set_balances', { id: summary.id, opening, closing });
  }
  const s = await tab.open('/', { answer: b.answer, look });
  b.attach(s);
  await s.page.getByRole('tab', { name }).click();
  await s.page.locator('h2', { hasText: 'Records summary for a separation' }).waitFor();
  return s.page;
}

describe.skipIf(probeMissing)('separation report on real records', () => {
  it('fills the period, previews the household, and writes the PDF and the CSV folder', async () => {
    const page = await openReport({ asked: true, askedQuiet: true }, 'Separation report');
    const month = (name: string) => page.getByRole('textbox', { name, exact: true });
    await expect.poll(() => month('From').inputValue(), { timeout: 20_000 }).toBe('10/2026');
    expect(await month('To').inputValue()).toBe('11/2026');

    const pdf = page.getByRole('button', { name: 'Export PDF…' });
    const csvs = page.getByRole('button', { name: 'Export CSV files…' });
    await page.getByRole('button', { name: 'Preview' }).click();
    const preview = page.locator('.preview');
    await preview.waitFor({ timeout: 20_000 });
    expect(await pdf.isDisabled()).toBe(true);
    expect(await csvs.isDisabled()).toBe(true);
    expect(await preview.locator(':scope > p').nth(1).innerText()).toBe('Oct 2026 – Nov 2026 · 1 account · 2 statements');
    const headings = await preview.locator('h3').allInnerTexts();
    for (const h of ['1. Accounts', '2–3. Income and spending, six months at a time', '4. Recurring commitments', '5. Reconciliation']) {
      expect(headings).toContain(h);
    }
    expect(headings).toContain('6. Notable items (3 one-off amounts of 500.00 or more)');
    const table = preview.locator('table.months-table');
    expect(await table.locator('thead th').allInnerTexts()).toEqual(['', 'Oct 2026', 'Nov 2026']);
    const rows = await table.locator('tbody tr').evaluateAll((rs) => rs.map((r) => [...r.children].map((c) => c.textContent)));
    expect(rows).toEqual([
      ['Received: Wages', '2,450.00', '2,450.00'],
      ['Spent: Groceries', '84.10', '96.40'],
      ['Spent: Uncategorized', '0.00', '1,200.00'],
      ['Spent: Utilities', '41.00', '41.00'],
    ]);
    expect(await preview.getByText('2026-11-20 · Joint checking · FURNITURE OUTLET · −1,200.00').count()).toBe(1);
    expect(await preview.getByText('Utilities, City Water: 41.00 monthly (Joint checking)').count()).toBe(1);
    expect(await preview.locator('code').allInnerTexts()).toHaveLength(2);

    await page.getByLabel('Prepared by').fill('Sam Rivera');
    expect(await pdf.isDisabled()).toBe(true);
    await page.getByRole('button', { name: 'Preview' }).click();
    await preview.waitFor({ timeout: 20_000 });
    expect(await pdf.isEnabled()).toBe(true);
    await shot(page, 'report-real');

    const status = page.locator('p[role=status]');
    await pdf.click();
    await expect.poll(() => status.innerText(), { timeout: 30_000 }).toMatch(/^Report saved to /);
    const pdfPath = (await status.innerText()).slice('Report saved to '.length);
    expect(pdfPath).toMatch(new RegExp(`^${out}/Financial records summary \\d{4}-\\d{2}-\\d{2}\\.pdf$`));
    expect(readFileSync(pdfPath).subarray(0, 5).toString()).toBe('%PDF-');

    await csvs.click();
    await expect.poll(() => status.innerText(), { timeout: 30_000 }).toMatch(/^CSV files saved to /);
    const folder = (await status.innerText()).slice('CSV files saved to '.length);
    expect(folder).toMatch(/Financial records summary \d{4}-\d{2}-\d{2} \(CSV\)$/);
    expect(readdirSync(folder).filter((f) => f.endsWith('.csv'))).toHaveLength(10);

    // The first page of the PDF, for a person to look at.
    mkdirSync(SHOTS, { recursive: true });
    execFileSync('pdftoppm', ['-png', '-r', '70', '-f', '1', '-l', '2', pdfPath, join(SHOTS, 'report-real-pdf')], { timeout: 30_000 });
    expect(existsSync(join(SHOTS, 'report-real-pdf-1.png'))).toBe(true);
  });

  // A statement without printed balances is not called failing: the preview counts what the
  // report's own sentence counts, and what it says is red is what the report marks red.
  it('counts statements without printed balances apart from those that do not reconcile, as the report does', async () => {
    const [oct, nov] = STATEMENTS;
    const dec = csv('2026-12', [[1, 'PAYROLL NORTHWIND', '2450.00'], [9, 'GREENLEAF GROCERY', '-77.25']]);
    const jan = csv('2027-01', [[1, 'PAYROLL NORTHWIND', '2450.00'], [9, 'GREENLEAF GROCERY', '-80.00']]);
    const folder = mkdtempSync(join(tmpdir(), 'corvelle-report-kinds-'));
    try {
      // October reconciles; November's closing balance is 10.00 short; December and January have none.
      const page = await openReport({ asked: true, askedQuiet: true }, 'Separation report', [
        oct,
        [nov[0], nov[1], nov[2], '4427.50'],
        ['joint-dec.csv', dec],
        ['joint-jan.csv', jan],
      ], folder);
      const month = (name: string) => page.getByRole('textbox', { name, exact: true });
      await expect.poll(() => month('From').inputValue(), { timeout: 20_000 }).toBe('10/2026');
      await page.getByLabel('Prepared by').fill('Sam Rivera');
      await page.getByRole('button', { name: 'Preview' }).click();
      const preview = page.locator('.preview');
      await preview.waitFor({ timeout: 20_000 });
      const line = preview.locator(':scope > p').nth(1);
      expect(await line.innerText()).toBe(
        "Oct 2026 – Jan 2027 · 1 account · 4 statements · 1 don't reconcile (shown in red in the report) · 2 have no printed balances to check against (also shown in red in the report)",
      );
      expect(await line.locator('.bad').innerText()).toBe(" · 1 don't reconcile (shown in red in the report)");
      expect(await preview.locator('li.bad').allInnerTexts()).toEqual([
        expect.stringMatching(/^joint-nov\.csv · .* · gap of 10\.00$/),
        expect.stringMatching(/^joint-dec\.csv · .* · no printed balances$/),
        expect.stringMatching(/^joint-jan\.csv · .* · no printed balances$/),
      ]);
      await shot(page, 'report-real-unchecked');

      // The report's sentence and its red rows, on the same records.
      const status = page.locator('p[role=status]');
      await page.getByRole('button', { name: 'Export PDF…' }).click();
      await expect.poll(() => status.innerText(), { timeout: 30_000 }).toMatch(/^Report saved to /);
      const pdfPath = (await status.innerText()).slice('Report saved to '.length);
      const text = execFileSync('pdftotext', [pdfPath, '-'], { timeout: 30_000 }).toString().replace(/\s+/g, ' ');
      expect(text).toContain('Section 5 gives the result for every statement: 1 reconciles, 1 doesn\'t, and 2 have no printed balances to check against.');
      const red = readFileSync(pdfPath).toString('latin1').split('0.70 0.10 0.10 rg\n').length - 1;
      expect(red).toBe(3);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it('is called "Reports" under quiet names', async () => {
    const page = await openReport({ asked: true, askedQuiet: true, quiet: true }, 'Reports');
    expect(await page.locator('.tb h1').innerText()).toBe('Reports');
    expect(await page.getByRole('tab', { name: 'Separation report' }).count()).toBe(0);
    await expect.poll(() => page.getByRole('textbox', { name: 'From', exact: true }).inputValue(), { timeout: 20_000 }).toBe('10/2026');
  });
});
