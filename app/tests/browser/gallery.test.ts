import { describe, expect, it } from 'vitest';
import { browserTab, GALLERY_DIST, shot } from './harness';

const tab = browserTab();

const LOOKS = [
  { name: 'light', look: { theme: 'light' }, colorScheme: 'light', bg: 'rgb(245, 240, 230)', body: '16px', font: 'IBM Plex Sans' },
  { name: 'dark', look: { theme: 'dark' }, colorScheme: 'light', bg: 'rgb(27, 25, 22)', body: '16px', font: 'IBM Plex Sans' },
  { name: 'auto-dark', look: null, colorScheme: 'dark', bg: 'rgb(27, 25, 22)', body: '16px', font: 'IBM Plex Sans' },
  { name: 'large', look: { theme: 'light', large: true }, colorScheme: 'light', bg: 'rgb(245, 240, 230)', body: '20px', font: 'Atkinson Hyperlegible Next' },
] as const;

describe('gallery of shared components', () => {
  it.each(LOOKS)('$name', async ({ name, look, colorScheme, bg, body, font }) => {
    const s = await tab.open('/index.html', { root: GALLERY_DIST, look, colorScheme });
    const { page } = s;
    await page.waitForSelector('#icons .tag');
    const facts = await page.evaluate(async () => {
      await document.fonts.ready;
      const cs = getComputedStyle(document.body);
      const meterFill = document.querySelector('.meter.strong .bar > span') as HTMLElement;
      return {
        bg: cs.backgroundColor,
        body: cs.fontSize,
        fonts: [...document.fonts].filter((f) => f.status === 'loaded').map((f) => `${f.family.replace(/"/g, '')} ${f.weight}`),
        icons: document.querySelectorAll('#icons svg.ic').length,
        emptyIcon: document.querySelector('#icons .tag:last-child svg')!.childElementCount,
        meterWidth: meterFill.getBoundingClientRect().width,
        heading: getComputedStyle(document.querySelector('h1')!).fontFamily,
      };
    });
    expect(facts.bg).toBe(bg);
    expect(facts.body).toBe(body);
    expect(facts.fonts.some((f) => f.includes(font))).toBe(true);
    expect(facts.heading).toMatch(/^"Source Serif 4"/);
    expect(facts.icons).toBe(16);
    expect(facts.emptyIcon).toBe(0);
    // 90 % of the 120-pixel bar: set through the style object, which the policy allows
    expect(facts.meterWidth).toBeCloseTo(108, 0);
    if (name === 'large') expect(facts.fonts).toContain('Vault Figures 400');
    await shot(page, `gallery-${name}`);
    expect(s.problems).toEqual([]);
  });

  it('follows the computer between light and dark without a reload when the theme is auto', async () => {
    const s = await tab.open('/index.html', { root: GALLERY_DIST, colorScheme: 'light' });
    const bg = () => s.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    expect(await bg()).toBe('rgb(245, 240, 230)');
    await s.page.emulateMedia({ colorScheme: 'dark' });
    expect(await bg()).toBe('rgb(27, 25, 22)');
  });

  it('prints nothing but the recovery code', async () => {
    const s = await tab.open('/index.html', { root: GALLERY_DIST });
    await s.page.emulateMedia({ media: 'print' });
    const shown = await s.page.evaluate(() =>
      [...document.querySelectorAll('body *')]
        .filter((e) => getComputedStyle(e).visibility === 'visible' && getComputedStyle(e).display !== 'none')
        .filter((e) => !e.closest('.recovery') || e.matches('.recovery'))
        .map((e) => e.className),
    );
    expect(shown).toEqual(['recovery']);
    const code = await s.page.locator('.recovery .code').boundingBox();
    expect(code && code.y < 60 && code.x < 60).toBe(true);
  });
});
