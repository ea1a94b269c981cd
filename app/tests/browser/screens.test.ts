// Every screen and every editor open, in the three looks, at the window's first size, a laptop's
// and the smallest: axe-core finds nothing critical or serious, nothing scrolls sideways, no
// amount, badge or chosen text of a select is cut, the fields of a form line stand in line, no
// focus ring of a control reached with Tab is cut by a box around it or the window, the Tab walk
// goes round every screen without leaving its controls, and (in one look) every text grows with
// "Larger text". One browser
// serves the whole matrix; each look gets one tab that walks the screens at each size in turn.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { browserTab, open, shot, type Session } from './harness';
import { axeFindings, cutOff, fieldsOutOfLine, LOOKS, namesAsTold, ringsCut, SIZES, textsThatDontGrow } from './checks';
import { household, summary } from './household';
import { PASSPHRASE } from './fakeShell';

interface Screen {
  name: string;
  go: (page: Page, s: Session) => Promise<void>;
  /** Walked at the laptop's size too: the screens whose columns that width changes. */
  laptop?: boolean;
}

const tab = (page: Page, name: string) => page.getByRole('tab', { name }).click();
const press = (page: Page, name: string) => page.getByRole('button', { name, exact: true }).first().click();

/** The household, with a statement whose file and account names don't wrap easily and years of months. */
function fullHousehold() {
  const fake = household(true);
  fake.state.doc.accounts.push({ id: 'fm', name: 'Joint checking at First Mutual Credit Union', account_type: 'checking', profile: 'us' } as never);
  fake.state.doc.statement_account['fm-oct'] = 'fm';
  fake.state.statements.push(
    summary('fm-oct', {
      file_name: 'eStatement_FirstMutualCreditUnion_JointChecking_x0042_2024-10-31.pdf',
      format: 'pdf',
      period_start: '2024-10-01',
      period_end: '2024-10-31',
      money_in: '124500.00',
      money_out: '-98765.43',
      check: 'gap',
      difference: '-15000.00',
      opening: '0',
      closing: '10734.57',
      expected_closing: '25734.57',
    }),
  );
  for (let year = 2019; year <= 2023; year++) {
    for (let m = 1; m <= 12; m++) {
      fake.state.months.push({ month: `${year}-${String(m).padStart(2, '0')}`, checked: m % 5 !== 0, gaps: [], missing: [], known_gap: false });
    }
  }
  fake.state.months.sort((a, b) => a.month.localeCompare(b.month));
  fake.state.answers.setup_backup = 'K7Q2M-9XWPA-4HD3R-TE8VN-2CJ6L';
  // Limits with a long list of categories, and trends of categories whose names don't break.
  const limits = [
    { name: 'Shopping', categories: ['Shopping'], monthly: '700' },
    { name: 'Other', categories: ['Personal', 'Subscriptions', 'Cash/ATM', 'Uncategorized'], monthly: '450' },
  ];
  const stored = fake.state.answers.budget_plan as () => Record<string, unknown>;
  fake.state.answers.budget_plan = () => ({ ...stored(), limits });
  fake.state.answers.budget_trends = {
    months: ['2024-07', '2024-08', '2024-09'],
    categories: [
      ['Subscriptions', ['61.30', '180.65', '1612.40']],
      ['Uncategorized', ['4801.25', '0', '17.99']],
    ],
    totals: ['4862.55', '180.65', '1630.39'],
    missing: [],
  };
  return fake;
}

const SCREENS: Screen[] = [
  {
    name: 'lock',
    laptop: true,
    go: async (page) => {
      if ((await page.locator('.shell').count()) > 0) await page.getByRole('button', { name: 'Lock', exact: true }).click();
      await page.locator('main.lock input[type=password]').waitFor();
    },
  },
  {
    name: 'lock-wrong',
    go: async (page) => {
      await page.locator('main.lock input[type=password]').fill('not the passphrase');
      await page.getByRole('button', { name: 'Unlock' }).click();
      await page.locator('main.lock p.bad[role=alert]').waitFor();
    },
  },
  {
    name: 'statements',
    laptop: true,
    go: async (page) => {
      await page.locator('main.lock input[type=password]').fill(PASSPHRASE);
      await page.getByRole('button', { name: 'Unlock' }).click();
      await page.locator('table.list tbody tr').first().waitFor();
    },
  },
  {
    name: 'statement-detail',
    laptop: true,
    go: async (page) => {
      await page.locator('table.list tbody tr').first().click();
      await page.locator('aside.detail tbody tr').first().waitFor();
    },
  },
  {
    name: 'budget',
    laptop: true,
    go: async (page) => {
      // The detail lies over the whole window at the smallest size.
      await page.keyboard.press('Escape');
      await tab(page, 'Budget');
      await page.locator('h2:text("This week")').waitFor();
    },
  },
  {
    name: 'budget-limits',
    go: async (page) => {
      await page.getByRole('button', { name: 'Edit limits' }).click();
      await page.getByRole('button', { name: 'Save budget' }).waitFor();
    },
  },
  {
    name: 'budget-goals',
    go: async (page) => {
      await press(page, 'Cancel');
      await press(page, 'Edit goals');
      await press(page, 'Add a goal');
      await page.getByRole('button', { name: 'Save goals' }).waitFor();
    },
  },
  {
    name: 'budget-rules',
    go: async (page) => {
      await press(page, 'Cancel');
      await press(page, 'Edit rules');
      await press(page, 'Add a rule');
      await page.getByRole('button', { name: 'Save rules' }).waitFor();
    },
  },
  {
    name: 'budget-split',
    go: async (page) => {
      await press(page, 'Cancel');
      // Each split's button is named by its line: the first line's.
      await page.getByRole('button', { name: /^Change split / }).first().click();
      await page.getByRole('group', { name: 'Split editor' }).waitFor();
    },
  },
  {
    name: 'accounts',
    laptop: true,
    go: async (page) => {
      await tab(page, 'Accounts');
      await page.locator('h2', { hasText: 'Whose money it is' }).waitFor();
    },
  },
  {
    name: 'accounts-edit',
    laptop: true,
    go: async (page) => {
      await press(page, 'Edit');
      await page.locator('h3', { hasText: 'Edit account' }).waitFor();
    },
  },
  {
    name: 'report',
    laptop: true,
    go: async (page) => {
      await tab(page, 'Separation report');
      await page.getByRole('button', { name: 'Preview' }).click();
      await page.locator('.preview').waitFor();
    },
  },
  {
    name: 'backup',
    go: async (page) => {
      await tab(page, 'Backup');
      await page.getByRole('button', { name: 'Create recovery code' }).waitFor();
    },
  },
  {
    name: 'backup-code',
    go: async (page) => {
      await press(page, 'Create recovery code');
      await page.locator('.recovery .code').waitFor();
    },
  },
  {
    name: 'privacy',
    go: async (page) => {
      await tab(page, 'Privacy');
      await page.locator('h2', { hasText: 'How Corvelle looks' }).waitFor();
    },
  },
];

const pages = browserTab();

// One tab per look walks every screen at one size, locks, and walks them again at the next.
describe.each(LOOKS)('$name', ({ name, look }) => {
  let s: Session;
  beforeAll(async () => {
    s = await open(pages.browser, '/', { answer: fullHousehold().answer, look: { asked: true, askedQuiet: true, ...look } });
  });
  afterAll(async () => {
    await s?.context.close();
  });

  const walk = SIZES.flatMap((size) => SCREENS.filter((screen) => size.name !== '1366' || screen.laptop).map((screen) => ({ size, screen })));
  it.each(walk)('$screen.name at $size.name px', async ({ size, screen }) => {
    const { page } = s;
    if (screen.name === 'lock') await page.setViewportSize({ width: size.width, height: size.height });
    await screen.go(page, s);
    await page.evaluate(() => document.fonts.ready);
    await shot(page, `screen-${screen.name}-${name}-${size.name}`);
    // The large look is the other size of the same texts: measured once, in the light look.
    const stay = name === 'light' && size.name === '1280' ? await textsThatDontGrow(page) : [];
    // What a screen reader is told is the same in every look and size: looked at once.
    const told = name === 'light' && size.name === '1280' ? await namesAsTold(page) : [];
    const found = { cut: await cutOff(page), line: await fieldsOutOfLine(page), axe: await axeFindings(page), stay, told };
    // Last, as it moves the focus and scrolls: every Tab stop's ring is seen whole, whatever box
    // it stands in, and the walk goes round to the first stop, never leaving the page's controls
    // (the laptop's size has nothing of its own to show here).
    const walked = size.name === '1366' ? { cut: [], round: true } : await ringsCut(page);
    expect({ ...found, rings: walked.cut, round: walked.round, problems: s.problems }).toEqual({
      cut: [],
      line: [],
      axe: [],
      stay: [],
      told: [],
      rings: [],
      round: true,
      problems: [],
    });
  });

  // New records: both passphrase fields, the meter, and the two typed differently.
  it.each(SIZES.filter((size) => size.name !== '1366'))('lock-first-run at $name px', async (size) => {
    const fake = household(true);
    fake.state.exists = false;
    const { page } = await pages.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true, ...look }, width: size.width, height: size.height });
    await page.getByLabel('Choose a passphrase for Corvelle').fill(PASSPHRASE);
    await page.getByLabel('Type it again').fill(PASSPHRASE.slice(0, -1));
    await page.getByText('The two passphrases differ.').waitFor();
    await page.evaluate(() => document.fonts.ready);
    await shot(page, `screen-lock-first-run-${name}-${size.name}`);
    expect({ cut: await cutOff(page), axe: await axeFindings(page), told: name === 'light' ? await namesAsTold(page) : [] }).toEqual({
      cut: [],
      axe: [],
      told: [],
    });
  });
});

describe('date fields', () => {
  it('hold no stand-in date while empty, only the form a date is typed in, and their date as shown once left', async () => {
    const s = await pages.open('/', { answer: household().answer, look: { asked: true, askedQuiet: true, theme: 'dark' } });
    await tab(s.page, 'Privacy');
    const from = s.page.getByLabel('From');
    expect([await from.inputValue(), await from.getAttribute('placeholder')]).toEqual(['', 'mm/dd/yyyy']);
    await from.fill('2024-03-01');
    await s.page.locator('h2', { hasText: 'How Corvelle looks' }).click();
    await expect.poll(() => from.inputValue()).toBe('03/01/2024');
    expect(s.problems).toEqual([]);
  });
});
