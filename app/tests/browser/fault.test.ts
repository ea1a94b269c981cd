// A panel that fails while it is drawn: its place says so, the rest of the window goes on working,
// and the error is kept as a report. The failure is forced with a stand-in answer of a shape the
// page does not expect (the months without figures left out of the trends).
import { describe, expect, it } from 'vitest';
import { browserTab, shot } from './harness';
import { fakeShell, PASSPHRASE } from './fakeShell';
import { budgetAnswers } from './budgetFake';

const tab = browserTab();

describe('a panel that fails while drawn', () => {
  it('shows its own message while the tabs, the other panels, Lock and Hide now keep working, and is recorded', async () => {
    const fake = fakeShell({ exists: true, unlocked: true });
    budgetAnswers(fake.state);
    // No `missing`: reading it is the panel's fault.
    fake.state.answers.budget_trends = { months: ['2024-01', '2024-02', '2024-03'], categories: [], totals: ['0', '0', '0'] };
    fake.state.answers.crash_reports = [];
    fake.state.answers.page_fault = 'crash-1-page.txt';
    const s = await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true } });
    const { page } = s;
    await page.getByRole('tab', { name: 'Budget' }).click();

    const alert = page.getByRole('alert');
    await expect.poll(() => alert.allInnerTexts()).toHaveLength(1);
    const said = await alert.innerText();
    expect(said).toContain("Trends couldn't be shown: something went wrong while drawing it.");
    expect(said).toContain('Your records are safe and nothing in them was changed.');
    expect(said).toContain('The other tabs, Lock and Hide now go on working.');
    await expect.poll(() => alert.innerText()).toContain('A short report was saved on this computer, without your statements, amounts or names.');
    // The other panels are drawn as ever.
    for (const heading of [/^This week/, /^Goals$/, /^Merchant rules$/, /^Limits$/, /^Bills before payday/, /Worth a look/])
      await expect.poll(() => page.getByRole('heading', { level: 2, name: heading }).count(), { message: String(heading) }).toBe(1);
    expect(await page.locator('.hero .fig').count()).toBe(1);
    expect(await page.getByRole('heading', { level: 2, name: 'Trends' }).count()).toBe(0);
    await shot(page, 'budget-panel-fault');

    // Recorded: where, the page's message and a stack, sent once.
    await expect.poll(() => s.calls.filter((c) => c.command === 'page_fault')).toHaveLength(1);
    const fault = s.calls.find((c) => c.command === 'page_fault')!.payload as { where: string; message: string; stack: string };
    expect(fault.where).toBe('Budget: trends');
    expect(fault.message).toMatch(/includes/);
    expect(fault.stack).toMatch(/TrendsPanel|at /);
    // React says the caught error on the console too: nothing goes unseen. That is all it said.
    expect(s.problems.length).toBeGreaterThan(0);
    expect(s.problems.every((p) => /includes/.test(p))).toBe(true);
    s.problems.length = 0;

    // Another tab, and back: the Budget tab starts afresh and meets the same answer again.
    await page.getByRole('tab', { name: 'Statements' }).click();
    await expect.poll(() => page.getByRole('heading', { level: 1 }).innerText()).toBe('Statements');
    expect(await page.getByRole('alert').count()).toBe(0);
    fake.state.answers.budget_trends = { months: ['2024-01'], categories: [], totals: ['0'], missing: [] };
    await page.getByRole('tab', { name: 'Budget' }).click();
    await page.getByRole('heading', { level: 2, name: 'Trends' }).waitFor();
    expect(await page.getByRole('alert').count()).toBe(0);

    // Lock still locks, and the records open again.
    await page.getByRole('button', { name: 'Lock', exact: true }).click();
    await page.waitForSelector('main.lock');
    await page.getByLabel('Passphrase').fill(PASSPHRASE);
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await page.waitForSelector('.shell');
    // And so does Hide now, with a panel failing again.
    fake.state.answers.budget_trends = { months: ['2024-01'], categories: [], totals: ['0'] };
    await page.getByRole('tab', { name: 'Budget' }).click();
    await page.getByRole('alert').waitFor();
    await expect.poll(() => s.problems.length).toBeGreaterThan(0);
    s.problems.length = 0;
    await page.getByRole('button', { name: 'Hide now' }).click();
    await page.waitForSelector('main.lock');
    expect(s.commands()).toContain('hide_now');
  });

  it('"Try again" draws the panel anew once its answer reads', async () => {
    const fake = fakeShell({ exists: true, unlocked: true });
    budgetAnswers(fake.state);
    fake.state.answers.budget_trends = { months: ['2024-01'], categories: [], totals: ['0'] };
    fake.state.answers.crash_reports = [];
    fake.state.failing.page_fault = 'No space left on device';
    const s = await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true } });
    await s.page.getByRole('tab', { name: 'Budget' }).click();
    const alert = s.page.getByRole('alert');
    await alert.waitFor();
    // A report that can't be kept is said on the console.
    await expect.poll(() => s.problems.some((p) => p.includes("couldn't keep the report of an error in Budget: trends"))).toBe(true);
    await expect.poll(() => alert.innerText()).toContain("Its report couldn't be saved.");
    expect(await alert.innerText()).not.toContain('A short report was saved');
    s.problems.length = 0;
    fake.state.answers.budget_trends = { months: ['2024-01'], categories: [], totals: ['0'], missing: [] };
    await alert.getByRole('button', { name: 'Try again' }).click();
    await s.page.getByRole('heading', { level: 2, name: 'Trends' }).waitFor();
    expect(await s.page.getByRole('alert').count()).toBe(0);
  });
});
