// What the user must be able to see in the smallest window: every amount of a table whole (a
// table too wide for its box is laid out as lines, each amount beside its column's name), a box
// that still scrolls marked at the edge where it goes on, the focus never left out of sight after
// an action, and the labels over a line of fields level whatever the web view draws its selects.
import { describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { browserTab, SHOTS } from './harness';
import { household } from './household';
import { budgetAnswers, limitRow, plan, week } from './budgetFake';

const tab = browserTab();

/** Saves a picture of one part of the page under test-results/screens for a person to look at. */
async function partShot(part: Locator, name: string) {
  mkdirSync(SHOTS, { recursive: true });
  await part.page().evaluate(() => document.fonts.ready);
  await part.screenshot({ path: join(SHOTS, `${name}.png`) });
}

const LOOKS = [
  { name: 'light', look: { theme: 'light' } },
  { name: 'large', look: { theme: 'light', large: true } },
];

const panel = (page: Page, heading: string) =>
  page.locator('section.panel').filter({ has: page.getByRole('heading', { level: 2, name: heading, exact: true }) });

/** Each amount of the table in `box` that is not whole in view: cut at the box's or the panel's edge, or wider than its cell. */
function amountsNotWhole(box: Locator) {
  return box.evaluate((el) => {
    const frame = el.getBoundingClientRect();
    const card = el.closest('.panel, .card')!.getBoundingClientRect();
    return [...el.querySelectorAll<HTMLElement>('td.num, td.n')]
      .filter((td) => {
        const r = td.getBoundingClientRect();
        return r.left < frame.left - 1 || r.right > frame.right + 1 || r.right > card.right + 1 || td.scrollWidth > td.clientWidth + 1;
      })
      .map((td) => td.innerText);
  });
}

/** What each amount cell shows, its column's name included, as the eye reads it in lines. */
const cellsRead = (box: Locator) =>
  box.evaluate((el) =>
    [...el.querySelectorAll<HTMLElement>('tbody tr')].map((tr) =>
      [...tr.querySelectorAll<HTMLElement>('td')]
        .filter((td) => td.getClientRects().length > 0)
        .map((td) => `${getComputedStyle(td, '::before').content.replace(/^"|"$/g, '').replace(/^none$/, '')}${td.innerText}`.trim()),
    ),
  );

function trendsHousehold() {
  const fake = household();
  const limits = [
    { name: 'Shopping', categories: ['Shopping'], monthly: '700' },
    { name: 'Other', categories: ['Personal', 'Subscriptions', 'Cash/ATM', 'Uncategorized'], monthly: '450' },
  ];
  budgetAnswers(fake.state, plan({ limits }));
  fake.state.answers.budget_trends = {
    months: ['2024-07', '2024-08', '2024-09'],
    categories: [
      ['Subscriptions', ['61.30', '180.65', '1612.40']],
      ['Uncategorized', ['4801.25', '0', '17.99']],
    ],
    totals: ['4862.55', '180.65', '1630.39'],
    missing: ['2024-08'],
  };
  return fake;
}

describe('amounts in the smallest window', () => {
  it.each(LOOKS)('are whole in Trends and Limits at 380 × 480 in the $name look', async ({ name, look }) => {
    const s = await tab.open('/', { answer: trendsHousehold().answer, look: { asked: true, askedQuiet: true, ...look }, width: 380, height: 480 });
    const { page } = s;
    await page.getByRole('tab', { name: 'Budget' }).click();
    const trends = panel(page, 'Trends').getByRole('region', { name: 'Spending trends' });
    const limits = panel(page, 'Limits').getByRole('region', { name: 'Limits' });
    await trends.locator('td.num').first().waitFor();
    await page.evaluate(() => document.fonts.ready);
    for (const box of [trends, limits]) {
      await box.scrollIntoViewIfNeeded();
      // nothing to scroll sideways to, and nothing cut where the box or the panel ends
      expect(await box.evaluate((el) => el.scrollWidth - el.clientWidth)).toBeLessThanOrEqual(0);
      expect(await amountsNotWhole(box)).toEqual([]);
    }
    // Laid out as lines, each amount says which month it is for.
    expect(await cellsRead(trends)).toEqual([
      ['Subscriptions', 'Jul 2024 61.30', 'Aug 2024 no statements', 'Sep 2024 1,612.40', 'Average 836.85'],
      ['Uncategorized', 'Jul 2024 4,801.25', 'Aug 2024 no statements', 'Sep 2024 17.99', 'Average 2,409.62'],
      ['Total', 'Jul 2024 4,862.55', 'Sep 2024 1,630.39', 'Average 3,246.47'],
    ]);
    // The limits fit as a table at the standard size; at the larger size they don't.
    expect((await cellsRead(limits))[1]).toEqual(
      name === 'large'
        ? ['Other', 'Personal, Subscriptions, Cash/ATM, Uncategorized', 'Per month 450.00']
        : ['Other', 'Personal, Subscriptions, Cash/ATM, Uncategorized', '450.00'],
    );
    await partShot(panel(page, 'Trends'), `sight-trends-${name}-380`);
    await partShot(panel(page, 'Limits'), `sight-limits-${name}-380`);
  });

  it.each(LOOKS)("are whole in the report's tables at 380 × 480 in the $name look", async ({ name, look }) => {
    const s = await tab.open('/', { answer: household().answer, look: { asked: true, askedQuiet: true, ...look }, width: 380, height: 480 });
    const { page } = s;
    await page.getByRole('tab', { name: 'Separation report' }).click();
    await page.getByRole('button', { name: 'Preview' }).click();
    const boxes = page.locator('.preview').getByRole('region');
    await boxes.first().waitFor();
    await page.evaluate(() => document.fonts.ready);
    expect(await boxes.count()).toBe(2);
    for (const box of await boxes.all()) {
      expect(await box.evaluate((el) => [el.scrollWidth - el.clientWidth, el.scrollHeight - el.clientHeight])).toEqual([0, 0]);
      expect(await amountsNotWhole(box)).toEqual([]);
    }
    expect((await cellsRead(boxes.first()))[0]).toEqual([
      'Received: Wages',
      'Jan 2024 4,200.00',
      'Feb 2024 4,210.00',
      'Mar 2024 missing',
      'Apr 2024 4,230.00',
      'May 2024 4,240.00',
      'Jun 2024 4,250.00',
    ]);
    await partShot(page.locator('.preview'), `sight-report-${name}-380`);
  });

  it('keeps the table at a width where it fits, and lays it out as lines again when the window narrows', async () => {
    const s = await tab.open('/', { answer: trendsHousehold().answer, look: { asked: true, askedQuiet: true, theme: 'light' } });
    const { page } = s;
    await page.getByRole('tab', { name: 'Budget' }).click();
    const trends = page.getByRole('region', { name: 'Spending trends' });
    await trends.locator('td.num').first().waitFor();
    const layout = () => trends.evaluate((el) => getComputedStyle(el.querySelector('tbody tr')!).display);
    expect(await layout()).toBe('table-row');
    await page.setViewportSize({ width: 380, height: 480 });
    await expect.poll(layout).toBe('flex');
    await page.setViewportSize({ width: 1280, height: 820 });
    await expect.poll(layout).toBe('table-row');
  });

  it('marks the edge where a box that scrolls goes on, and both edges in the middle', async () => {
    const fake = household();
    const rows = Array.from({ length: 14 }, (_, i) => ({
      row_id: `visa-sep:${i}`,
      date: `2024-09-${String(i + 1).padStart(2, '0')}`,
      description: `HARBOR FOODS #${i}`,
      label: '',
      amount: '-24.10',
      category: 'Groceries',
      parts: null,
    }));
    fake.state.answers.spending_rows = rows;
    const s = await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true, theme: 'light' }, width: 1280, height: 820 });
    const { page } = s;
    await page.getByRole('tab', { name: 'Budget' }).click();
    const box = page.getByRole('region', { name: 'Lines to split' });
    await box.locator('tbody tr').first().waitFor();
    const cue = () => box.evaluate((el) => [el.dataset.more ?? '', getComputedStyle(el).boxShadow.includes('inset')]);
    await expect.poll(cue).toEqual(['bottom', true]);
    await box.evaluate((el) => el.scrollBy(0, 40));
    await expect.poll(cue).toEqual(['top bottom', true]);
    await box.evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await expect.poll(cue).toEqual(['top', true]);
    // A box with nothing out of sight shows no shadow.
    const trends = page.getByRole('region', { name: 'Spending trends' });
    expect(await trends.evaluate((el) => [el.dataset.more ?? '', getComputedStyle(el).boxShadow.includes('inset')])).toEqual(['', false]);
  });
});

/** The focused element's place: within the window, below the top bar that stays there. */
const focusInSight = (page: Page) =>
  page.evaluate(() => {
    const e = document.activeElement as HTMLElement;
    const r = e.getBoundingClientRect();
    const bar = document.querySelector('.tb')!.getBoundingClientRect();
    const top = getComputedStyle(document.querySelector('.tb')!).position === 'sticky' ? bar.bottom : 0;
    return { text: e.innerText.trim(), inSight: r.top >= top - 1 && r.bottom <= window.innerHeight + 1 };
  });

describe('the focus after an action', () => {
  it.each([
    { size: '1280', width: 1280, height: 820 },
    { size: '380', width: 380, height: 480 },
  ])('is scrolled into view after "Save budget" and after Escape in "Set my own" at $size', async ({ width, height }) => {
    const fake = household();
    const budget = budgetAnswers(fake.state, plan());
    fake.state.answers.budget_week = () =>
      week({ limits: budget.saves.length === 0 ? [] : ['Shopping', 'Dining', 'Other'].map((name) => limitRow({ name })) });
    // The reload after the save draws the limits above the panel: what had the focus moves down.
    const save = fake.state.answers.save_budget_plan as (p: { plan: ReturnType<typeof plan> }) => unknown;
    fake.state.answers.save_budget_plan = async (p: { plan: ReturnType<typeof plan> }) => {
      await new Promise((r) => setTimeout(r, 300));
      return save(p);
    };
    const s = await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true, theme: 'light' }, width, height });
    const { page } = s;
    await page.getByRole('tab', { name: 'Budget' }).click();
    await page.getByRole('button', { name: 'Set my own' }).click();
    await page.getByRole('button', { name: 'Save budget' }).waitFor();
    await page.keyboard.press('Escape');
    await expect.poll(() => focusInSight(page)).toEqual({ text: 'Set my own', inSight: true });

    await page.getByRole('button', { name: 'Start from suggested limits' }).click();
    await page.getByRole('button', { name: 'Save budget' }).click();
    await expect.poll(() => budget.saves.length).toBe(1);
    await expect.poll(() => page.locator('.lims .lim').count()).toBe(3);
    await expect.poll(() => focusInSight(page)).toEqual({ text: 'Budget saved.', inSight: true });
    // and it stays there once the reload is drawn
    await page.waitForTimeout(500);
    expect(await focusInSight(page)).toEqual({ text: 'Budget saved.', inSight: true });
  });
});

describe('a line of fields', () => {
  it.each([
    { name: 'light', look: { theme: 'light' }, width: 1280, height: 820, ctl: 40 },
    { name: 'large', look: { theme: 'light', large: true }, width: 1280, height: 820, ctl: 52 },
  ])('stands level in "Add an account" in the $name look, a select drawn taller than a text field included', async ({ look, width, height, ctl }) => {
    const s = await tab.open('/', { answer: household().answer, look: { asked: true, askedQuiet: true, ...look }, width, height });
    const { page } = s;
    await page.getByRole('tab', { name: 'Accounts' }).click();
    const form = page.locator('form', { has: page.getByRole('heading', { name: 'Add an account' }) });
    await form.waitFor();
    // The window's web view draws a select a few pixels taller around its text than chromium does.
    await form.locator('select').evaluateAll((selects) => selects.forEach((e) => (e as HTMLElement).style.setProperty('padding-block', '9px')));
    const fields = await form.locator('.fields > label').evaluateAll((labels) =>
      labels.map((l) => {
        const control = l.querySelector('input, select')!;
        const words = document.createRange();
        words.selectNodeContents(l.firstChild!);
        return {
          label: Math.round(l.getBoundingClientRect().top),
          text: Math.round(words.getBoundingClientRect().top),
          height: control.getBoundingClientRect().height,
        };
      }),
    );
    expect(fields.map((f) => f.height)).toEqual(fields.map(() => ctl));
    // The labels of one line start level, and so does their text.
    const lines = new Map<number, number[]>();
    for (const f of fields) lines.set(f.label, [...(lines.get(f.label) ?? []), f.text]);
    expect(lines.size).toBeGreaterThan(1);
    for (const texts of lines.values()) expect(new Set(texts).size).toBe(1);
  });
});
