// Wherever the keyboard focus is, it is seen: a statement row that has the focus is marked all
// round, on the row itself, in every look and at both window sizes, in a box that scrolls or not,
// and the arrow keys move the mark with the focus; date and month fields show the ring every
// other field shows. Judged from the pictures the browser draws, not from the style sheet. The
// window scrolls to show a whole ring only for the keyboard's focus, never for the pointer's.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { LOOKS } from './checks';
import { browserTab, SHOTS } from './harness';
import { household, summary } from './household';

const tab = browserTab();

const SIZES = [
  { name: '1280', width: 1280, height: 820 },
  { name: '380', width: 380, height: 480 },
];

/** The accent colour of each theme, which the focus ring is drawn in. */
const ACCENT = { light: [0x2e, 0x4a, 0x6e], dark: [0xaf, 0xc5, 0xe3] } as const;

/** A rectangle of the window, in CSS pixels. */
interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The part of `row` the window shows (inside its scrolling box and the window), and which of the
 * row's own sides lie in it.
 */
function visiblePart(row: Locator) {
  return row.evaluate((tr) => {
    const r = tr.getBoundingClientRect();
    const box = tr.closest('.scroll')!.getBoundingClientRect();
    const x0 = Math.max(r.left, box.left, 0);
    const x1 = Math.min(r.right, box.right, window.innerWidth);
    const y0 = Math.max(r.top, box.top, 0);
    const y1 = Math.min(r.bottom, box.bottom, window.innerHeight);
    return {
      rect: { x: x0, y: y0, width: x1 - x0, height: y1 - y0 },
      row: { x: r.left, y: r.top, width: r.width, height: r.height },
      sides: { left: r.left >= x0 - 0.5, right: r.right <= x1 + 0.5, top: r.top >= y0 - 0.5, bottom: r.bottom <= y1 + 0.5 },
    };
  });
}

/**
 * Compares two pictures of the same part of the window, `focused` with the row's focus and `other`
 * without it: for each side of the row, the share of its length where a band along the edge (a few
 * pixels either side) differs between the two, and the share where the focused picture shows the
 * accent colour there. The pictures are decoded in the page (the browser reads PNG; Node has no
 * reader here).
 */
async function marked(page: Page, focused: Buffer, other: Buffer, clip: Rect, row: Rect, accent: readonly number[]) {
  return page.evaluate(
    async ({ a, b, clip, row, accent }) => {
      const pixels = async (b64: string) => {
        const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const g = canvas.getContext('2d')!;
        g.drawImage(bitmap, 0, 0);
        return g.getImageData(0, 0, bitmap.width, bitmap.height);
      };
      const [pa, pb] = [await pixels(a), await pixels(b)];
      const w = pa.width;
      const h = pa.height;
      const at = (img: ImageData, x: number, y: number) => {
        const i = (y * w + x) * 4;
        return [img.data[i], img.data[i + 1], img.data[i + 2]];
      };
      const far = (p: number[], q: readonly number[], by: number) =>
        Math.abs(p[0] - q[0]) + Math.abs(p[1] - q[1]) + Math.abs(p[2] - q[2]) > by;
      // The row's edges in the picture's pixels.
      const left = Math.round(row.x - clip.x);
      const right = Math.round(row.x + row.width - clip.x);
      const top = Math.round(row.y - clip.y);
      const bottom = Math.round(row.y + row.height - clip.y);
      const band = 5;
      type Side = { along: [number, number]; across: [number, number]; vertical: boolean };
      const sides: Record<string, Side> = {
        top: { along: [left, right], across: [top - band, top + band], vertical: false },
        bottom: { along: [left, right], across: [bottom - band, bottom + band], vertical: false },
        left: { along: [top, bottom], across: [left - band, left + band], vertical: true },
        right: { along: [top, bottom], across: [right - band, right + band], vertical: true },
      };
      const out: Record<string, { differs: number; accent: number }> = {};
      for (const [name, s] of Object.entries(sides)) {
        let n = 0;
        let differs = 0;
        let accented = 0;
        // The band's length inside the picture, but for the corners' rounding.
        for (let t = Math.max(s.along[0], 0) + 2; t < Math.min(s.along[1], s.vertical ? h : w) - 2; t++) {
          n++;
          let d = false;
          let c = false;
          for (let u = Math.max(s.across[0], 0); u < Math.min(s.across[1], s.vertical ? w : h); u++) {
            const [x, y] = s.vertical ? [u, t] : [t, u];
            const p = at(pa, x, y);
            if (far(p, at(pb, x, y), 30)) d = true;
            if (!far(p, accent, 40)) c = true;
          }
          if (d) differs++;
          if (c) accented++;
        }
        out[name] = { differs: n ? differs / n : 0, accent: n ? accented / n : 0 };
      }
      return out;
    },
    { a: focused.toString('base64'), b: other.toString('base64'), clip, row, accent },
  );
}

/** A picture of `clip` (grown by a few pixels, inside the window), and the rectangle it shows. */
async function picture(page: Page, clip: Rect) {
  const view = page.viewportSize()!;
  const x = Math.max(Math.floor(clip.x) - 6, 0);
  const y = Math.max(Math.floor(clip.y) - 6, 0);
  const rect = {
    x,
    y,
    width: Math.min(Math.ceil(clip.x + clip.width) + 6, view.width) - x,
    height: Math.min(Math.ceil(clip.y + clip.height) + 6, view.height) - y,
  };
  return { rect, png: await page.screenshot({ clip: rect }) };
}

/** What has the focus: the statement row's file name, or the element's tag. */
const focusedRow = (page: Page) =>
  page.evaluate(() => {
    const e = document.activeElement as HTMLElement;
    return e instanceof HTMLTableRowElement ? e.cells[0].innerText : e.tagName.toLowerCase();
  });

function saveShot(name: string, png: Buffer) {
  mkdirSync(join(SHOTS, 'focus'), { recursive: true });
  writeFileSync(join(SHOTS, 'focus', `${name}.png`), png);
}

/**
 * Puts the focus on the first statement row as the keyboard does: Tab onto the list's box, Tab
 * again onto its first row.
 */
async function tabToFirstRow(page: Page) {
  await page.locator('.list-card h2').evaluate((h) => {
    (h as HTMLElement).tabIndex = -1;
    (h as HTMLElement).focus();
  });
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await page.evaluate(() => document.fonts.ready);
}

/** Settles two frames, so the picture shows the focus as it now is. */
const drawn = (page: Page) =>
  page.evaluate(() => new Promise<void>((r) => requestAnimationFrame(() => requestAnimationFrame(() => r()))));

/** Each of the row's sides in view must be marked along nearly all its length. */
function expectMarkedAllRound(got: Record<string, { differs: number; accent: number }>, inView: Record<string, boolean>, what: string) {
  for (const side of ['top', 'bottom', 'left', 'right'] as const) {
    if (!inView[side]) continue;
    expect(got[side].differs, `${what}: ${side} side differs from the unfocused row`).toBeGreaterThan(0.9);
    expect(got[side].accent, `${what}: ${side} side in the accent colour`).toBeGreaterThan(0.9);
  }
}

describe('the focus is seen', () => {
  const cases = LOOKS.flatMap((look) => SIZES.map((size) => ({ ...look, size })));
  it.each(cases)('marks the focused statement row all round and moves the mark with the arrows ($name, $size.name)', async ({ name, look, size }) => {
    const fake = household();
    const s = await tab.open('/', { answer: fake.answer, look: { ...look, asked: true, askedQuiet: true }, width: size.width, height: size.height });
    const { page } = s;
    const accent = ACCENT[look.theme as 'light' | 'dark'];
    const rows = page.locator('table.list tbody tr');
    await rows.first().waitFor();
    await tabToFirstRow(page);
    expect(await focusedRow(page)).toBe('First Mutual joint checking statement September 2024.pdf');

    // The first row focused, then the second: each picture shows the one row marked.
    const first = await visiblePart(rows.nth(0));
    const second = await visiblePart(rows.nth(1));
    await drawn(page);
    const firstFocused = await picture(page, first.rect);
    const secondWhileFirst = await picture(page, second.rect);
    saveShot(`row-${name}-${size.name}-first`, await page.screenshot());
    await page.keyboard.press('ArrowDown');
    expect(await focusedRow(page)).toBe('visa-2024-09.csv');
    // The rows stand where they stood (the box did not scroll), so the pictures compare.
    expect(await visiblePart(rows.nth(0))).toEqual(first);
    await drawn(page);
    const firstWhileSecond = await page.screenshot({ clip: firstFocused.rect });
    const secondFocused = await page.screenshot({ clip: secondWhileFirst.rect });
    saveShot(`row-${name}-${size.name}-second`, await page.screenshot());

    expectMarkedAllRound(await marked(page, firstFocused.png, firstWhileSecond, firstFocused.rect, first.row, accent), first.sides, 'first row');
    expectMarkedAllRound(await marked(page, secondFocused, secondWhileFirst.png, secondWhileFirst.rect, second.row, accent), second.sides, 'second row');
    // Unfocused, a row shows no accent along its sides.
    const unmarked = await marked(page, firstWhileSecond, firstFocused.png, firstFocused.rect, first.row, accent);
    for (const side of ['left', 'right'] as const) if (first.sides[side]) expect(unmarked[side].accent, `unfocused ${side}`).toBeLessThan(0.2);
  });

  it.each(SIZES)('marks a row that the box scrolls into view, at the far end of a long list ($name)', async (size) => {
    const fake = household();
    for (let i = 0; i < 30; i++) fake.state.statements.push(summary(`more-${i}`, { file_name: `checking-${2000 + i}.csv` }));
    const s = await tab.open('/', { answer: fake.answer, look: { theme: 'light', asked: true, askedQuiet: true }, width: size.width, height: size.height });
    const { page } = s;
    const rows = page.locator('table.list tbody tr');
    await rows.first().waitFor();
    await tabToFirstRow(page);
    await page.keyboard.press('End');
    expect(await focusedRow(page)).toBe('checking-2029.csv');
    const last = rows.last();
    const part = await visiblePart(last);
    await drawn(page);
    const focused = await picture(page, part.rect);
    saveShot(`row-long-${size.name}-last`, await page.screenshot());
    await page.keyboard.press('ArrowUp');
    expect(await focusedRow(page)).toBe('checking-2028.csv');
    expect(await visiblePart(last)).toEqual(part);
    await drawn(page);
    const other = await page.screenshot({ clip: focused.rect });
    expectMarkedAllRound(await marked(page, focused.png, other, focused.rect, part.row, ACCENT.light), part.sides, 'last row');
    // At the narrow size the row is wider than its box: scrolled to its end, its right side is
    // marked too.
    if (!part.sides.right) {
      await page.keyboard.press('ArrowDown');
      await page.locator('.list-card .scroll').evaluate((b) => (b.scrollLeft = b.scrollWidth));
      const end = await visiblePart(last);
      expect(end.sides.right).toBe(true);
      await drawn(page);
      const endFocused = await picture(page, end.rect);
      await page.keyboard.press('ArrowUp');
      await drawn(page);
      const endOther = await page.screenshot({ clip: endFocused.rect });
      saveShot(`row-long-${size.name}-scrolled-end`, endFocused.png);
      expectMarkedAllRound(await marked(page, endFocused.png, endOther, endFocused.rect, end.row, ACCENT.light), end.sides, 'last row, scrolled to its end');
    }
  });

  it('rings a row focused with a click only once the keyboard is used', async () => {
    const fake = household();
    // Wide enough for the detail the click opens to stand beside the list, which stays in reach.
    const s = await tab.open('/', { answer: fake.answer, look: { theme: 'light', asked: true, askedQuiet: true }, width: 1600, height: 900 });
    const { page } = s;
    const rows = page.locator('table.list tbody tr');
    await rows.first().waitFor();
    const ringed = (row: Locator) => row.evaluate((tr) => getComputedStyle((tr as HTMLTableRowElement).cells[0]).boxShadow.includes('inset'));
    await rows.nth(1).click();
    await page.getByRole('button', { name: 'Close' }).waitFor();
    await rows.nth(1).focus();
    expect(await ringed(rows.nth(1))).toBe(false);
    await page.keyboard.press('ArrowUp');
    expect(await focusedRow(page)).toBe('First Mutual joint checking statement September 2024.pdf');
    expect(await ringed(rows.nth(0))).toBe(true);
    expect(await ringed(rows.nth(1))).toBe(false);
  });

  /** Puts the focus on `field` from the keyboard: Shift+Tab from the control after it (a Tab
   *  from the one before would walk through the parts of a date field before it). */
  async function shiftTabTo(page: Page, field: Locator) {
    await field.evaluate((f) => {
      const all = [...document.querySelectorAll<HTMLElement>('input, button, select, textarea, [tabindex]')].filter((e) => e.tabIndex >= 0);
      all[all.indexOf(f as HTMLElement) + 1].focus();
    });
    await page.keyboard.press('Shift+Tab');
    expect(await field.evaluate((f) => f === document.activeElement)).toBe(true);
  }

  const ring = (e: Element) => {
    const c = getComputedStyle(e);
    return `${c.outlineStyle} ${c.outlineWidth} ${c.outlineColor} ${c.outlineOffset}`;
  };

  it.each([
    { kind: 'date', screen: 'Privacy', field: 'input[aria-label=To]' },
    { kind: 'month', screen: 'Separation report', field: 'input[aria-label=To]' },
  ])('rings a $kind field that has the focus as it rings a text field', async ({ kind, screen, field: selector }) => {
    const fake = household();
    const s = await tab.open('/', { answer: fake.answer, look: { theme: 'light', asked: true, askedQuiet: true } });
    const { page } = s;
    await page.getByRole('tab', { name: screen }).click();
    const field = page.locator(selector).last();
    await field.waitFor();
    await shiftTabTo(page, field);
    const fieldRing = await field.evaluate(ring);
    await drawn(page);
    const box = (await field.boundingBox())!;
    saveShot(`${kind}-field`, await page.screenshot({ clip: { x: box.x - 12, y: box.y - 12, width: box.width + 24, height: box.height + 24 } }));
    // A text field reached the same way.
    const text = page.locator('main input[type=text]').first();
    await shiftTabTo(page, text);
    expect(fieldRing).toBe(await text.evaluate(ring));
    expect(fieldRing).toBe('solid 3px rgb(46, 74, 110) 2px');
  });

  // The page brings the whole ring of a control the keyboard reaches into view; the pointer's
  // click on a text field lying just inside the window's edge scrolls nothing.
  it('scrolls nothing when the pointer focuses a text field at the window\'s bottom edge, and shows its ring when the keyboard does', async () => {
    const fake = household();
    const { page } = await tab.open('/', { answer: fake.answer, look: { theme: 'light', asked: true, askedQuiet: true } });
    await page.getByRole('tab', { name: 'Budget' }).click();
    const field = page.locator('main input[type=text]').first();
    await field.waitFor();
    /** Scrolls the window until the field's bottom lies 2 px above the window's; answers where it then is. */
    const atTheEdge = () =>
      field.evaluate((f) => {
        (document.activeElement as HTMLElement | null)?.blur();
        window.scrollBy(0, f.getBoundingClientRect().bottom - (window.innerHeight - 2));
        return window.scrollY;
      });
    const settled = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(window.scrollY)))));

    const before = await atTheEdge();
    const box = (await field.boundingBox())!;
    await page.mouse.click(box.x + 10, box.y + box.height / 2);
    expect(await field.evaluate((f) => f === document.activeElement)).toBe(true);
    expect(await settled()).toBe(before);

    const again = await atTheEdge();
    await shiftTabTo(page, field);
    expect(await settled()).toBeGreaterThan(again);
  });
});
