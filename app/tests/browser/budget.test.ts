import { describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { browserTab, type Session, shot, SHOTS } from './harness';
import { fakeShell, type FakeState } from './fakeShell';
import { baseline, budgetAnswers, limitRow, plan, safe, week, type BudgetFake } from './budgetFake';

const tab = browserTab();

const ASKED = { asked: true, askedQuiet: true };

interface Opened {
  page: Session['page'];
  state: FakeState;
  budget: BudgetFake;
}

async function openBudget(
  set: (state: FakeState, budget: BudgetFake) => void = () => {},
  options: {
    look?: Record<string, unknown>;
    colorScheme?: 'light' | 'dark';
    clock?: string;
    initial?: ReturnType<typeof plan>;
    ready?: string;
  } = {},
): Promise<Opened> {
  const fake = fakeShell({ exists: true, unlocked: true });
  const budget = budgetAnswers(fake.state, options.initial);
  set(fake.state, budget);
  const s = await tab.open(null, { answer: fake.answer, look: options.look ?? ASKED, colorScheme: options.colorScheme });
  if (options.clock) await s.page.clock.install({ time: new Date(options.clock) });
  await s.page.goto('http://corvelle.test/');
  await s.page.getByRole('tab', { name: 'Budget' }).click();
  await s.page.locator(options.ready ?? 'h2:text("This week")').first().waitFor();
  return { page: s.page, state: fake.state, budget };
}

const calls = (command: string) => tab.session.calls.filter((c) => c.command === command).map((c) => c.payload);
const panel = (heading: string | RegExp) =>
  tab.session.page.locator('section.panel').filter({ has: tab.session.page.getByRole('heading', { level: 2, name: heading }) });

describe('dashboard', () => {
  const shortOne = (st: FakeState) => {
    st.answers.budget_plan = plan({ limits: [{ name: 'Dining', categories: ['Dining'], monthly: '350' }] });
    st.answers.budget_week = week({
      limits: [
        limitRow(),
        limitRow({ name: 'Shopping', month_to_date: '735.20', left_this_month: '-35.2', month_limit: '700', monthly: '700', over_pace: true }),
        limitRow({ name: 'Other', month_to_date: '90', left_this_month: '185', over_pace: true, carried_in: '-25', month_limit: '275', monthly: '300' }),
      ],
      uncategorized: 2,
      uncategorized_amount: '-61.3',
    });
    st.answers.budget_safe = safe({ overspent: [['Shopping', '-35.2']] });
    st.answers.budget_odd = [
      { row_id: 's1:4', date: '2024-03-12', merchant: 'RENT', category: 'Housing', amount: '-170', flags: ['A second charge this month'] },
      { row_id: 's1:7', date: '2024-03-13', merchant: 'Hardware Barn', category: 'Shopping', amount: '-1234.5', flags: ['New merchant', 'about 1234.5 more than usual'] },
    ];
  };

  it('shows a short safe-to-spend figure with the payday, the bill that drives it and what is worth a look', async () => {
    const { page } = await openBudget(shortOne);
    const hero = page.locator('.hero');
    await expect.poll(() => hero.locator('.fig').innerText()).toBe('\u221212.50');
    expect(await hero.locator('.fig').getAttribute('class')).toBe('fig neg');
    expect(await hero.locator('.lbl').innerText()).toBe('Safe to spend until payday, Fri, Mar 15');
    expect(await hero.locator('.state').getAttribute('class')).toBe('state neg');
    expect(await hero.locator('.state').innerText()).toBe('Short before payday');
    expect(await hero.locator('p.plain').innerText()).toBe(
      "If these bills are still unpaid, you'll be 12.50 short by payday (Fri, Mar 15). Bills of 200.00 are due, and your limits have 187.50 left.",
    );
    expect(await hero.locator('.driver').innerText()).toBe('Most of this is Rent, 170.00, due Mar 15.');
    expect((await hero.locator('.over-line').innerText()).trim()).toBe('Already over this month, not counted above: Shopping \u221235.20');
    expect(await hero.getByRole('button', { name: 'See which bills have cleared' }).count()).toBe(1);
    const work = page.getByRole('group', { name: "How it's worked out" });
    expect(await work.locator('tr').allInnerTexts()).toEqual([
      'Left in limits\t187.50',
      'Bills before payday\t\u2212200.00',
      'Safe to spend\t\u221212.50',
    ]);
    expect(await work.locator('.note').innerText()).toBe(
      'A plain sum of your own figures, not advice. Payday is worked out from Wages from Harbor Tools, every 14 days.',
    );

    const bills = page.locator('section.card').filter({ hasText: 'Bills before payday' });
    expect(await bills.locator('h2 .x').innerText()).toBe('2 bills');
    expect(await bills.locator('.bill').evaluateAll((bs) => bs.map((b) => b.className))).toEqual(['bill', 'bill big', 'bill tot']);
    expect(await bills.locator('.bill.big .acct').innerText()).toBe('Joint checking');
    expect(await bills.locator('.bill.big .once').innerText()).toBe('Charged twice on Mar 12: counted once here.');
    expect(await bills.locator('.bill.tot').innerText()).toMatch(/^Total\s+200\.00$/);

    const look = page.locator('section.card.look');
    expect(await look.locator('p').allInnerTexts()).toEqual([
      'Over limit this month: Shopping (see Limits).',
      'RENT, 170.00, Mar 12: A second charge this month.',
      'Hardware Barn, 1,234.50, Mar 13: New merchant; about 1,234.50 more than usual.',
      'Worked out on this computer from your statements alone.',
    ]);

    const tiles = page.locator('.lims .lim');
    expect(await tiles.evaluateAll((ts) => ts.map((t) => t.className))).toEqual(['lim', 'lim over', 'lim']);
    expect((await tiles.locator('.st').allInnerTexts()).map((t) => t.trim())).toEqual(['On pace', 'Over limit', 'Ahead of pace']);
    expect((await tiles.locator('.v').allInnerTexts()).map((t) => t.trim())).toEqual(['210.00 left', '35.20 over', '185.00 left']);
    expect(await tiles.locator('.more').allInnerTexts()).toEqual([
      '140.00 of 350.00 spent',
      '735.20 of 700.00 spent',
      '90.00 of 275.00 spent (\u221225.00 from last month)',
    ]);
    const widths = await tiles.locator('.bar .fill').evaluateAll((fs) => fs.map((f) => (f as HTMLElement).style.width));
    expect(widths[0]).toBe('40%');
    expect(widths[1]).toBe('100%');
    expect(await page.locator('.lims + p.small').innerText()).toBe('2 charges this week are Uncategorized (\u221261.30). Sort');
    await shot(page, 'budget-dashboard-light');
  });

  it.each([
    ['dark', { ...ASKED, theme: 'dark' }],
    ['large', { ...ASKED, theme: 'light', large: true }],
  ])('looks right in the %s look', async (name, look) => {
    const { page } = await openBudget(shortOne, { look });
    await page.locator('.hero .fig').waitFor();
    await page.locator('.card.look p b').first().waitFor();
    await shot(page, `budget-dashboard-${name}`);
  });

  it.each([
    ['on the 11th and 22nd', { every_days: 0, days_of_month: [11, 22] }, ', on the 11th and 22nd of each month.'],
    ['on the 1st, 12th and 13th', { every_days: 0, days_of_month: [1, 12, 13] }, ', on the 1st and 12th and 13th of each month.'],
    ['every 14 days', { every_days: 14 }, ', every 14 days.'],
  ])('words a payday %s', async (_, payday, ending) => {
    const { page } = await openBudget((st) => {
      st.answers.budget_safe = safe({ payday: { date: '2024-03-22', from: 'Wages', ...payday }, safe: '0' });
    });
    const note = page.locator('.work .note');
    await expect.poll(() => note.innerText()).toBe(`A plain sum of your own figures, not advice. Payday is worked out from Wages${ending}`);
    // zero is no shortfall
    expect(await page.locator('.hero .state').innerText()).toBe('Covers the bills');
    expect(await page.locator('.hero .fig').getAttribute('class')).toBe('fig');
  });

  it('marks no bill as driving the figure when the largest is not over half the total', async () => {
    const { page } = await openBudget((st) => {
      st.answers.budget_safe = safe({
        safe: '140',
        bills_due: [
          ['Power', '2024-03-15', '40'],
          ['Phone', '2024-03-15', '100'],
          ['Car', '2024-03-15', '100'],
        ],
        bills_total: '240',
      });
    });
    await page.locator('.bill.tot').waitFor();
    expect(await page.locator('.driver').count()).toBe(0);
    expect(await page.locator('.bill.big').count()).toBe(0);
    expect(await page.locator('.hero p.plain').innerText()).toBe(
      'You can spend up to 140.00 before payday (Fri, Mar 15) and still cover these bills. Bills of 240.00 are due, and your limits have 187.50 left.',
    );
  });

  it('asks for newer statements when they are stale, and falls back when there is no figure', async () => {
    const { page, state } = await openBudget((st) => {
      // an answer without the list of left-out accounts reads as none left out
      st.answers.budget_safe = safe({ stale: true, safe: '55', bills_total: '20', left_out: undefined });
    });
    const stale = page.locator('.hero.stale');
    await expect.poll(() => stale.locator('.lead').innerText()).toBe(
      'Your statements end Mar 14. Add newer ones to see where you stand.',
    );
    expect(await stale.locator('p.plain.secondary').innerText()).toBe(
      'If none of these bills has been paid yet: 55.00 by payday (Fri, Mar 15). Bills of 20.00 are due, and your limits have 187.50 left.',
    );
    // lands on Statements with the file picker open
    const chooser = page.waitForEvent('filechooser', { timeout: 5_000 });
    await stale.getByRole('button', { name: 'Add newer statements' }).click();
    expect((await chooser).isMultiple()).toBe(true);
    expect(await page.getByRole('tab', { selected: true }).innerText()).toBe('Statements');

    state.failing.budget_safe = 'Corvelle is locked';
    state.failing.budget_odd = 'Corvelle is locked';
    await page.getByRole('tab', { name: 'Budget' }).click();
    const card = page.locator('.hero-card');
    await expect.poll(() => card.locator('p.muted').innerText()).toBe('Add statements and set some limits to see this.');
    expect(await page.getByRole('heading', { name: 'Bills before payday' }).count()).toBe(0);
    expect(await page.locator('.card:not(.look)').filter({ hasText: 'Worth a look' }).locator('p.muted').first().innerText()).toBe(
      'No new or unusual charges.',
    );
  });

  it('counts accounts marked as theirs on request, and leaves them out again', async () => {
    const { page, budget } = await openBudget((st, b) => {
      st.answers.budget_safe = () => safe({ left_out: b.stored.include_theirs ? [] : ['Mum checking', 'Mum savings'] });
    });
    const note = page.locator('.col > p.small.muted');
    await expect.poll(() => note.innerText()).toBe('Not counted here: Mum checking, Mum savings, marked as theirs. Count them too');
    // The switch changes whose rows are counted: the bills, the trends and the lines to split,
    // each asked once as the screen opened, are asked again.
    const figures = ['budget_bills', 'budget_trends', 'spending_rows'];
    await expect.poll(() => figures.map((c) => calls(c).length)).toEqual([1, 1, 1]);
    await page.getByRole('button', { name: 'Count them too' }).click();
    await expect.poll(() => note.innerText()).toBe('Accounts marked as theirs are counted here. Leave them out');
    expect(budget.saves.map((p) => p.include_theirs)).toEqual([true]);
    await expect.poll(() => figures.map((c) => calls(c).length)).toEqual([2, 2, 2]);
    await page.getByRole('button', { name: 'Leave them out' }).click();
    await expect.poll(() => budget.saves.map((p) => p.include_theirs)).toEqual([true, false]);
  });
});

describe('this week', () => {
  it('says which part of the week and month the statements cover, with plurals', async () => {
    const { page, state } = await openBudget((st) => {
      st.answers.budget_week = week({
        partial: ['2024-03-11', '2024-03-12'],
        month_complete: false,
        uncategorized: 1,
        uncategorized_amount: '-12',
        separate_income: [['Benefits', '120']],
        left_out: [
          { name: 'Transfers', count: 1, amount: '-500' },
          { name: 'Card payments', count: 2, amount: '-820.5' },
        ],
      });
    });
    const p = panel(/^This week/);
    expect(await p.locator('h2 .x').innerText()).toBe('Mar 11 – Mar 14');
    expect(await p.locator('p.muted').nth(1).innerText()).toBe(
      'Your statements cover 2024-03-11 to 2024-03-12 of this week. Your statements start after the 1st, so the month so far is at least this much.',
    );
    expect(await p.locator('.wk > div').allInnerTexts()).toEqual(['Groceries\n212.40', 'Dining\n48.50', 'Total\n260.90']);
    expect(await p.getByText(/^Budget income this week/).innerText()).toBe(
      'Budget income this week: 1,840.00. Kept separate (Benefits): 120.00',
    );
    expect(await p.locator('li').allInnerTexts()).toEqual(['Transfers: \u2212500.00 (1 item)', 'Card payments: \u2212820.50 (2 items)']);
    expect(await p.locator('p.muted').last().innerText()).toBe('1 charge this week is Uncategorized (\u221212.00). Sort');

    // another day reloads plan and week for it; back to the latest asks without a day
    state.answers.budget_week = (a: { asOf: string | null }) =>
      a.asOf === '2024-02-07' ? week({ start: '2024-02-05', end: '2024-02-07', no_data: true }) : week();
    // Typed key by key: the week is asked for once, when the date reads whole.
    await p.getByLabel('Look at another day').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('02/07/2024');
    await expect.poll(() => p.locator('p.muted').last().innerText()).toBe(
      'No transactions in the week of 2024-02-05. Add statements, or choose another date.',
    );
    expect(await p.locator('h2 .x').count()).toBe(0);
    expect(await page.getByRole('heading', { name: 'Split a transaction' }).count()).toBe(0);
    // Emptied to type another day, the field stays empty (nothing typed into it lands in the
    // middle of a day put back), and the day looked at stays until another reads whole.
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    await page.waitForTimeout(500);
    expect(await p.getByLabel('Look at another day').inputValue()).toBe('');
    expect(calls('budget_week').map((c) => c.asOf)).toEqual([null, '2024-02-07']);
    await p.getByRole('button', { name: 'Back to the latest' }).click();
    await expect.poll(() => p.locator('h2 .x').allInnerTexts()).toEqual(['Mar 11 – Mar 14']);
    expect(calls('budget_week').map((c) => c.asOf)).toEqual([null, '2024-02-07', null]);
    expect(await p.getByLabel('Look at another day').inputValue()).toBe('03/14/2024');
  });

  it('shows only the failure when the first load fails', async () => {
    const { page } = await openBudget(
      (st) => {
        st.failing.budget_plan = 'Corvelle is locked';
      },
      { ready: '.content section.panel' },
    );
    const failed = page.locator('.content > section.panel');
    expect(await failed.locator('p.bad').innerText()).toBe('Corvelle is locked');
    expect(await failed.locator('h2').innerText()).toBe('Budget');
    expect(await page.locator('.content > section').count()).toBe(1);
  });

  it('keeps the week shown when a later load fails, and says why under the limits', async () => {
    const { state } = await openBudget();
    state.failing.budget_week = '"2024-02-30" isn\'t a date';
    await panel(/^This week/).getByLabel('Look at another day').fill('2024-02-07');
    await expect.poll(() => panel('Limits').locator('p.bad').allInnerTexts()).toEqual(['"2024-02-30" isn\'t a date']);
    expect(await panel(/^This week/).locator('h2 .x').innerText()).toBe('Mar 11 – Mar 14');
  });
});

describe('plan editor', () => {
  it('starts from suggested limits, keeps a category in one limit, cleans amounts and saves what it shows', async () => {
    const { budget } = await openBudget(() => {}, { clock: '2026-01-31T23:30:00-05:00' });
    const week = panel(/^This week/);
    expect(await week.locator('p.muted').first().innerText()).toBe('No limits yet.');
    await week.getByRole('button', { name: 'Start from suggested limits' }).click();
    expect(await week.getByRole('button', { name: 'Set my own' }).count()).toBe(0);
    const editor = panel('Limits').locator('.editor');
    // The editor opens far down the screen: it comes into view, below the top bar, with the
    // first limit's name ready for typing.
    await expect
      .poll(() =>
        editor.evaluate((e) => {
          const top = e.getBoundingClientRect().top;
          const bar = document.querySelector('.tb')!.getBoundingClientRect().bottom;
          return top >= bar && top < window.innerHeight / 2 && document.activeElement === e.querySelector('input');
        }),
      )
      .toBe(true);
    await tab.session.page.screenshot({ path: join(SHOTS, 'budget-suggested-limits-editor.png') });
    const sets = editor.locator('fieldset');
    expect(await sets.count()).toBe(4);
    expect(await sets.evaluateAll((fs) => fs.slice(0, 3).map((f) => (f.querySelector('input') as HTMLInputElement).value))).toEqual([
      'Shopping',
      'Dining',
      'Other',
    ]);
    // Dining belongs to the second limit: the first can't take it
    const dining = sets.nth(0).locator('label.check', { hasText: 'Dining' });
    expect(await dining.getAttribute('class')).toBe('check muted');
    expect(await dining.getAttribute('title')).toBe('Already in another limit');
    expect(await dining.locator('input').isDisabled()).toBe(true);
    await sets.nth(1).getByLabel('Dining').uncheck();
    expect(await dining.getAttribute('class')).toBe('check');
    await dining.locator('input').check();
    expect(await sets.nth(1).locator('label.check', { hasText: 'Dining' }).getAttribute('title')).toBe('Already in another limit');

    await sets.nth(0).getByLabel('Per month').fill('$1,200');
    expect(await sets.nth(0).getByLabel('Per month').inputValue()).toBe('1200');
    const roll = sets.nth(0).locator('label.check', { hasText: 'Roll over' });
    await roll.locator('input').check();
    // the current month by the UTC clock: February already
    expect(await roll.innerText()).toBe("Roll over: what's unspent (or overspent) carries into next month, counting from 2026-02");
    await editor.getByLabel('Benefits').check();
    await editor.scrollIntoViewIfNeeded();
    await shot(tab.session.page, 'budget-limits-editor');

    // a save made meanwhile by another panel stays
    await panel('Income your budget is built on').getByLabel('Each month').fill('3,900');
    await panel('Income your budget is built on').getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => budget.saves.length).toBe(1);

    await editor.getByRole('button', { name: 'Save budget' }).click();
    await expect.poll(() => panel('Limits').locator('p.ok').innerText()).toBe('Budget saved.');
    const sent = budget.saves[1];
    expect(sent.income_fixed).toBe('3900');
    expect(sent.separate_income).toEqual(['Benefits']);
    expect(sent.limits).toEqual([
      { name: 'Shopping', categories: ['Shopping', 'Dining'], monthly: '1200', rollover: true, rollover_since: '2026-02' },
      { name: 'Dining', categories: [], monthly: '350' },
      { name: 'Other', categories: ['Personal', 'Subscriptions', 'Cash/ATM', 'Uncategorized'], monthly: '300' },
    ]);
    // The table shows the saved plan once the page has read it back.
    await expect.poll(() => panel('Limits').locator('tbody tr').allInnerTexts()).toEqual([
      'Shopping\tShopping, Dining\t1,200.00',
      'Dining\t\t350.00',
      'Other\tPersonal, Subscriptions, Cash/ATM, Uncategorized\t300.00',
    ]);
    expect(await panel('Limits').locator('p.muted').innerText()).toBe('Kept out of budget income: Benefits.');
  });

  it('runs two plan saves one after the other, the second on top of the first', async () => {
    const { state, budget } = await openBudget();
    const store = state.answers.save_budget_plan as (p: unknown) => unknown;
    state.answers.save_budget_plan = async (p: unknown) => {
      await new Promise((r) => setTimeout(r, 500));
      return store(p);
    };
    await panel(/^This week/).getByRole('button', { name: 'Set my own' }).click();
    const limits = panel('Limits');
    await limits.getByRole('button', { name: 'Add a limit' }).click();
    await limits.getByLabel('Name').fill('Dining');
    await limits.getByLabel('Per month').fill('350');
    const income = panel('Income your budget is built on');
    await income.getByLabel('Each month').fill('3900');
    await income.getByRole('button', { name: 'Save' }).click();
    await limits.getByRole('button', { name: 'Save budget' }).click();
    await expect.poll(() => budget.saves.length, { timeout: 15_000 }).toBe(2);
    expect(budget.saves.map((p) => [p.income_fixed, (p.limits as { name: string }[]).map((l) => l.name)])).toEqual([
      ['3900', []],
      ['3900', ['Dining']],
    ]);
    await expect.poll(() => limits.locator('[role=status]').allInnerTexts()).toEqual(['Budget saved.']);
  });

  it('keeps a stored rollover month, drops it when unticked, and shows a refusal with the editor open', async () => {
    const initial = plan({
      limits: [{ name: 'Dining', categories: ['Dining'], monthly: '350', rollover: false, rollover_since: '2024-03' }],
    });
    const { page, state, budget } = await openBudget(() => {}, { initial });
    const limits = panel('Limits');
    await limits.getByRole('button', { name: 'Edit limits' }).click();
    const roll = limits.locator('label.check', { hasText: 'Roll over' });
    await roll.locator('input').check();
    expect(await roll.innerText()).toMatch(/counting from 2024-03$/);
    await roll.locator('input').uncheck();
    await roll.locator('input').check();
    expect(await roll.innerText()).not.toContain('2024-03');
    await limits.getByRole('button', { name: 'Add a limit' }).click();
    // The new limit's Name takes the focus, below the one there was.
    await expect.poll(() => limits.getByLabel('Name').evaluateAll((ns) => ns.map((n) => n === document.activeElement))).toEqual([false, true]);
    // An amount the service couldn't read is named before anything is sent, and stays as typed.
    await limits.getByLabel('Per month').nth(0).fill('35O');
    await limits.getByRole('button', { name: 'Save budget' }).click();
    await expect.poll(() => limits.locator('p.bad').innerText()).toBe(
      "The amount per month of the limit 'Dining' isn't a number. Give the limit an amount per month.",
    );
    expect(calls('save_budget_plan')).toEqual([]);
    expect(await limits.getByLabel('Per month').evaluateAll((ins) => ins.map((i) => (i as HTMLInputElement).value))).toEqual(['35O', '']);
    await limits.getByLabel('Per month').nth(0).fill('350');
    await limits.getByLabel('Per month').nth(1).fill('0');
    state.answers.save_budget_plan = () => {
      throw "not saved: every limit needs a name; '': the monthly amount must be more than zero";
    };
    await limits.getByRole('button', { name: 'Save budget' }).click();
    await expect.poll(() => limits.locator('p.bad').innerText()).toBe(
      "not saved: every limit needs a name; '': the monthly amount must be more than zero",
    );
    expect(await limits.locator('fieldset').count()).toBe(3);
    expect(budget.stored).toBe(initial);
    await limits.getByRole('button', { name: 'Cancel' }).click();
    expect(await limits.locator('p.bad').count()).toBe(0);
    expect(await limits.locator('tbody tr').count()).toBe(1);
    await shot(page, 'budget-limits');
  });

  it('chooses the income mode, saves it without a fixed amount, and words the baseline', async () => {
    const { page, state, budget } = await openBudget(
      (st) => {
        st.answers.budget_income = baseline({ after_limits: '-120.5' });
      },
      { initial: plan({ income_mode: 'fixed', income_fixed: '3680', separate_income: ['Benefits'] }) },
    );
    const income = panel('Income your budget is built on');
    await expect.poll(() => income.locator('p.small.muted').innerText()).toBe(
      'Jan 2024: 3,680.00 · Feb 2024: no full statement (not counting Benefits)',
    );
    expect(await income.locator('p').nth(1).innerText()).toBe(
      'Built on 3,680.00 a month. Your limits add up to 1,350.00, leaving \u2212120.50.',
    );
    expect(await income.locator('b.bad').innerText()).toBe('\u2212120.50');
    expect(await income.getByRole('button', { name: 'Save' }).count()).toBe(0);

    await income.getByLabel('Each month').fill('4000');
    expect(await income.locator('p.small.muted').count()).toBe(0);
    await income.getByLabel("Last month's income").check();
    expect(await income.getByLabel('Each month').count()).toBe(0);
    await income.getByLabel('An amount I set').check();
    expect(await income.getByLabel('Each month').inputValue()).toBe('4000');
    // An income the service couldn't read is named, not sent, and stays as typed.
    await income.getByLabel('Each month').fill('4,0OO');
    await income.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => income.locator('p.bad').innerText()).toBe("The income for each month isn't a number.");
    expect([budget.saves.length, await income.getByLabel('Each month').inputValue()]).toEqual([0, '40OO']);
    await income.getByLabel("Last month's income").check();
    state.answers.budget_income = baseline({ baseline: null, note: 'No full month of income yet.' });
    await income.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => income.locator('p.ok').innerText()).toBe('Saved.');
    expect(budget.saves.map((p) => [p.income_mode, p.income_fixed])).toEqual([['last_month', null]]);
    await expect.poll(() => income.locator('p.muted').last().innerText()).toBe('No full month of income yet.');
    expect(await page.locator('section.panel').count()).toBeGreaterThan(5);
  });
});
