// The date fields as they are typed into: a text field that reads a date typed as it shows dates
// (month/day/year) or as 2026-06-01, hands the service the day written YYYY-MM-DD, and refuses in
// words beside it a text that reads as no day. The month fields the same, for months (month/year
// or 2026-06, handed on as YYYY-MM). Typed here key by key, as a person (or a screen reader
// passing keys on) types.
import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserTab, shot } from './harness';
import { axeFindings, LOOKS, SIZES } from './checks';
import { fakeShell } from './fakeShell';
import { householdDoc, report } from './household';
import { budgetAnswers, plan } from './budgetFake';

const tab = browserTab();

// Fourteen texts typed key by key, each left and sent: on two busy cores, beside another file of
// tests, this takes about a minute.
const TYPED_TABLE_MS = 180_000;

const NOT_A_DATE = 'Not a date. Type it as month/day/year, like 06/01/2026, or as 2026-06-01.';
const NOT_A_MONTH = 'Not a month. Type it as month/year, like 06/2026, or as 2026-06.';

async function openPrivacy(look: Record<string, unknown> = {}) {
  const fake = fakeShell({ exists: true, unlocked: true, answers: { handoff_summary: { text: 'summary', blocked: [] } } });
  const s = await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true, ...look } });
  await s.page.getByRole('tab', { name: 'Privacy' }).click();
  const hand = s.page.locator('section.panel').filter({ has: s.page.locator('h2', { hasText: 'Ask an AI' }) });
  await hand.getByLabel('From').waitFor();
  return { ...fake, page: s.page, hand };
}

const sent = () => tab.session.calls.filter((c) => c.command === 'handoff_summary').map((c) => c.payload);
const told = () => tab.session.calls.filter((c) => c.command === 'announce').map((c) => String(c.payload.text));

describe('a date field', () => {
  // typed → what the field shows once left, and the day the service is sent (or the refusal)
  const CASES: [string, string, string | null][] = [
    ['06/01/2026', '06/01/2026', '2026-06-01'],
    ['6/1/2026', '06/01/2026', '2026-06-01'],
    ['2026-06-01', '06/01/2026', '2026-06-01'],
    ['2026-6-1', '06/01/2026', '2026-06-01'],
    [' 12/31/2025 ', '12/31/2025', '2025-12-31'],
    ['02/29/2028', '02/29/2028', '2028-02-29'],
    ['02/29/2026', '02/29/2026', null],
    ['13/01/2026', '13/01/2026', null],
    ['2026-06-31', '2026-06-31', null],
    ['06/01/26', '06/01/26', null],
    ['06012026', '06012026', null],
    ['2026/06/01', '2026/06/01', null],
    ['01/06/0001', '01/06/0001', null],
    ['June 1, 2026', 'June 1, 2026', null],
  ];

  it('reads a date typed by keys as it shows dates or as 2026-06-01, and refuses one that reads as no day in words', async () => {
    const { page, hand } = await openPrivacy();
    const from = hand.getByLabel('From');
    const make = hand.getByRole('button', { name: 'Make summary' });
    const seen: Record<string, unknown> = {};
    const refusedAs = (field: string) => `"${field}" isn't a date. Type it as month/day/year, like 06/01/2026, or as 2026-06-01.`;
    for (const [typed, , day] of CASES) {
      await from.click();
      await page.keyboard.press('Control+A');
      await page.keyboard.press('Backspace');
      await page.keyboard.type(typed);
      // Each key arrived: the field holds what was typed until it is left.
      expect(await from.inputValue(), typed).toBe(typed);
      await page.keyboard.press('Tab');
      const before = sent().length;
      await make.click();
      const refusal = await from.evaluate((f) => {
        const id = f.getAttribute('aria-describedby');
        return [f.getAttribute('aria-invalid'), id ? document.getElementById(id)?.textContent : null];
      });
      if (day === null) await expect.poll(() => hand.locator('.notice').innerText()).toBe(refusedAs('From'));
      else await expect.poll(() => sent().length).toBe(before + 1);
      const payload = sent()[before] as { from: string | null } | undefined;
      seen[typed] = {
        shown: await from.inputValue(),
        sent: payload ? payload.from : null,
        refused: refusal,
        said: payload ? '' : await hand.locator('.notice').innerText(),
      };
    }
    expect(seen).toEqual(
      Object.fromEntries(
        CASES.map(([typed, shown, day]) => [
          typed,
          {
            shown,
            sent: day,
            refused: day === null ? ['true', NOT_A_DATE] : [null, null],
            said: day === null ? refusedAs('From') : '',
          },
        ]),
      ),
    );
  }, TYPED_TABLE_MS);

  it('sends no bound for an empty field, names both fields that do not read, and clears a refusal once the date reads', async () => {
    const { page, hand } = await openPrivacy();
    const [from, to] = [hand.getByLabel('From'), hand.getByLabel('To', { exact: true })];
    const make = hand.getByRole('button', { name: 'Make summary' });
    await make.click();
    await expect.poll(sent).toEqual([{ from: null, to: null, extra: [] }]);

    await from.click();
    await page.keyboard.type('31/12/2025');
    await to.click();
    await page.keyboard.type('yesterday');
    await make.click();
    await expect
      .poll(() => hand.locator('.notice').innerText())
      .toBe(`"From" and "To" aren't dates. Type it as month/day/year, like 06/01/2026, or as 2026-06-01.`);
    expect(sent()).toHaveLength(1);
    expect(await hand.locator('.datefield-refused').allInnerTexts()).toEqual([NOT_A_DATE, NOT_A_DATE]);
    await shot(page, 'date-field-refused');

    // Mended key by key: the refusal goes as soon as the date reads.
    await from.click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('12/31/2025');
    expect([await from.getAttribute('aria-invalid'), await from.getAttribute('aria-describedby')]).toEqual([null, null]);
    await to.click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('2026-01-31');
    await make.click();
    await expect.poll(() => sent().at(-1)).toEqual({ from: '2025-12-31', to: '2026-01-31', extra: [] });
    expect(await hand.locator('.datefield-refused').count()).toBe(0);
  });

  it('says the refusal when Enter is pressed on a date that reads as no day, and nothing for one that reads', async () => {
    const { page, hand } = await openPrivacy();
    const from = hand.getByLabel('From');
    await from.click();
    await page.keyboard.type('6/31/2026');
    const before = told().length;
    await page.keyboard.press('Enter');
    await expect.poll(() => told().slice(before)).toEqual([NOT_A_DATE]);
    expect(await from.evaluate((f) => f === document.activeElement)).toBe(true);
    await page.keyboard.press('Control+A');
    await page.keyboard.type('6/30/2026');
    await page.keyboard.press('Enter');
    expect(await from.inputValue()).toBe('06/30/2026');
    await page.waitForTimeout(500);
    expect(told().slice(before)).toEqual([NOT_A_DATE]);
  });

  it("keeps the mouse's calendar: its button leaves the focus in the field, and a day picked there lands", async () => {
    const { page, hand } = await openPrivacy();
    const from = hand.getByLabel('From');
    await from.click();
    await page.keyboard.type('03/0');
    const calendar = hand.locator('.datefield').first().locator('button.calendar');
    await calendar.click();
    expect(await from.evaluate((f) => f === document.activeElement)).toBe(true);
    // The picker itself is the browser's: a day picked there reaches its hidden field as a change.
    await hand.locator('input.datefield-picker').first().fill('2026-03-04');
    expect(await from.inputValue()).toBe('03/04/2026');
    await hand.getByRole('button', { name: 'Make summary' }).click();
    await expect.poll(() => sent().at(-1)).toEqual({ from: '2026-03-04', to: null, extra: [] });
    // Neither the button nor the hidden field is a Tab stop or seen by a screen reader.
    const stops = await hand.evaluate((h) =>
      [...h.querySelectorAll<HTMLElement>('.datefield *')].filter((e) => e.tabIndex >= 0).map((e) => e.getAttribute('aria-label')),
    );
    expect(stops).toEqual(['From', 'To']);
  });

  it.each(LOOKS)('is drawn with its calendar and refusal, and passes the checks, in the $name look', async ({ name, look }) => {
    const { page, hand } = await openPrivacy(look);
    await hand.getByLabel('From').click();
    await page.keyboard.type('06/01/2026');
    await hand.getByLabel('To', { exact: true }).click();
    await page.keyboard.type('06/31/2026');
    await page.keyboard.press('Tab');
    await hand.locator('.datefield-refused').waitFor();
    await shot(page, `date-field-${name}`);
    expect(await axeFindings(page)).toEqual([]);
  });
});

async function openReport(look: Record<string, unknown> = {}) {
  const fake = fakeShell({ exists: true, unlocked: true, doc: householdDoc() as never, answers: { report_preview: () => report() } });
  const s = await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true, ...look } });
  await s.page.getByRole('tab', { name: 'Separation report' }).click();
  const card = s.page.locator('section.card').filter({ has: s.page.locator('h2', { hasText: 'Records summary for a separation' }) });
  const month = (name: string) => card.getByRole('textbox', { name, exact: true });
  // The period the records cover fills both months.
  await expect.poll(() => month('From').inputValue()).toBe('01/2024');
  return { ...fake, page: s.page, card, month };
}

const previewed = () => tab.session.calls.filter((c) => c.command === 'report_preview').map((c) => c.payload.options as { from: unknown; to: unknown });

describe('a month field', () => {
  // typed → what the field shows once left, and the month the service is sent (or the refusal)
  const CASES: [string, string, string | null][] = [
    ['06/2026', '06/2026', '2026-06'],
    ['6/2026', '06/2026', '2026-06'],
    ['2026-06', '06/2026', '2026-06'],
    ['2026-6', '06/2026', '2026-06'],
    [' 12/2025 ', '12/2025', '2025-12'],
    ['13/2026', '13/2026', null],
    ['00/2026', '00/2026', null],
    ['2026-13', '2026-13', null],
    ['06/26', '06/26', null],
    ['062026', '062026', null],
    ['2026/06', '2026/06', null],
    ['06/01/2026', '06/01/2026', null],
    ['01/0999', '01/0999', null],
    ['June 2026', 'June 2026', null],
  ];

  it('reads a month typed by keys as it shows months or as 2026-06, and refuses one that reads as no month in words', async () => {
    const { page, card, month } = await openReport();
    const from = month('From');
    const preview = card.getByRole('button', { name: 'Preview' });
    const refusedAs = `"From" isn't a month. Type it as month/year, like 06/2026, or as 2026-06.`;
    const seen: Record<string, unknown> = {};
    for (const [typed] of CASES) {
      await from.click();
      await page.keyboard.press('Control+A');
      await page.keyboard.press('Backspace');
      await page.keyboard.type(typed);
      // Each key arrived: the field holds what was typed until it is left.
      expect(await from.inputValue(), typed).toBe(typed);
      await page.keyboard.press('Tab');
      const before = previewed().length;
      await preview.click();
      const status = card.locator('p.bad[role=status]');
      await expect.poll(async () => previewed().length > before || (await status.count()) > 0, { message: typed }).toBe(true);
      const refusal = await from.evaluate((f) => {
        const id = f.getAttribute('aria-describedby');
        return [f.getAttribute('aria-invalid'), id ? document.getElementById(id)?.textContent : null];
      });
      seen[typed] = {
        shown: await from.inputValue(),
        sent: previewed().length > before ? previewed().at(-1)!.from : null,
        refused: refusal,
        said: (await status.count()) > 0 ? await status.innerText() : '',
      };
    }
    expect(seen).toEqual(
      Object.fromEntries(
        CASES.map(([typed, shown, m]) => [
          typed,
          { shown, sent: m, refused: m === null ? ['true', NOT_A_MONTH] : [null, null], said: m === null ? refusedAs : '' },
        ]),
      ),
    );
  }, TYPED_TABLE_MS);

  it('names both months that do not read, says the refusal on Enter, and sends the period once mended', async () => {
    const { page, card, month } = await openReport();
    const [from, to] = [month('From'), month('To')];
    await from.click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('2026-00');
    await to.click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('7/24');
    const before = [previewed().length, tab.session.calls.filter((c) => c.command === 'announce').length];
    await page.keyboard.press('Enter');
    await expect
      .poll(() => tab.session.calls.filter((c) => c.command === 'announce').slice(before[1]).map((c) => c.payload.text))
      .toEqual([NOT_A_MONTH]);
    await card.getByRole('button', { name: 'Preview' }).click();
    await expect
      .poll(() => card.locator('p.bad[role=status]').innerText())
      .toBe(`"From" and "To" aren't months. Type it as month/year, like 06/2026, or as 2026-06.`);
    expect(await card.locator('.datefield-refused').allInnerTexts()).toEqual([NOT_A_MONTH, NOT_A_MONTH]);
    expect(previewed()).toHaveLength(before[0]);
    await shot(page, 'month-field-refused');

    await from.click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('3/2024');
    await to.click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('2024-09');
    await card.getByRole('button', { name: 'Preview' }).click();
    await card.locator('.preview').waitFor();
    expect(previewed().at(-1)).toMatchObject({ from: '2024-03', to: '2024-09' });
    expect(await card.locator('.datefield-refused').count()).toBe(0);
  });

  it("keeps the mouse's month picker: its button leaves the focus in the field, and a month picked there lands", async () => {
    const { page, card, month } = await openReport();
    const to = month('To');
    await to.click();
    await card.locator('.datefield').nth(1).locator('button.calendar').click();
    expect(await to.evaluate((f) => f === document.activeElement)).toBe(true);
    await card.locator('input.datefield-picker[type=month]').nth(1).fill('2024-05');
    expect(await to.inputValue()).toBe('05/2024');
    await page.keyboard.press('Escape');
    await card.getByRole('button', { name: 'Preview' }).click();
    await card.locator('.preview').waitFor();
    expect(previewed().at(-1)).toMatchObject({ from: '2024-01', to: '2024-05' });
    expect(await axeFindings(page)).toEqual([]);
  });
});

/** A page at a size and in a look, opened on the screen that holds a date or month field. */
type Place = {
  name: string;
  /** Words beside the field, on its line, that stay level with it. */
  beside?: string;
  open: (size: { width: number; height: number }, look: Record<string, unknown>) => Promise<{ page: Page; field: Locator }>;
};

async function openAt(fake: ReturnType<typeof fakeShell>, size: { width: number; height: number }, look: Record<string, unknown>, tabName: string) {
  const s = await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true, ...look }, ...size });
  await s.page.getByRole('tab', { name: tabName }).click();
  return s.page;
}

const PLACES: Place[] = [
  {
    name: "the Privacy screen's From",
    async open(size, look) {
      const fake = fakeShell({ exists: true, unlocked: true });
      const page = await openAt(fake, size, look, 'Privacy');
      return { page, field: page.getByRole('textbox', { name: 'From', exact: true }) };
    },
  },
  {
    name: "the report's From month",
    async open(size, look) {
      const fake = fakeShell({ exists: true, unlocked: true, doc: householdDoc() as never, answers: { report_preview: () => report() } });
      const page = await openAt(fake, size, look, 'Separation report');
      const field = page.getByRole('textbox', { name: 'From', exact: true });
      await expect.poll(() => field.inputValue()).toBe('01/2024');
      return { page, field };
    },
  },
  {
    name: "a goal's By",
    async open(size, look) {
      const fake = fakeShell({ exists: true, unlocked: true });
      budgetAnswers(fake.state, plan({ goals: [{ name: 'Holiday', kind: 'savings', target: '2000', by: '2024-12-31', account: '' }] }));
      const page = await openAt(fake, size, look, 'Budget');
      await page.getByRole('button', { name: 'Edit goals' }).click();
      return { page, field: page.getByRole('textbox', { name: 'By', exact: true }) };
    },
  },
  {
    name: "the week's Look at another day",
    beside: 'Look at another day',
    async open(size, look) {
      const fake = fakeShell({ exists: true, unlocked: true });
      budgetAnswers(fake.state);
      const page = await openAt(fake, size, look, 'Budget');
      const field = page.getByRole('textbox', { name: 'Look at another day' });
      await expect.poll(() => field.inputValue()).toBe('03/14/2024');
      // Another day looked at: "Back to the latest" stands beside the field.
      await field.click();
      await page.keyboard.press('Control+A');
      await page.keyboard.type('03/01/2024');
      await page.getByRole('button', { name: 'Back to the latest' }).waitFor();
      return { page, field };
    },
  },
];

/** Where the focus is, and whether it, and the refusal above it where the focus is in its field,
 *  lie wholly in the window's view below the top bar where that stays at the top. */
const focusSeen = (page: Page) =>
  page.evaluate(() => {
    const at = document.activeElement as HTMLElement;
    const tb = document.querySelector('.tb');
    const top = tb && getComputedStyle(tb).position === 'sticky' ? tb.getBoundingClientRect().bottom : 0;
    const seen = (e: Element) => {
      const r = e.getBoundingClientRect();
      return r.top >= top - 0.5 && r.bottom <= window.innerHeight + 0.5;
    };
    const refusal = at.closest('.datefield')?.querySelector('.datefield-refused');
    return { focus: at.getAttribute('aria-label'), seen: seen(at), refusal: refusal ? seen(refusal) : null };
  });

describe('a refusal shown above its field', () => {
  // A refusal goes in above the field and moves the field, and all below it, down by its lines.
  // Reached by keys, a field often lies at the bottom edge of the view: the focus must stay in
  // sight, with the refusal, after Enter, at every size and in the larger text.
  const LOOKED = [
    { size: SIZES.find((s) => s.name === '380')!, look: LOOKS.find((l) => l.name === 'light')! },
    { size: SIZES.find((s) => s.name === '380')!, look: LOOKS.find((l) => l.name === 'large')! },
    { size: SIZES.find((s) => s.name === '1280')!, look: LOOKS.find((l) => l.name === 'large')! },
  ];
  const cases = PLACES.flatMap((place) => LOOKED.map(({ size, look }) => ({ place, size, look, label: `${place.name}, ${size.name}, ${look.name}` })));

  it.each(cases)('keeps the field with the focus in sight: $label', async ({ place, size, look }) => {
    const { page, field } = await place.open({ width: size.width, height: size.height }, look.look);
    const name = await field.getAttribute('aria-label');
    // Brought into view as the Tab key brings it, at the bottom edge, and typed into.
    await field.evaluate((f) => f.scrollIntoView({ block: 'end' }));
    await field.focus();
    await page.keyboard.press('Control+A');
    // No day, and no month either.
    await page.keyboard.type('06/31/2026');
    await page.keyboard.press('Enter');
    await page.locator('.datefield-refused').waitFor();
    await expect.poll(() => focusSeen(page)).toEqual({ focus: name, seen: true, refusal: true });
    if (place.beside) {
      // The words and the button beside the field stay on its line, the refusal growing the
      // field's column upwards. (Where the window is too narrow for them on one line, they go on a
      // line of their own.)
      const apart = await field.evaluate((f, words) => {
        const label = f.closest('label')!;
        const text = [...label.childNodes].find((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.includes(words))!;
        const range = document.createRange();
        range.selectNodeContents(text);
        const b = f.getBoundingClientRect();
        const column = f.closest('.datefield')!.getBoundingClientRect();
        const off = (r: DOMRect) => (r.bottom <= column.top || r.top >= column.bottom ? 0 : Math.abs(r.top + r.height / 2 - (b.top + b.height / 2)));
        const button = label.nextElementSibling;
        return { words: off(range.getBoundingClientRect()), button: button ? off(button.getBoundingClientRect()) : null };
      }, place.beside);
      expect(apart.words).toBeLessThan(6);
      expect(apart.button).toBeLessThan(6);
    }
    await shot(page, `date-field-refused-in-sight-${place.name.replace(/\W+/g, '-')}-${size.name}-${look.name}`);
  });

  it('keeps the next field in sight when a refused field is left by Tab', async () => {
    const { page, field } = await PLACES[0].open({ width: 380, height: 480 }, { theme: 'light', large: true });
    await field.evaluate((f) => f.scrollIntoView({ block: 'end' }));
    await field.focus();
    await page.keyboard.type('31/12/2025');
    await page.keyboard.press('Tab');
    await page.locator('.datefield-refused').waitFor();
    await expect.poll(() => focusSeen(page)).toEqual({ focus: 'To', seen: true, refusal: null });
  });
});
