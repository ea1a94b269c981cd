// What the user must be able to see in the smallest window: a table that is wider than its box
// stays a table, its columns and headings whole, and scrolls sideways inside its box (never the
// page), with a shadow at the edge where it goes on; the focus never left out of sight after an
// action; and the labels over a line of fields level whatever the web view draws its selects.
import { describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { browserTab, SHOTS } from './harness';
import { household } from './household';
import { budgetAnswers, limitRow, plan, week } from './budgetFake';
import { LOOKS } from './checks';

const tab = browserTab();

/** Saves a picture of one part of the page under test-results/screens for a person to look at. */
async function partShot(part: Locator, name: string) {
  mkdirSync(SHOTS, { recursive: true });
  await part.page().evaluate(() => document.fonts.ready);
  await part.screenshot({ path: join(SHOTS, `${name}.png`) });
}

const SMALL = { width: 380, height: 480 };
const WIDE = { width: 1280, height: 820 };

const panel = (page: Page, heading: string) =>
  page.locator('section.panel').filter({ has: page.getByRole('heading', { level: 2, name: heading, exact: true }) });

/**
 * How a box and its table stand: every row laid out as a table row and the headings shown; whether
 * the box scrolls sideways; the edges where it says it goes on, and whether it shows their shadow.
 */
function boxState(box: Locator) {
  return box.evaluate((el) => {
    const table = el.querySelector('table')!;
    const head = table.tHead;
    return {
      table: [...table.rows].every((tr) => getComputedStyle(tr).display === 'table-row'),
      headings: head === null || head.getBoundingClientRect().height > 1,
      sideways: el.scrollWidth > el.clientWidth + 1,
      more: (el.dataset.more ?? '')
        .split(' ')
        .filter((edge) => edge === 'left' || edge === 'right')
        .join(' '),
      shadow: getComputedStyle(el).boxShadow.includes('inset'),
    };
  });
}

/** A box wider than the window: the page itself scrolls sideways. */
const pageOverflow = (page: Page) => page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);

/** The amounts of the box's table that are wider than their cells. */
const amountsCut = (box: Locator) =>
  box.evaluate((el) => [...el.querySelectorAll<HTMLElement>('td.num, td.n')].filter((td) => td.scrollWidth > td.clientWidth + 1).map((td) => td.innerText));

/** The table as it reads: each row's cells, the heading row first. */
const tableRead = (box: Locator) =>
  box.evaluate((el) => [...el.querySelector('table')!.rows].map((tr) => [...tr.cells].map((c) => c.innerText.trim())));

/** Whether every cell of the last column lies within the box's visible width. */
const lastColumnInView = (box: Locator) =>
  box.evaluate((el) => {
    const frame = el.getBoundingClientRect();
    return [...el.querySelector('table')!.rows].every((tr) => {
      const r = tr.cells[tr.cells.length - 1].getBoundingClientRect();
      return r.left >= frame.left - 1 && r.right <= frame.right + 1;
    });
  });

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

const TRENDS = [
  ['Category', 'Jul 2024', 'Aug 2024', 'Sep 2024', 'Average'],
  ['Subscriptions', '61.30', 'no statements', '1,612.40', '836.85'],
  ['Uncategorized', '4,801.25', 'no statements', '17.99', '2,409.62'],
  ['Total', '4,862.55', '', '1,630.39', '3,246.47'],
];

describe('tables in the smallest window', () => {
  it.each(LOOKS)('Trends and Limits stay tables at 380 × 480 in the $name look, scrolling sideways in their boxes', async ({ name, look }) => {
    const s = await tab.open('/', { answer: trendsHousehold().answer, look: { asked: true, askedQuiet: true, ...look }, ...SMALL });
    const { page } = s;
    await page.getByRole('tab', { name: 'Budget' }).click();
    const trends = panel(page, 'Trends').getByRole('region', { name: 'Spending trends' });
    const limits = panel(page, 'Limits').getByRole('region', { name: 'Limits' });
    await trends.locator('td.num').first().waitFor();
    await page.evaluate(() => document.fonts.ready);
    expect(await pageOverflow(page)).toBeLessThanOrEqual(0);
    // Too wide for the box: it scrolls sideways there, and its right edge says so.
    await expect.poll(() => boxState(trends)).toEqual({ table: true, headings: true, sideways: true, more: 'right', shadow: true });
    expect(await tableRead(trends)).toEqual(TRENDS);
    // The limits fit or not by the size of the text; either way they are a table that says whether it goes on.
    const lim = await boxState(limits);
    expect(lim).toEqual({ table: true, headings: true, sideways: lim.sideways, more: lim.sideways ? 'right' : '', shadow: lim.sideways });
    expect((await tableRead(limits))[2]).toEqual(['Other', 'Personal, Subscriptions, Cash/ATM, Uncategorized', '450.00']);
    for (const box of [trends, limits]) expect(await amountsCut(box)).toEqual([]);
    await partShot(panel(page, 'Trends'), `sight-trends-${name}-380`);
    await partShot(panel(page, 'Limits'), `sight-limits-${name}-380`);

    // The keyboard scrolls the box from its Tab stop; at the far end the last column is whole in
    // view, and the shadow moves to the left edge.
    await trends.focus();
    await page.keyboard.press('ArrowRight');
    await expect.poll(() => trends.evaluate((el) => el.scrollLeft)).toBeGreaterThan(0);
    await trends.evaluate((el) => el.scrollTo(el.scrollWidth, 0));
    await expect.poll(() => boxState(trends)).toEqual({ table: true, headings: true, sideways: true, more: 'left', shadow: true });
    expect(await lastColumnInView(trends)).toBe(true);
    expect(await pageOverflow(page)).toBeLessThanOrEqual(0);
    await partShot(panel(page, 'Trends'), `sight-trends-${name}-380-scrolled`);
  });

  it.each(LOOKS)("the report's month tables stay tables at 380 × 480 in the $name look, scrolling sideways in their boxes", async ({ name, look }) => {
    const s = await tab.open('/', { answer: household().answer, look: { asked: true, askedQuiet: true, ...look }, ...SMALL });
    const { page } = s;
    await page.getByRole('tab', { name: 'Separation report' }).click();
    await page.getByRole('button', { name: 'Preview' }).click();
    const boxes = page.locator('.preview').getByRole('region');
    await boxes.first().waitFor();
    await page.evaluate(() => document.fonts.ready);
    expect(await boxes.count()).toBe(2);
    expect(await pageOverflow(page)).toBeLessThanOrEqual(0);
    // Six months don't fit: that table scrolls, and says so; the one month after them fits.
    const wide = { table: true, headings: true, sideways: true, more: 'right', shadow: true };
    const states = [wide, { ...wide, sideways: false, more: '', shadow: false }];
    for (const [i, box] of (await boxes.all()).entries()) {
      await expect.poll(() => boxState(box)).toEqual(states[i]);
      // It scrolls only sideways: the page takes it up and down.
      expect(await box.evaluate((el) => el.scrollHeight - el.clientHeight)).toBeLessThanOrEqual(0);
      expect(await amountsCut(box)).toEqual([]);
    }
    const first = await tableRead(boxes.first());
    expect(first[0]).toEqual(['', 'Jan 2024', 'Feb 2024', 'Mar 2024\nstatement missing', 'Apr 2024', 'May 2024', 'Jun 2024']);
    expect(first[1]).toEqual(['Received: Wages', '4,200.00', '4,210.00', 'missing', '4,230.00', '4,240.00', '4,250.00']);
    await partShot(page.locator('.preview'), `sight-report-${name}-380`);
    const box = boxes.first();
    await box.evaluate((el) => el.scrollTo(el.scrollWidth, 0));
    await expect.poll(() => boxState(box)).toEqual({ table: true, headings: true, sideways: true, more: 'left', shadow: true });
    expect(await lastColumnInView(box)).toBe(true);
  });

  it.each(LOOKS)('the statement list stays a table at 380 × 480 in the $name look, scrolling sideways in its box', async ({ name, look }) => {
    const s = await tab.open('/', { answer: household().answer, look: { asked: true, askedQuiet: true, ...look }, ...SMALL });
    const { page } = s;
    const box = page.getByRole('region', { name: 'Statement list' });
    await box.locator('tbody tr').first().waitFor();
    await page.evaluate(() => document.fonts.ready);
    expect(await pageOverflow(page)).toBeLessThanOrEqual(0);
    await expect.poll(() => boxState(box)).toEqual({ table: true, headings: true, sideways: true, more: 'right', shadow: true });
    expect(await amountsCut(box)).toEqual([]);
    expect((await tableRead(box))[0]).toEqual(['Statement file', 'Account', 'Period', 'In', 'Out', 'Check']);
    // The file name keeps room for a few characters a line rather than a letter.
    expect(await box.locator('tbody td').first().evaluate((td) => td.getBoundingClientRect().width)).toBeGreaterThan(100);
    await partShot(page.locator('.list-card'), `sight-statements-${name}-380`);
  });

  it('keeps each table a table as the window narrows and widens, scrolling in its box only while it is the narrower', async () => {
    const s = await tab.open('/', { answer: trendsHousehold().answer, look: { asked: true, askedQuiet: true, theme: 'light' }, ...WIDE });
    const { page } = s;
    await page.getByRole('tab', { name: 'Budget' }).click();
    const trends = page.getByRole('region', { name: 'Spending trends' });
    await trends.locator('td.num').first().waitFor();
    const fits = { table: true, headings: true, sideways: false, more: '', shadow: false };
    await expect.poll(() => boxState(trends)).toEqual(fits);
    await page.setViewportSize(SMALL);
    await expect.poll(() => boxState(trends)).toEqual({ ...fits, sideways: true, more: 'right', shadow: true });
    await page.setViewportSize(WIDE);
    await expect.poll(() => boxState(trends)).toEqual(fits);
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

  // Four screens at two sizes: on a busy machine far longer than a test of one screen.
  it.each(LOOKS)('every table of a statement, the budget, the accounts and the report stands in its box at 380 and 1280 in the $name look', async ({ name, look }) => {
    const fake = trendsHousehold();
    const { budget_bills, spending_rows } = household().state.answers;
    Object.assign(fake.state.answers, { budget_bills, spending_rows });
    fake.state.answers.budget_payoff = {
      snowball: { months: 14, debt_free: '2025-06', total_interest: '412.30', debts: [{ paid_off_after: 14, paid_off: '2025-06', name: '' }] },
      avalanche: { months: 13, debt_free: '2025-05', total_interest: '380.05', debts: [{ paid_off_after: 13, paid_off: '2025-05', name: '' }] },
    };
    const s = await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true, ...look }, ...WIDE });
    const { page } = s;
    /** Each box of the page with a table: where it stands, and a picture of it. */
    const check = async (size: string) => {
      await page.evaluate(() => document.fonts.ready);
      expect(await pageOverflow(page)).toBeLessThanOrEqual(0);
      for (const box of await page.locator('.scroll[role=region]:has(table)').all()) {
        const label = (await box.getAttribute('aria-label'))!;
        await expect.poll(() => boxState(box), { message: label }).toEqual(
          expect.objectContaining({ table: true, headings: true }),
        );
        const state = await boxState(box);
        const upDown = await box.evaluate((el) => el.scrollHeight > el.clientHeight + 1);
        expect({ label, more: state.more, shadow: state.shadow }).toEqual({ label, more: state.sideways ? 'right' : '', shadow: state.sideways || upDown });
        // A box that scrolls only sideways shows its table's whole height.
        if (await box.evaluate((el) => el.classList.contains('sideways'))) expect({ label, upDown }).toEqual({ label, upDown: false });
        expect(await amountsCut(box)).toEqual([]);
        await partShot(box, `sight-box-${label.replace(/\W+/g, '-').toLowerCase()}-${name}-${size}`);
      }
    };
    for (const size of [WIDE, SMALL]) {
      const at = String(size.width);
      await page.setViewportSize(size);
      await page.getByRole('tab', { name: 'Statements' }).click();
      await page.locator('table.list tbody tr').first().click();
      await page.locator('aside.detail tbody tr').first().waitFor();
      await check(at);
      await page.keyboard.press('Escape');
      await page.getByRole('tab', { name: 'Budget' }).click();
      const payoff = panel(page, 'Debt payoff plan');
      await payoff.getByRole('button', { name: 'Add a debt' }).click();
      await payoff.getByLabel('Name').fill('Visa');
      await payoff.getByLabel('Balance').fill('500');
      await payoff.getByLabel('APR %').fill('24.9');
      await payoff.getByLabel('Minimum').fill('25');
      await payoff.getByLabel('Each month I can put').fill('250');
      await payoff.getByRole('button', { name: 'Work it out' }).click();
      await payoff.locator('tbody tr').first().waitFor();
      await page.getByRole('region', { name: 'Spending trends' }).waitFor();
      await check(at);
      await page.getByRole('tab', { name: 'Accounts' }).click();
      await page.getByRole('region', { name: 'Account list' }).waitFor();
      await check(at);
      await page.getByRole('tab', { name: 'Separation report' }).click();
      await page.getByRole('button', { name: 'Preview' }).click();
      await page.locator('.preview .scroll').first().waitFor();
      await check(at);
    }
  }, 240_000);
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

/**
 * How much of each side of the focus ring around `box` is drawn in `colour`, read from a picture
 * of the window: the middle line of the ring's band (`from` to `to` pixels outside the control),
 * along the side without its corners. The picture is decoded by a blank page of the same browser.
 */
async function ringSides(page: Page, box: { x: number; y: number; width: number; height: number }, from: number, to: number, colour: string) {
  const pad = to + 3;
  const png = await page.screenshot({ clip: { x: box.x - pad, y: box.y - pad, width: box.width + 2 * pad, height: box.height + 2 * pad } });
  const blank = await page.context().newPage();
  try {
    return await blank.evaluate(
      async ({ data, pad, from, to, w, h, colour }) => {
        const img = new Image();
        img.src = `data:image/png;base64,${data}`;
        await img.decode();
        const canvas = document.createElement('canvas');
        canvas.width = img.width;
        canvas.height = img.height;
        const g = canvas.getContext('2d')!;
        g.drawImage(img, 0, 0);
        const px = g.getImageData(0, 0, img.width, img.height).data;
        g.fillStyle = colour;
        g.fillRect(0, 0, 1, 1);
        const want = g.getImageData(0, 0, 1, 1).data;
        const near = (x: number, y: number) => {
          const i = (y * img.width + x) * 4;
          return [0, 1, 2].every((c) => Math.abs(px[i + c] - want[c]) <= 24);
        };
        const mid = Math.round(pad - (from + to) / 2);
        const share = (points: [number, number][]) => points.filter(([x, y]) => near(x, y)).length / points.length;
        // The corners are rounded with the control's own: only the straight part of each side counts.
        const along = (n: number) => [...Array(Math.max(0, Math.floor(n) - 24)).keys()].map((i) => pad + 12 + i);
        const right = Math.round(pad + w + (from + to) / 2) - 1;
        const bottom = Math.round(pad + h + (from + to) / 2) - 1;
        const round = (v: number) => Math.round(v * 100) / 100;
        return {
          top: round(share(along(w).map((x) => [x, mid]))),
          bottom: round(share(along(w).map((x) => [x, bottom]))),
          left: round(share(along(h).map((y) => [mid, y]))),
          right: round(share(along(h).map((y) => [right, y]))),
        };
      },
      { data: png.toString('base64'), pad, from, to, w: box.width, h: box.height, colour },
    );
  } finally {
    await blank.close();
  }
}

describe('focus rings in a group of buttons', () => {
  it.each(LOOKS)('each Trends button reached with Tab shows its ring whole in the $name look', async ({ name, look }) => {
    const s = await tab.open('/', { answer: trendsHousehold().answer, look: { asked: true, askedQuiet: true, ...look }, ...WIDE });
    const { page } = s;
    await page.getByRole('tab', { name: 'Budget' }).click();
    await panel(page, 'Trends').locator('.seg button').first().waitFor();
    await page.evaluate(() => document.fonts.ready);
    const focused = () => page.evaluate(() => document.activeElement?.textContent ?? '');
    for (let i = 0; i < 200 && (await focused()) !== '3 months'; i++) await page.keyboard.press('Tab');
    const seen: Record<string, unknown> = {};
    for (const label of ['3 months', '6 months', '12 months']) {
      if (label !== '3 months') await page.keyboard.press('Tab');
      expect(await focused()).toBe(label);
      const ring = await page.evaluate(async () => {
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        const e = document.activeElement as HTMLElement;
        const st = getComputedStyle(e);
        const r = e.getBoundingClientRect();
        const offset = parseFloat(st.outlineOffset);
        return { box: { x: r.x, y: r.y, width: r.width, height: r.height }, from: offset, to: offset + parseFloat(st.outlineWidth), colour: st.outlineColor };
      });
      expect(ring.to - ring.from).toBe(3);
      seen[label] = await ringSides(page, ring.box, ring.from, ring.to, ring.colour);
      if (label === '6 months') await partShot(panel(page, 'Trends'), `sight-trends-ring-${name}`);
    }
    const whole = { top: 1, bottom: 1, left: 1, right: 1 };
    expect(seen).toEqual({ '3 months': whole, '6 months': whole, '12 months': whole });
  });
});
