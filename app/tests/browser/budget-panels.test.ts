import { describe, expect, it } from 'vitest';
import { browserTab, shot } from './harness';
import { fakeShell, type FakeState } from './fakeShell';
import { budgetAnswers, plan, type BudgetFake } from './budgetFake';

const tab = browserTab();

async function openBudget(set: (state: FakeState, budget: BudgetFake) => void, initial?: ReturnType<typeof plan>) {
  const fake = fakeShell({ exists: true, unlocked: true });
  const budget = budgetAnswers(fake.state, initial);
  set(fake.state, budget);
  const s = await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true } });
  await s.page.getByRole('tab', { name: 'Budget' }).click();
  await s.page.locator('h2:text("This week")').waitFor();
  return { page: s.page, state: fake.state, budget };
}

const calls = (command: string) => tab.session.calls.filter((c) => c.command === command).map((c) => c.payload);
const panel = (heading: string) =>
  tab.session.page.locator('section.panel').filter({ has: tab.session.page.getByRole('heading', { level: 2, name: heading, exact: true }) });

const row = (i: number, over: Record<string, unknown> = {}) => ({
  row_id: `s1:${i}`,
  date: '2024-03-04',
  description: `CARD PURCHASE ${i}`,
  label: '',
  amount: '-12.00',
  category: 'Dining',
  parts: null,
  ...over,
});

describe('split a transaction', () => {
  const groceries = row(0, { description: 'HARBOR FOODS #12', label: 'Harbor Foods', amount: '-45.10', category: 'Groceries' });

  it('checks the parts in whole cents before it lets a split be saved', async () => {
    const { page, state } = await openBudget((st) => {
      st.answers.spending_rows = [groceries, row(1, { parts: [{ category: 'Dining', amount: '8' }, { category: 'Personal', amount: '4' }] })];
    });
    const split = panel('Split a transaction');
    // The panel asks once the week has come, which can be after the heading shows.
    await expect.poll(() => calls('spending_rows')).toEqual([{ from: '2024-03-01', to: '2024-03-14' }]);
    await expect.poll(() => split.locator('tbody tr').count()).toBe(2);
    expect(await split.locator('tbody tr').allInnerTexts()).toEqual([
      '2024-03-04\tHarbor Foods\t\u221245.10\tGroceries\tSplit',
      '2024-03-04\tCARD PURCHASE 1\t\u221212.00\tDining 8.00 + Personal 4.00\tChange split',
    ]);
    // Each line's button is told apart by the line's words and amount; its own words stay.
    expect(await split.locator('tbody button').evaluateAll((bs) => bs.map((b) => [b.textContent, b.getAttribute('aria-label')]))).toEqual([
      ['Split', 'Split Harbor Foods \u221245.10'],
      ['Change split', 'Change split CARD PURCHASE 1 \u221212.00'],
    ]);
    await split.getByRole('button', { name: 'Split Harbor Foods \u221245.10', exact: true }).click();
    const editor = page.getByRole('group', { name: 'Split editor' });
    expect(await editor.locator('p').first().innerText()).toBe('Harbor Foods, 2024-03-04: \u221245.10');
    expect(await editor.locator('select').first().evaluate((e) => e === document.activeElement)).toBe(true);
    const amounts = editor.getByLabel('Amount');
    expect(await amounts.evaluateAll((is) => is.map((i) => (i as HTMLInputElement).value))).toEqual(['45.10', '0.00']);
    expect(await editor.locator('select').evaluateAll((ss) => ss.map((x) => (x as HTMLSelectElement).value))).toEqual(['Groceries', 'Personal']);
    const line = editor.locator('p.ok, p.bad');
    const save = editor.getByRole('button', { name: 'Save split' });
    expect([await line.getAttribute('class'), await line.innerText(), await save.isDisabled()]).toEqual([
      'bad',
      'Every part needs an amount above zero.',
      true,
    ]);
    expect(await editor.getByRole('button', { name: 'Remove' }).count()).toBe(0);

    const cases: [string, string, string, string][] = [
      ['40.00', '5.10', 'ok', 'The parts add up.'],
      ['40.00', '5.00', 'bad', '0.10 still to assign'],
      ['40.00', '6.00', 'bad', '0.90 too much'],
      ['40.004', '5.096', 'ok', 'The parts add up.'],
      ['45.10', 'abc', 'bad', 'Every part needs an amount above zero.'],
      ['$40', ' 5.1', 'ok', 'The parts add up.'],
    ];
    for (const [a, b, cls, text] of cases) {
      await amounts.nth(0).fill(a);
      await amounts.nth(1).fill(b);
      expect([a, b, await line.getAttribute('class'), await line.innerText(), await save.isDisabled()]).toEqual([a, b, cls, text, cls !== 'ok']);
    }
    await editor.getByRole('button', { name: 'Add a part' }).click();
    expect(await editor.getByRole('button', { name: 'Remove' }).count()).toBe(3);
    expect(await save.isDisabled()).toBe(true);
    await editor.getByRole('button', { name: 'Remove' }).nth(2).click();
    await editor.locator('select').nth(1).selectOption('Shopping');
    await shot(page, 'budget-split-editor');

    state.answers.set_split = () => {
      state.answers.spending_rows = [{ ...groceries, parts: [{ category: 'Groceries', amount: '40' }, { category: 'Shopping', amount: '5.1' }] }];
      return { by_row: {}, history: [] };
    };
    const plans = calls('budget_plan').length;
    await save.click();
    await expect.poll(() => split.locator('p.ok[role=status]').allInnerTexts()).toEqual(['Split saved.']);
    expect(calls('set_split')).toEqual([{ rowId: 's1:0', parts: [{ category: 'Groceries', amount: '40' }, { category: 'Shopping', amount: '5.1' }] }]);
    expect(await editor.count()).toBe(0);
    await expect.poll(() => split.locator('tbody tr').allInnerTexts()).toEqual([
      '2024-03-04\tHarbor Foods\t\u221245.10\tGroceries 40.00 + Shopping 5.10\tChange split',
    ]);
    await expect.poll(() => calls('budget_plan').length).toBe(plans + 1);
  });

  it('removes a split, shows a refusal with the editor open, and undoes only when there is something to undo', async () => {
    const split0 = { ...groceries, parts: [{ category: 'Groceries', amount: '40' }, { category: 'Shopping', amount: '5.10' }] };
    const { state } = await openBudget((st) => {
      st.answers.spending_rows = [split0, ...Array.from({ length: 40 }, (_, i) => row(i + 1))];
    });
    const split = panel('Split a transaction');
    await expect.poll(() => split.locator('tbody tr').count()).toBe(40);
    await split.getByRole('button', { name: 'Change split' }).click();
    const editor = tab.session.page.getByRole('group', { name: 'Split editor' });
    expect(await editor.getByLabel('Amount').evaluateAll((is) => is.map((i) => (i as HTMLInputElement).value))).toEqual(['40', '5.10']);

    state.failing.set_split = 'not split: the parts add up to 45.00, not 45.10';
    await editor.getByLabel('Amount').nth(1).fill('5.1');
    await editor.getByRole('button', { name: 'Save split' }).click();
    await expect.poll(() => split.locator('p.bad[role=status]').allInnerTexts()).toEqual(['not split: the parts add up to 45.00, not 45.10']);
    expect(await editor.count()).toBe(1);

    delete state.failing.set_split;
    state.answers.set_split = { by_row: {}, history: [] };
    await editor.getByRole('button', { name: 'Remove the split' }).click();
    await expect.poll(() => split.locator('p.ok[role=status]').allInnerTexts()).toEqual(['Split removed.']);
    expect(calls('set_split').at(-1)).toEqual({ rowId: 's1:0', parts: [] });

    // opening a row clears the message; cancelling keeps whatever is there
    await split.getByRole('button', { name: /^Split / }).first().click();
    expect(await split.locator('[role=status]').count()).toBe(0);
    await editor.getByRole('button', { name: 'Cancel' }).click();
    expect(await editor.count()).toBe(0);

    state.answers.undo_splits = null;
    await split.getByRole('button', { name: 'Change split' }).click();
    expect(await split.locator('[role=status]').count()).toBe(0);
    await split.getByRole('button', { name: 'Undo last split change' }).click();
    await expect.poll(() => calls('undo_splits').length).toBe(1);
    await tab.session.page.waitForTimeout(100);
    expect(await split.locator('[role=status]').count()).toBe(0);
    state.answers.undo_splits = { by_row: {}, history: [] };
    await split.getByRole('button', { name: 'Undo last split change' }).click();
    await expect.poll(() => split.locator('p.ok[role=status]').allInnerTexts()).toEqual(['Last split change undone.']);
  });
});

describe('merchant rules', () => {
  it('shows unchanged parts, saves the list as typed, and offers undo only with a history', async () => {
    const { page, state } = await openBudget((st) => {
      st.answers.merchant_rules = { rules: [{ match: 'HARBOR FOODS', name: '', category: '' }], history: [] };
    });
    const rules = panel('Merchant rules');
    await expect.poll(() => rules.locator('tbody tr').allInnerTexts()).toEqual(['HARBOR FOODS\t(unchanged)\t(unchanged)']);
    expect(await rules.locator('tbody code').count()).toBe(1);
    expect(await rules.getByRole('button', { name: 'Undo last change' }).count()).toBe(0);
    expect(await page.locator('#rules > section.panel').count()).toBe(1);

    await rules.getByRole('button', { name: 'Edit rules' }).click();
    await rules.getByRole('button', { name: 'Add a rule' }).click();
    const sets = rules.locator('fieldset');
    await sets.nth(1).getByLabel('When the description contains').fill('NFLX');
    await sets.nth(1).getByLabel('Show as').fill('Netflix');
    await sets.nth(1).getByLabel('Category').selectOption('Subscriptions');
    expect(await sets.nth(1).getByLabel('Show as').getAttribute('placeholder')).toBe('(unchanged)');
    const saved = {
      rules: [
        { match: 'HARBOR FOODS', name: '', category: '' },
        { match: 'NFLX', name: 'Netflix', category: 'Subscriptions' },
      ],
      history: [[{ match: 'HARBOR FOODS', name: '', category: '' }]],
    };
    state.answers.save_merchant_rules = saved;
    const plans = calls('budget_plan').length;
    await rules.getByRole('button', { name: 'Save rules' }).click();
    await expect.poll(() => rules.locator('p.ok[role=status]').allInnerTexts()).toEqual(['Rules saved and applied to every statement.']);
    expect(calls('save_merchant_rules')).toEqual([{ rules: saved.rules }]);
    expect(await rules.locator('tbody tr').allInnerTexts()).toEqual([
      'HARBOR FOODS\t(unchanged)\t(unchanged)',
      'NFLX\tNetflix\tSubscriptions',
    ]);
    await expect.poll(() => calls('budget_plan').length).toBe(plans + 1);
    await shot(page, 'budget-rules');

    state.answers.undo_merchant_rules = { rules: saved.rules.slice(0, 1), history: [] };
    await rules.getByRole('button', { name: 'Undo last change' }).click();
    await expect.poll(() => rules.locator('p.ok[role=status]').allInnerTexts()).toEqual(['The last change to your rules was undone.']);
    expect(await rules.locator('tbody tr').count()).toBe(1);
    expect(await rules.getByRole('button', { name: 'Undo last change' }).count()).toBe(0);

    state.failing.save_merchant_rules = "not saved: rule 1: the text to look for can't be empty";
    await rules.getByRole('button', { name: 'Edit rules' }).click();
    await rules.getByRole('button', { name: 'Add a rule' }).click();
    await rules.getByRole('button', { name: 'Save rules' }).click();
    await expect.poll(() => rules.locator('p.bad[role=status]').allInnerTexts()).toEqual([
      "not saved: rule 1: the text to look for can't be empty",
    ]);
    expect(await rules.locator('fieldset').count()).toBe(2);
    await rules.getByRole('button', { name: 'Cancel' }).click();
    expect(await rules.locator('[role=status]').count()).toBe(0);
  });

  it('leaves the panel out when the rules cannot be read', async () => {
    const { page } = await openBudget((st) => {
      st.failing.merchant_rules = 'Corvelle is locked';
    });
    await page.getByRole('heading', { name: 'Bills and subscriptions' }).waitFor();
    expect(await page.locator('#rules').innerHTML()).toBe('');
  });
});

describe('bills and trends', () => {
  it('lists bills with price changes and a monthly total worked out exactly', async () => {
    await openBudget((st) => {
      st.answers.budget_bills = [
        { merchant: 'Netflix', category: 'Subscriptions', amount: '9.99', changed: ['2024-02-03', '10', '12.5'], count: 5, last: '2024-03-03', next: '2024-04-03', account: 'Visa' },
        { merchant: 'City Water', category: 'Utilities', amount: '15', changed: ['2024-01-20', '18', '15'], count: 3, last: '2024-03-20', next: '2024-04-20', account: '' },
        { merchant: 'Rent', category: 'Housing', amount: '120.5', changed: null, count: 12, last: '2024-03-01', next: '2024-04-01', account: 'Joint checking' },
      ];
    });
    const bills = panel('Bills and subscriptions');
    await expect.poll(() => bills.locator('tbody tr').count()).toBe(3);
    expect(await bills.locator('tbody td:first-child .small').allInnerTexts()).toEqual([
      'from Visa · 5 charges, last 2024-03-03',
      '3 charges, last 2024-03-20',
      'from Joint checking · 12 charges, last 2024-03-01',
    ]);
    expect(await bills.locator('tbody tr').nth(0).locator('td').allInnerTexts()).toEqual([
      'Netflix\nfrom Visa · 5 charges, last 2024-03-03',
      'Subscriptions',
      '9.99',
      '2024-04-03',
      'Price went up: 10.00 → 12.50 on 2024-02-03',
    ]);
    expect(await bills.locator('.badge').evaluateAll((bs) => bs.map((b) => [b.className, b.textContent]))).toEqual([
      ['badge bad', 'Price went up'],
      ['badge ok', 'Price went down'],
    ]);
    expect(await bills.locator('tbody tr').nth(2).locator('td').last().innerText()).toBe('');
    expect(await bills.locator(':scope > p.muted').innerText()).toBe('About 145.49 a month in bills and subscriptions.');
  });

  it('averages only the months with statements, and asks again for another span', async () => {
    const { page, state } = await openBudget((st) => {
      st.answers.budget_trends = (a: { months: number }) =>
        a.months === 3
          ? {
              months: ['2024-01', '2024-02', '2024-03'],
              categories: [
                ['Dining', ['100', '0', '50']],
                ['Groceries', ['300.10', '0', '299.9']],
              ],
              totals: ['400.10', '0', '349.9'],
              missing: ['2024-02'],
            }
          : { months: ['2024-02', '2024-03'], categories: [['Dining', ['0', '0']]], totals: ['0', '0'], missing: ['2024-02', '2024-03'] };
    });
    const trends = panel('Trends');
    await expect.poll(() => trends.locator('tbody tr').count()).toBe(3);
    expect(await trends.locator('thead th').allInnerTexts()).toEqual(['Category', 'Jan 2024', 'Feb 2024', 'Mar 2024', 'Average']);
    expect(await trends.locator('tbody tr').allInnerTexts()).toEqual([
      'Dining\t100.00\tno statements\t50.00\t75.00',
      'Groceries\t300.10\tno statements\t299.90\t300.00',
      'Total\t400.10\t\t349.90\t375.00',
    ]);
    expect(await trends.locator('tbody td .muted').allInnerTexts()).toEqual(['no statements', 'no statements']);
    expect(await trends.locator(':scope > p.small.muted').innerText()).toBe('Months marked "no statements" aren\'t counted in the averages.');
    expect(await trends.locator('.seg button').evaluateAll((bs) => bs.map((b) => [b.textContent, b.className]))).toEqual([
      ['3 months', 'on'],
      ['6 months', 'ghost'],
      ['12 months', 'ghost'],
    ]);
    await shot(page, 'budget-bills-trends');
    await trends.getByRole('button', { name: '6 months' }).click();
    await expect.poll(() => trends.locator('tbody tr').allInnerTexts()).toEqual(['Dining\tno statements\tno statements\t\u2013', 'Total\t\t\t\u2013']);
    expect(calls('budget_trends')).toEqual([{ months: 3 }, { months: 6 }]);

    state.failing.budget_trends = 'trends cover 3, 6 or 12 months';
    await trends.getByRole('button', { name: '12 months' }).click();
    await expect.poll(() => page.getByRole('heading', { name: 'Trends' }).count()).toBe(0);
  });
});

describe('debt payoff and goals', () => {
  const payoff = (months: number, free: string, interest: string, after: [number, string][]) => ({
    months,
    debt_free: free,
    total_interest: interest,
    debts: after.map(([paid_off_after, paid_off]) => ({ paid_off_after, paid_off, name: '' })),
  });

  it('compares both orders for two debts and stores the chosen one', async () => {
    const { page, state, budget } = await openBudget(
      (st) => {
        st.answers.budget_payoff = {
          snowball: payoff(14, '2025-06', '412.30', [[4, '2024-08'], [14, '2025-06']]),
          avalanche: payoff(13, '2025-05', '380.05', [[9, '2025-01'], [13, '2025-05']]),
        };
      },
      plan({ debts: [{ name: 'Visa', balance: '500', apr: '24.9', minimum: '25' }], debt_monthly: null }),
    );
    const p = panel('Debt payoff plan');
    await p.getByRole('button', { name: 'Add a debt' }).click();
    const sets = p.locator('fieldset');
    await sets.nth(1).getByLabel('Name').fill('Store card');
    await sets.nth(1).getByLabel('Balance').fill('$1,000');
    await sets.nth(1).getByLabel('APR %').fill('19.9%');
    await sets.nth(1).getByLabel('Minimum').fill('40');
    expect(await sets.nth(1).getByLabel('Balance').inputValue()).toBe('1000');
    expect(await sets.nth(1).getByLabel('APR %').inputValue()).toBe('19.9');
    expect((await p.locator('label.asof .small').innerText()).trim()).toBe('(the minimums add up to 65.00)');
    await sets.nth(1).getByLabel('Balance').fill('0');
    expect((await p.locator('label.asof .small').innerText()).trim()).toBe('(the minimums add up to 25.00)');
    await sets.nth(1).getByLabel('Balance').fill('1000');
    const work = p.getByRole('button', { name: 'Work it out' });
    expect(await work.isDisabled()).toBe(true);
    await p.getByLabel('Each month I can put').fill('$ 250');
    await work.click();
    await expect.poll(() => p.locator('tbody tr').count()).toBe(5);
    expect(calls('budget_payoff')).toEqual([
      {
        debts: [
          { name: 'Visa', balance: '500', apr: '24.9', minimum: '25' },
          { name: 'Store card', balance: '1000', apr: '19.9', minimum: '40' },
        ],
        monthly: '250',
      },
    ]);
    expect(await p.locator('tbody tr').allInnerTexts()).toEqual([
      'Debt-free\tJun 2025 (14 months)\tMay 2025 (13 months)',
      'Interest paid\t412.30\t380.05',
      'Visa paid off\tAug 2024\tJan 2025',
      'Store card paid off\tJun 2025\tMay 2025',
      '\tUse snowball\tUse avalanche',
    ]);
    expect(await p.locator('.scroll + p.small.muted').innerText()).toBe(
      'Avalanche pays 32.25 less interest. Snowball pays off its first debt 5 months sooner.',
    );
    await shot(page, 'budget-payoff');
    await p.getByRole('button', { name: 'Use avalanche' }).click();
    await expect.poll(() => p.locator('p.ok[role=status]').allInnerTexts()).toEqual(['Saved: avalanche order.']);
    expect(budget.saves.map((x) => [x.debts, x.debt_monthly, x.strategy])).toEqual([
      [
        [
          { name: 'Visa', balance: '500', apr: '24.9', minimum: '25' },
          { name: 'Store card', balance: '1000', apr: '19.9', minimum: '40' },
        ],
        '250',
        'avalanche',
      ],
    ]);

    // any change of the list drops the result
    await p.getByRole('button', { name: 'Add a debt' }).click();
    expect(await p.locator('table').count()).toBe(0);
    // A debt's figure the service couldn't read is named, nothing is asked, and all stays typed.
    await sets.nth(2).getByLabel('Name').fill('Loan');
    await sets.nth(2).getByLabel('Balance').fill('300');
    await sets.nth(2).getByLabel('Minimum').fill('2O');
    await work.click();
    await expect.poll(() => p.locator('p.bad[role=status]').allInnerTexts()).toEqual([
      "Give the debt 'Loan' an APR. The minimum payment of the debt 'Loan' isn't a number.",
    ]);
    expect(calls('budget_payoff').length).toBe(1);
    expect(await sets.nth(2).locator('input').evaluateAll((ins) => ins.map((i) => (i as HTMLInputElement).value))).toEqual([
      'Loan',
      '300',
      '',
      '2O',
    ]);
    await sets.nth(2).getByLabel('APR %').fill('5');
    await sets.nth(2).getByLabel('Minimum').fill('20');

    state.answers.budget_payoff = {
      snowball: payoff(3, '2024-07', '10', [[0, '2024-04'], [0, '2024-04'], [3, '2024-07']]),
      avalanche: payoff(3, '2024-07', '10.00', [[0, '2024-04'], [0, '2024-04'], [3, '2024-07']]),
    };
    await work.click();
    await expect.poll(() => p.locator('.scroll + p.small.muted').allInnerTexts()).toEqual(['Both pay the same interest.']);

    state.failing.budget_payoff = 'the monthly amount isn\'t a number';
    await work.click();
    await expect.poll(() => p.locator('p.bad[role=status]').allInnerTexts()).toEqual(["the monthly amount isn't a number"]);
    expect(await p.locator('table').count()).toBe(0);
  });

  it('fills debts from card statements once per name', async () => {
    const { state } = await openBudget((st) => {
      st.answers.debt_suggestions = [];
    });
    const p = panel('Debt payoff plan');
    await p.getByRole('button', { name: 'Fill in from my card statements' }).click();
    await expect.poll(() => p.locator('p.bad[role=status]').allInnerTexts()).toEqual(['No card balances found in your statements.']);
    state.answers.debt_suggestions = [{ name: 'Visa 4417', balance: '812.40', apr: '0', minimum: '0' }];
    for (let i = 0; i < 2; i++) {
      await p.getByRole('button', { name: 'Fill in from my card statements' }).click();
      await expect.poll(() => p.locator('p.ok[role=status]').allInnerTexts()).toEqual([
        "Card balances added from your statements. Add each one's APR and minimum payment.",
      ]);
    }
    expect(await p.locator('fieldset').count()).toBe(1);
  });

  it('shows each goal\'s progress and saves goals, a debt goal with an amount of 0', async () => {
    const progress = (over: Record<string, unknown>) => ({
      name: 'Holiday',
      kind: 'savings',
      by: '2024-12-31',
      target: '2000',
      saved: '500',
      as_of: '2024-03-14',
      remaining: '1500',
      months_left: 9,
      per_month_needed: '166.67',
      recent_per_month: '150',
      reached_at_pace: '2025-01',
      on_track: false,
      debt_free: null,
      note: '',
      ...over,
    });
    const { page, budget } = await openBudget(
      (st) => {
        st.answers.budget_goals = [
          progress({}),
          progress({ name: 'Rainy day', saved: null, as_of: null, note: 'No balance yet for Savings.', on_track: null, months_left: 1, remaining: '2000' }),
          progress({ name: 'New roof', saved: '2100', remaining: '0', on_track: true }),
          progress({ name: 'No cards', kind: 'debt', debt_free: null, note: 'Add your debts to the payoff plan to see this.', on_track: null }),
          progress({ name: 'Car loan', kind: 'debt', debt_free: '2025-05', on_track: true }),
        ];
        st.answers.goal_accounts = ['Savings', 'Joint checking'];
      },
      plan({ goals: [{ name: 'Holiday', kind: 'savings', target: '2000', by: '2024-12-31', account: 'Savings' }] }),
    );
    const goals = panel('Goals');
    await expect.poll(() => goals.locator('tbody tr').count()).toBe(5);
    const cells = await goals
      .locator('tbody tr')
      .evaluateAll((rs) => rs.map((r) => [...(r as HTMLTableRowElement).cells].map((c) => c.innerText.replace(/\n/g, ' / '))));
    expect(cells).toEqual([
      [
        'Holiday / by 2024-12-31',
        '500.00 of 2,000.00 / as of 2024-03-14; recently 150.00 a month',
        '166.67 a month for 9 months / At the recent pace: Jan 2025',
        'Behind',
      ],
      ['Rainy day / by 2024-12-31', 'No balance yet for Savings.', '166.67 a month for 1 month / At the recent pace: Jan 2025', ''],
      ['New roof / by 2024-12-31', '2,100.00 of 2,000.00 / as of 2024-03-14; recently 150.00 a month', 'Reached', 'On track'],
      ['No cards / by 2024-12-31', 'Add your debts to the payoff plan to see this.', ''],
      ['Car loan / by 2024-12-31', 'The payoff plan is debt-free in May 2025', 'On track'],
    ]);
    expect(await goals.locator('.badge').evaluateAll((bs) => bs.map((b) => b.className))).toEqual(['badge bad', 'badge ok', 'badge ok']);
    expect(await goals.locator('.limitbar').count()).toBe(2);
    expect(await goals.locator('.limitbar .fill').evaluateAll((fs) => fs.map((f) => [f.className, (f as HTMLElement).style.width]))).toEqual([
      ['fill', '25%'],
      ['fill over', '100%'],
    ]);
    expect(await goals.locator('td[colspan="2"]').count()).toBe(2);
    await shot(page, 'budget-goals');

    await goals.getByRole('button', { name: 'Edit goals' }).click();
    await goals.getByRole('button', { name: 'Add a goal' }).click();
    const sets = goals.locator('fieldset');
    expect(await sets.nth(0).getByLabel('Saved in').inputValue()).toBe('Savings');
    expect(await sets.nth(1).getByLabel('Saved in').locator('option').allInnerTexts()).toEqual(['(choose an account)', 'Savings', 'Joint checking']);
    await sets.nth(1).getByLabel('Name').fill('No cards');
    await sets.nth(1).getByLabel('Amount').fill('$5,000');
    await sets.nth(1).getByLabel('Kind').selectOption('debt');
    expect(await sets.nth(1).getByLabel('Amount').count()).toBe(0);
    await sets.nth(1).getByLabel('By').fill('2025-06-30');
    await goals.getByRole('button', { name: 'Add a goal' }).click();
    await sets.nth(2).getByLabel('Kind').selectOption('debt');
    await sets.nth(2).getByLabel('By').fill('2026-01-31');
    await goals.getByRole('button', { name: 'Save goals' }).click();
    await expect.poll(() => goals.locator('p.ok[role=status]').allInnerTexts()).toEqual(['Goals saved.']);
    expect(budget.saves[0].goals).toEqual([
      { name: 'Holiday', kind: 'savings', target: '2000', by: '2024-12-31', account: 'Savings' },
      { name: 'No cards', kind: 'debt', target: '5000', by: '2025-06-30', account: '' },
      { name: '', kind: 'debt', target: '0', by: '2026-01-31', account: '' },
    ]);
  });
});
