import { describe, expect, it } from 'vitest';
import { browserTab, shot } from './harness';
import { fakeShell } from './fakeShell';
import { householdDoc as doc, report } from './household';

const tab = browserTab();

async function openReport(answers: Record<string, unknown>, look: Record<string, unknown> = { asked: true, askedQuiet: true }, d: unknown = doc()) {
  const fake = fakeShell({ exists: true, unlocked: true, doc: d as never, answers });
  const s = await tab.open('/', { answer: fake.answer, look });
  await s.page.getByRole('tab', { name: look.quiet ? 'Reports' : 'Separation report' }).click();
  await s.page.locator('h2', { hasText: 'Records summary for a separation' }).waitFor();
  return { ...fake, page: s.page };
}

const calls = (command: string) => tab.session.calls.filter((c) => c.command === command).map((c) => c.payload);
const OPTIONS = {
  preparer: '',
  from: null,
  to: null,
  accounts: null,
  hide_theirs: true,
  show_institution: true,
  notable_threshold: '500',
  generated: '',
  app_version: '',
  payee_names: true,
};

describe('separation report screen', () => {
  it('fills the period, previews every section and exports once a preparer is typed', async () => {
    const { page, state } = await openReport({ report_preview: () => report() });
    const month = (name: string) => page.getByRole('textbox', { name, exact: true });
    await expect.poll(() => month('From').inputValue()).toBe('01/2024');
    expect(await month('To').inputValue()).toBe('07/2024');
    expect(calls('report_preview')).toEqual([{ options: OPTIONS }]);

    // the theirs account is left out and can't be ticked while theirs are hidden
    const boxes = page.locator('fieldset.accounts label');
    expect(await boxes.allInnerTexts()).toEqual(['Joint checking', "Mum's savings (theirs: left out)", 'Visa']);
    expect(await boxes.nth(1).locator('input').isDisabled()).toBe(true);
    expect(await boxes.nth(1).locator('input').isChecked()).toBe(false);

    const pdf = page.getByRole('button', { name: 'Export PDF…' });
    const csv = page.getByRole('button', { name: 'Export CSV files…' });
    expect(await pdf.isDisabled()).toBe(true);
    await page.getByRole('button', { name: 'Preview' }).click();
    const preview = page.locator('.preview');
    await preview.waitFor();
    expect(await pdf.isDisabled()).toBe(true);
    expect(await page.getByText('Type your name in "Prepared by" to export: the summary says who prepared it.').count()).toBe(1);
    expect(calls('report_preview')[1]).toEqual({ options: { ...OPTIONS, from: '2024-01', to: '2024-07' } });

    const ps = await preview.locator(':scope > p').allInnerTexts();
    expect(ps[0]).toBe('This is everything the export will contain. Each page will say "Prepared by Sam Doe from household records · not legal or financial advice".');
    expect(ps[1]).toBe(
      "Jan 2024 – Jul 2024 · 2 accounts · 2 statements · 1 don't reconcile (shown in red in the report) · 3 rows on unassigned statements left out · 1 account left out (theirs)",
    );
    expect(await preview.locator('h3').allInnerTexts()).toEqual([
      'Summary (the first page)',
      '1. Accounts',
      '2–3. Income and spending, six months at a time',
      '2. Transfers, one by one (1)',
      '4. Recurring commitments',
      '5. Reconciliation',
      '6. Notable items (1 one-off amount of 500.00 or more)',
      "Appendix A. Statement fingerprints, for checking the files weren't changed",
    ]);
    expect(await preview.locator('ul.plain').first().locator('li').allInnerTexts()).toEqual([
      'Joint checking (checking, joint) · First Mutual ending 0042 · Jan 2024 – Jul 2024 · missing Mar 2024',
      'Visa (card, mine) · Jan 2024 – Jul 2024',
    ]);
    // seven months: a table of six and a table of one; March is missing in every row
    const tables = preview.locator('table.months-table');
    expect(await tables.count()).toBe(2);
    expect(await tables.nth(0).locator('thead th').allInnerTexts()).toEqual([
      '', 'Jan 2024', 'Feb 2024', 'Mar 2024\nstatement missing', 'Apr 2024', 'May 2024', 'Jun 2024',
    ]);
    expect(await tables.nth(1).locator('thead th').allInnerTexts()).toEqual(['', 'Jul 2024']);
    expect(await tables.nth(0).locator('tbody tr').evaluateAll((rs) => rs.map((r) => [...r.children].map((c) => c.textContent)))).toEqual([
      ['Received: Wages', '4,200.00', '4,210.00', 'missing', '4,230.00', '4,240.00', '4,250.00'],
      ['Moved to savings (not income)', '−300.00', '−290.00', 'missing', '−270.00', '−260.00', '−250.00'],
      ['Spent: Groceries', '−612.40', '−602.40', 'missing', '−582.40', '−572.40', '−562.40'],
      ['Spent: Housing', '−1,850.00', '−1,840.00', 'missing', '−1,820.00', '−1,810.00', '−1,800.00'],
    ]);
    expect(await tables.nth(0).locator('td.miss').count()).toBe(4);
    expect(await preview.locator('li.bad').innerText()).toBe("joint-feb.pdf · Feb 1 – Feb 29, 2024 · Doesn't add up: 10.00 missing");
    expect(await preview.getByText('Housing, Rent: −1,850.00 monthly (Joint checking)').count()).toBe(1);
    expect(await preview.getByText('2024-05-02 · Joint checking · CAR DEALER · −8,200.00').count()).toBe(1);
    expect(await preview.locator('code').innerText()).toBe('9f86d081884c7d65');

    await page.getByLabel('Prepared by').fill('   ');
    expect(await preview.count()).toBe(0);
    await page.getByRole('button', { name: 'Preview' }).click();
    await preview.waitFor();
    expect(await pdf.isDisabled()).toBe(true);
    await page.getByLabel('Prepared by').fill('Sam Doe');
    await page.getByRole('button', { name: 'Preview' }).click();
    await preview.waitFor();
    expect(await pdf.isEnabled()).toBe(true);
    await shot(page, 'report-preview');

    state.answers.export_report_pdf = '/tmp/out/Financial records summary 2026-12-13.pdf';
    state.answers.export_report_csvs = null;
    await pdf.click();
    const status = page.locator('p[role=status]');
    await expect.poll(() => status.innerText()).toBe('Report saved to /tmp/out/Financial records summary 2026-12-13.pdf');
    await csv.click();
    await expect.poll(() => status.innerText()).toBe('Cancelled; nothing was saved.');
    expect(calls('export_report_pdf')[0].options).toEqual({ ...OPTIONS, preparer: 'Sam Doe', from: '2024-01', to: '2024-07' });
    state.answers.export_report_csvs = '/tmp/out/Financial records summary 2026-12-13 (CSV)';
    await csv.click();
    await expect.poll(() => status.innerText()).toBe('CSV files saved to /tmp/out/Financial records summary 2026-12-13 (CSV)');

    // retyping the same threshold still discards the preview
    const threshold = page.getByLabel('Notable items: single amounts over');
    await threshold.press('End');
    await threshold.press('Backspace');
    await threshold.pressSequentially('0');
    expect(await threshold.inputValue()).toBe('500');
    expect(await preview.count()).toBe(0);
    expect(await pdf.isDisabled()).toBe(true);
  });

  it('sends explicit account lists, includes theirs when asked, and shows failures', async () => {
    const { page, state } = await openReport({ report_preview: () => report() });
    await expect.poll(() => page.getByRole('textbox', { name: 'From', exact: true }).inputValue()).toBe('01/2024');
    const boxes = page.locator('fieldset.accounts input');
    await boxes.nth(0).uncheck();
    await page.getByLabel(/Leave out money that's "theirs"/).uncheck();
    expect(await page.getByText('Money tagged "theirs" is left out of this summary. Untick to include it.').count()).toBe(0);
    expect(await boxes.nth(1).isEnabled()).toBe(true);
    expect(await boxes.nth(1).isChecked()).toBe(true);
    await boxes.nth(2).uncheck();
    await boxes.nth(2).check();
    await page.getByLabel(/Show the institution/).uncheck();
    state.failing.report_preview = 'bad argument options: notable_threshold isn\'t a number';
    await page.getByLabel('Notable items: single amounts over').fill('five');
    await page.getByRole('button', { name: 'Preview' }).click();
    await expect.poll(() => page.locator('p.bad[role=status]').innerText()).toBe("bad argument options: notable_threshold isn't a number");
    expect(calls('report_preview').at(-1)).toEqual({
      options: {
        ...OPTIONS, from: '2024-01', to: '2024-07', accounts: ['mum-savings', 'visa'], hide_theirs: false, show_institution: false, notable_threshold: 'five',
      },
    });
    // an emptied month is null; the service then chooses the period
    await page.getByRole('textbox', { name: 'From', exact: true }).click();
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    delete state.failing.report_preview;
    await page.getByRole('button', { name: 'Preview' }).click();
    await page.locator('.preview').waitFor();
    expect((calls('report_preview').at(-1)!.options as { from: unknown }).from).toBeNull();
  });

  it('asks for no payee names under quiet names, and keeps months empty when the fill-in fails', async () => {
    const { page, state } = await openReport({}, { asked: true, askedQuiet: true, quiet: true, theme: 'dark' });
    state.failing.report_preview = 'Corvelle is locked';
    expect(await page.locator('.tb h1').innerText()).toBe('Reports');
    await expect.poll(() => calls('report_preview').length).toBe(1);
    expect((calls('report_preview')[0].options as { payee_names: boolean }).payee_names).toBe(false);
    expect(await page.getByRole('textbox', { name: 'From', exact: true }).inputValue()).toBe('');
    expect(await page.locator('[role=status]').count()).toBe(0);
    delete state.failing.report_preview;
    state.answers.report_preview = report({ summary: [], recurring: [], notable: [], transfer_items: [], excluded_unassigned: 0, left_out_theirs: 0 });
    await page.getByRole('button', { name: 'Preview' }).click();
    const preview = page.locator('.preview');
    await preview.waitFor();
    expect(await preview.locator(':scope > p').nth(1).innerText()).toBe(
      "Jan 2024 – Jul 2024 · 2 accounts · 2 statements · 1 don't reconcile (shown in red in the report)",
    );
    expect(await preview.getByText('None found.').count()).toBe(1);
    expect(await preview.getByText('None.', { exact: true }).count()).toBe(1);
    expect(await preview.locator('h3').first().innerText()).toBe('1. Accounts');
    await shot(page, 'report-quiet-dark');
  });

  it('without accounts says to add them first', async () => {
    const { page } = await openReport({}, undefined, { profiles: [], accounts: [], statement_account: {}, history: [] });
    expect(await page.locator('section.panel p.muted').innerText()).toBe(
      'Add your accounts and assign statements to them first (on the Accounts screen).',
    );
    expect(await page.getByRole('button', { name: 'Preview' }).count()).toBe(0);
  });
});
