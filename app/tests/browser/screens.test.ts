// Every screen in the three looks at the window's first size and at its smallest: axe-core finds
// nothing critical or serious, nothing scrolls sideways, and no amount or badge is cut. One
// browser serves the whole matrix; each look and size gets one tab that walks the screens.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { APP_DIR, browserTab, open, shot, type Session } from './harness';
import { household } from './household';
import { PASSPHRASE } from './fakeShell';

const AXE = readFileSync(join(APP_DIR, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');

const LOOKS = [
  { name: 'light', look: { theme: 'light' } },
  { name: 'dark', look: { theme: 'dark' } },
  { name: 'large', look: { theme: 'light', large: true } },
];
const SIZES = [
  { name: '1280', width: 1280, height: 820 },
  { name: '380', width: 380, height: 480 },
];

/** The critical and serious findings of axe-core on the page as it stands, one line each. */
export async function axeFindings(page: Page): Promise<string[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(AXE);
  return page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (o: unknown) => Promise<{ violations: { id: string; impact: string; nodes: { target: string[] }[] }[] }> } }).axe;
    const { violations } = await axe.run({ resultTypes: ['violations'] });
    return violations
      .filter((v) => v.impact === 'critical' || v.impact === 'serious')
      .map((v) => `${v.id} (${v.nodes.length}): ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(' | ')}`);
  });
}

/**
 * What is cut off: the page wider than the window, and any amount, badge or state label whose text
 * is wider than its box, that reaches past its tile or card, or that its scroll box hides at the
 * side. A wide table of figures may
 * scroll sideways in a box the keyboard reaches (a named Tab stop), except the statement list and
 * the statement detail, which show every amount whole.
 */
export async function cutOff(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const out: string[] = [];
    const root = document.documentElement;
    const name = (e: Element) => `${e.tagName.toLowerCase()}.${[...e.classList].join('.')} "${(e.textContent ?? '').trim().slice(0, 30)}"`;
    if (root.scrollWidth > root.clientWidth) {
      // Name the innermost boxes that reach past the window's edge.
      const inBox = (e: Element) => {
        for (let a = e.parentElement; a; a = a.parentElement) if (getComputedStyle(a).overflowX !== 'visible') return true;
        return false;
      };
      const wider = (e: Element) => e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX === 'visible';
      const past = [...document.body.querySelectorAll('*')].filter(
        (e) => (e.getBoundingClientRect().right > root.clientWidth + 1 || wider(e)) && !inBox(e),
      );
      const innermost = past.filter((e) => !past.some((o) => o !== e && e.contains(o)));
      out.push(`page ${root.scrollWidth} wide in ${root.clientWidth}: ${innermost.slice(0, 3).map(name).join(', ')}`);
    }
    for (const e of document.querySelectorAll<HTMLElement>('.n, .num, .badge, .state, .v')) {
      if (e.getClientRects().length === 0) continue;
      if (e.scrollWidth > e.clientWidth + 1) out.push(`${name(e)} needs ${e.scrollWidth} in ${e.clientWidth}`);
      const box = e.getBoundingClientRect();
      const tile = e.closest('.lim, .card');
      let scrolls = false;
      for (let a = e.parentElement; a && a !== tile; a = a.parentElement) scrolls ||= getComputedStyle(a).overflowX !== 'visible';
      if (tile && !scrolls && box.right > tile.getBoundingClientRect().right + 1) out.push(`${name(e)} reaches past ${name(tile).slice(0, 40)}`);
      for (let a = e.parentElement; a; a = a.parentElement) {
        const style = getComputedStyle(a);
        if (style.overflowX === 'visible') continue;
        const frame = a.getBoundingClientRect();
        // Visually hidden, as a table's headings are for screen readers only in a narrow box.
        if (frame.width <= 1) break;
        const reachable = a.tabIndex === 0 && a.hasAttribute('aria-label') && !a.closest('.list-card, .detail');
        if (!reachable && a.scrollWidth > a.clientWidth && (box.right > frame.right + 1 || box.left < frame.left - 1)) {
          out.push(`${name(e)} hidden at the side of ${name(a).slice(0, 40)}`);
        }
        break;
      }
    }
    return out;
  });
}

interface Screen {
  name: string;
  go: (page: Page, s: Session) => Promise<void>;
}

const tab = (page: Page, name: string) => page.getByRole('tab', { name }).click();

const SCREENS: Screen[] = [
  {
    name: 'lock',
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
    go: async (page) => {
      await page.locator('main.lock input[type=password]').fill(PASSPHRASE);
      await page.getByRole('button', { name: 'Unlock' }).click();
      await page.locator('table.list tbody tr').first().waitFor();
    },
  },
  {
    name: 'statement-detail',
    go: async (page) => {
      await page.locator('table.list tbody tr').first().click();
      await page.locator('aside.detail tbody tr').first().waitFor();
    },
  },
  {
    name: 'budget',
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
    name: 'accounts',
    go: async (page) => {
      await tab(page, 'Accounts');
      await page.locator('h2', { hasText: 'Whose money it is' }).waitFor();
    },
  },
  {
    name: 'report',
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
    name: 'privacy',
    go: async (page) => {
      await tab(page, 'Privacy');
      await page.locator('h2', { hasText: 'How Corvelle looks' }).waitFor();
    },
  },
];

const pages = browserTab();

// One tab per look walks every screen at one size, locks, and walks them again at the other.
describe.each(LOOKS)('$name', ({ name, look }) => {
  let s: Session;
  beforeAll(async () => {
    const fake = household(true);
    s = await open(pages.browser, '/', { answer: fake.answer, look: { asked: true, askedQuiet: true, ...look } });
  });
  afterAll(async () => {
    await s?.context.close();
  });

  it.each(SIZES.flatMap((size) => SCREENS.map((screen) => ({ size, screen }))))('$screen.name at $size.name px', async ({ size, screen }) => {
    const { page } = s;
    if (screen.name === 'lock') await page.setViewportSize({ width: size.width, height: size.height });
    await screen.go(page, s);
    await page.evaluate(() => document.fonts.ready);
    await shot(page, `screen-${screen.name}-${name}-${size.name}`);
    expect({ cut: await cutOff(page), axe: await axeFindings(page), problems: s.problems }).toEqual({ cut: [], axe: [], problems: [] });
  });

  // New records: both passphrase fields, the meter, and the two typed differently.
  it.each(SIZES)('lock-first-run at $name px', async (size) => {
    const fake = household(true);
    fake.state.exists = false;
    const { page } = await pages.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true, ...look }, width: size.width, height: size.height });
    await page.getByLabel('Choose a passphrase for Corvelle').fill(PASSPHRASE);
    await page.getByLabel('Type it again').fill(PASSPHRASE.slice(0, -1));
    await page.getByText('The two passphrases differ.').waitFor();
    await page.evaluate(() => document.fonts.ready);
    await shot(page, `screen-lock-first-run-${name}-${size.name}`);
    expect({ cut: await cutOff(page), axe: await axeFindings(page) }).toEqual({ cut: [], axe: [] });
  });
});

describe('date fields', () => {
  it('show no stand-in date while empty, and their date once one is chosen', async () => {
    const s = await pages.open('/', { answer: household().answer, look: { asked: true, askedQuiet: true, theme: 'dark' } });
    await tab(s.page, 'Privacy');
    const from = s.page.getByLabel('From');
    const fill = () => from.evaluate((e) => getComputedStyle(e).webkitTextFillColor);
    expect(await fill()).toBe('rgba(0, 0, 0, 0)');
    await from.fill('2024-03-01');
    await s.page.locator('h2', { hasText: 'How Corvelle looks' }).click();
    expect(await fill()).not.toBe('rgba(0, 0, 0, 0)');
    expect(s.problems).toEqual([]);
  });
});
