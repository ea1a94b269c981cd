// The keyboard alone: the tab list and the statement list are one Tab stop each and move with the
// arrow keys, Home and End; Escape closes what opened (the statement detail, the editors, the
// lock screen's forms) and gives the focus back to where it was; an action that takes away what
// had the focus leaves it somewhere useful, never on the page itself; the Tab walk goes round the
// page, and round the detail while it is a modal dialog, as in a desktop program; and every key
// is read as the desktop's web view reports it.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { axeFindings } from './checks';
import { browserTab } from './harness';
import { household } from './household';
import { PASSPHRASE } from './fakeShell';

const tab = browserTab();

const RECOVERY_CODE = 'K7Q2M-9XWPA-4HD3R-TE8VN-2CJ6L';

async function openHousehold(over: { exists?: boolean; width?: number } = {}) {
  const fake = household(over.exists !== undefined);
  if (over.exists === false) fake.state.exists = false;
  fake.state.answers.setup_backup = RECOVERY_CODE;
  const s = await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true }, width: over.width });
  return s.page;
}

/** What has the focus: its role or tag and its text. */
const focused = () =>
  tab.session.page.evaluate(() => {
    const e = document.activeElement as HTMLElement;
    return `${e.getAttribute('role') ?? e.tagName.toLowerCase()}: ${e.innerText.split(/[\n\t]/)[0].trim()}`;
  });

/**
 * Presses a key as the desktop's web view reports what a desktop keyboard sends: Shift+Tab (the
 * keysym ISO_Left_Tab) comes as key "Unidentified" with the Tab key's code. Sent through the
 * browser's input, as a key of the keyboard, with `code` and Shift as given.
 */
async function pressAsDesktop(page: Page, code: string, shift = false) {
  const cdp = await page.context().newCDPSession(page);
  const codes: Record<string, number> = { Tab: 9, Enter: 13, Escape: 27, End: 35, Home: 36, ArrowUp: 38, ArrowDown: 40 };
  const key = { key: 'Unidentified', code, windowsVirtualKeyCode: codes[code], modifiers: shift ? 8 : 0 };
  await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...key });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
  await cdp.detach();
}

/**
 * Where the focus is: 'page' for the page itself, else the element's role or tag and its words (a
 * row's first cell's: its name is all of its cells' words).
 */
const focusedOn = (page: Page) =>
  page.evaluate(() => {
    const e = document.activeElement as HTMLElement | null;
    if (!e || e === document.body) return 'page';
    const label = e instanceof HTMLInputElement ? e.labels?.[0]?.innerText : undefined;
    const own = e instanceof HTMLTableRowElement ? e.cells[0]?.innerText : e.getAttribute('aria-label');
    const words = (own ?? label ?? e.innerText ?? '').split(/[\n\t]/)[0].trim();
    return `${e.getAttribute('role') ?? e.tagName.toLowerCase()}: ${words}`;
  });

describe('keyboard', () => {
  it('moves through the tabs with the arrows, Home and End, opening each one', async () => {
    const page = await openHousehold();
    await page.locator('section.drop').waitFor();
    expect(await page.getByRole('tab').evaluateAll((ts) => ts.map((t) => (t as HTMLElement).tabIndex))).toEqual([0, -1, -1, -1, -1, -1]);
    await page.getByRole('tab', { name: 'Statements' }).focus();
    const steps: [string, string][] = [
      ['ArrowDown', 'Budget'],
      ['ArrowRight', 'Accounts'],
      ['End', 'Privacy'],
      ['ArrowDown', 'Statements'],
      ['ArrowUp', 'Privacy'],
      ['Home', 'Statements'],
      ['ArrowLeft', 'Privacy'],
    ];
    for (const [key, name] of steps) {
      await page.keyboard.press(key);
      expect(await focused(), key).toBe(`tab: ${name}`);
      expect(await page.locator('.tb h1').innerText()).toBe(name);
      expect(await page.getByRole('tab', { selected: true }).innerText()).toBe(name);
    }
    // one Tab stop: the next Tab leaves the list
    await page.keyboard.press('Tab');
    expect(await focused()).not.toMatch(/^tab:/);
  });

  it('makes the statement rows one Tab stop after their box, opens a row with Enter and closes the detail with Escape', async () => {
    const page = await openHousehold();
    const rows = page.locator('table.list tbody tr');
    await rows.first().waitFor();
    expect(await rows.evaluateAll((rs) => rs.map((r) => (r as HTMLElement).tabIndex))).toEqual([0, -1, -1]);
    // from just before the table, one Tab lands on its box (the keyboard scrolls it sideways from
    // there, as every box that scrolls), the next on the first row
    await page.locator('.list-card h2').evaluate((h) => {
      h.tabIndex = -1;
      h.focus();
    });
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Statement list');
    await page.keyboard.press('Tab');
    expect(await focused()).toBe('tr: First Mutual joint checking statement September 2024.pdf');
    await page.keyboard.press('End');
    expect(await focused()).toBe('tr: mum-savings-2024-09.ofx');
    await page.keyboard.press('ArrowDown');
    expect(await focused()).toBe('tr: mum-savings-2024-09.ofx');
    await page.keyboard.press('ArrowUp');
    expect(await focused()).toBe('tr: visa-2024-09.csv');
    expect(await page.locator('aside.detail').count()).toBe(0);

    await page.keyboard.press('Enter');
    await page.locator('aside.detail').waitFor();
    expect(await focused()).toBe('h2: visa-2024-09.csv');
    expect(await rows.nth(1).getAttribute('aria-selected')).toBe('true');
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('aside.detail').count()).toBe(0);
    expect(await focused()).toBe('tr: visa-2024-09.csv');
    expect(await rows.evaluateAll((rs) => rs.map((r) => (r as HTMLElement).tabIndex))).toEqual([-1, 0, -1]);
    // the Tab after the list leaves it
    await page.keyboard.press('Tab');
    expect(await focused()).not.toMatch(/^tr:/);

    // the Close button does the same for the pointer
    await rows.first().click();
    await page.getByRole('button', { name: 'Close' }).click();
    await expect.poll(() => page.locator('aside.detail').count()).toBe(0);
  });

  // Over the page (below the width where it stands beside the list, or in the large look) the
  // detail is a modal dialog; beside the list it is part of the page.
  it.each([
    { width: 1280, height: 820, large: false, modal: true },
    { width: 380, height: 480, large: false, modal: true },
    { width: 1600, height: 900, large: true, modal: true },
    { width: 1600, height: 900, large: false, modal: false },
  ])('makes the detail a modal dialog only while it lies over the page ($width×$height, large $large)', async ({ width, height, large, modal }) => {
    const fake = household();
    const page = (await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true, large }, width, height })).page;
    const rows = page.locator('table.list tbody tr');
    await rows.nth(1).focus();
    await page.keyboard.press('Enter');
    const detail = page.locator('aside.detail');
    await detail.locator('tbody tr').first().waitFor();
    expect(await focused()).toBe('h2: visa-2024-09.csv');
    const inert = () => page.evaluate(() => [...document.querySelectorAll('[inert]')].map((e) => e.tagName.toLowerCase() + '.' + e.className));
    if (!modal) {
      expect(await detail.getAttribute('role')).toBeNull();
      expect(await detail.getAttribute('aria-modal')).toBeNull();
      expect(await inert()).toEqual([]);
      // The Tab walk goes on from the detail into the page.
      for (let i = 0; i < 30 && (await page.evaluate(() => !!document.activeElement?.closest('aside.detail'))); i++) await page.keyboard.press('Tab');
      expect(await page.evaluate(() => !!document.activeElement?.closest('aside.detail'))).toBe(false);
      return;
    }
    const dialog = page.getByRole('dialog', { name: 'visa-2024-09.csv' });
    expect(await dialog.getAttribute('aria-modal')).toBe('true');
    // The side bar, the header and the rest of the screen under it are out of reach.
    expect(await page.evaluate(() => ['aside.side', 'header.tb', 'section.drop', '.list-card'].map((q) => !!document.querySelector(q)?.closest('[inert]')))).toEqual([true, true, true, true]);
    expect(await axeFindings(page)).toEqual([]);
    // More Tabs than the dialog has stops, forwards and back: every one is in it, each seen once
    // a cycle, in order one way and in reverse the other.
    const stops = await detail.evaluate((d) => [...d.querySelectorAll<HTMLElement>('button, select, input, [tabindex="0"]')].filter((e) => !(e as HTMLButtonElement).disabled).length);
    const walk = async (key: string) => {
      const seen: string[] = [];
      for (let i = 0; i < stops * 2 + 3; i++) {
        await page.keyboard.press(key);
        seen.push(
          await page.evaluate(() => {
            const e = document.activeElement as HTMLElement;
            const inside = !!e.closest('aside.detail');
            const all = [...document.querySelectorAll('aside.detail *')];
            return inside ? `${all.indexOf(e)}` : `outside: ${e.tagName}`;
          }),
        );
      }
      return seen;
    };
    const forwards = await walk('Tab');
    expect(forwards.filter((f) => f.startsWith('outside'))).toEqual([]);
    const cycle = forwards.slice(0, stops);
    expect(new Set(cycle).size).toBe(stops);
    expect(forwards.slice(stops, 2 * stops)).toEqual(cycle);
    // Back from where the walk ended: the same cycle in reverse order, wrapping at the first stop.
    const back = await walk('Shift+Tab');
    const from = cycle.indexOf(forwards[forwards.length - 1]);
    expect(back).toEqual(back.map((_, k) => cycle[(((from - 1 - k) % stops) + stops) % stops]));
    // Escape: the detail closes, the focus is on its row again and the page is in reach again.
    await page.keyboard.press('Escape');
    await expect.poll(() => detail.count()).toBe(0);
    expect(await focused()).toBe('tr: visa-2024-09.csv');
    expect(await inert()).toEqual([]);
  });

  it('makes the detail modal or not as the window crosses the width where it stands beside the list', async () => {
    const fake = household();
    const page = (await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true }, width: 1600, height: 900 })).page;
    await page.locator('table.list tbody tr').first().click();
    const detail = page.locator('aside.detail');
    await detail.locator('tbody tr').first().waitFor();
    expect(await detail.getAttribute('aria-modal')).toBeNull();
    // The focus on the list when the window narrows: it goes into the dialog.
    await page.locator('table.list tbody tr').first().focus();
    await page.setViewportSize({ width: 1200, height: 800 });
    await expect.poll(() => detail.getAttribute('aria-modal')).toBe('true');
    expect(await page.evaluate(() => !!document.activeElement?.closest('aside.detail'))).toBe(true);
    expect(await page.evaluate(() => !!document.querySelector('aside.side')?.closest('[inert]'))).toBe(true);
    await page.setViewportSize({ width: 1600, height: 900 });
    await expect.poll(() => detail.getAttribute('aria-modal')).toBeNull();
    expect(await page.evaluate(() => document.querySelectorAll('[inert]').length)).toBe(0);
  });

  // Tab from the page's last stop goes to its first and Shift+Tab from the first to the last: the
  // walk never leaves the page, where nothing would have the focus. (screens.test.ts walks every
  // screen forwards; here both ways.)
  it.each([
    { screen: 'Statements', width: 1280, height: 820 },
    { screen: 'Privacy', width: 380, height: 480 },
  ])('goes round the $screen screen with Tab and Shift+Tab ($width×$height)', async ({ screen, width, height }) => {
    const fake = household();
    const page = (await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true }, width, height })).page;
    await page.locator('table.list tbody tr').first().waitFor();
    await page.getByRole('tab', { name: screen }).click();
    const walk = async (key: string, presses: number) => {
      const seen: string[] = [];
      for (let i = 0; i < presses; i++) {
        await page.keyboard.press(key);
        seen.push(
          await page.evaluate(() => {
            const e = document.activeElement;
            if (!e || e === document.body) return 'page';
            return `${[...document.querySelectorAll('*')].indexOf(e)} ${e.tagName}`;
          }),
        );
      }
      return seen;
    };
    const stops = await page.evaluate(() => {
      const all = document.querySelectorAll<HTMLElement>('button, input, select, textarea, summary, a[href], [tabindex]');
      return [...all].filter((e) => e.tabIndex >= 0 && !e.matches(':disabled') && e.getClientRects().length > 0).length;
    });
    // More than twice round (a date field holds a stop for each of its parts), forwards, then back
    // from where it ended: one cycle, the other way round.
    const presses = 3 * stops + 3;
    const forwards = await walk('Tab', presses);
    expect(forwards).not.toContain('page');
    const periods = [...Array(Math.floor(presses / 2)).keys()].map((p) => p + 1);
    const period = periods.find((p) => forwards.every((f, i) => i + p >= forwards.length || forwards[i + p] === f));
    expect(period, forwards.join(', ')).toBeGreaterThan(2);
    const cycle = forwards.slice(0, period);
    const back = await walk('Shift+Tab', presses);
    expect(back).not.toContain('page');
    const from = cycle.indexOf(forwards[forwards.length - 1]);
    expect(back).toEqual(back.map((_, k) => cycle[(((from - 1 - k) % period!) + period!) % period!]));
  });

  it('reads every key it handles as the desktop\'s web view reports it, Shift+Tab as key "Unidentified" with code "Tab"', async () => {
    const fake = household();
    const page = (await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true }, width: 1280, height: 820 })).page;
    const rows = page.locator('table.list tbody tr');
    await rows.first().waitFor();
    const tabList = page.getByRole('tab', { name: 'Statements' });

    // The page's first stop: Shift+Tab goes round to its last, and Tab from there back to the first.
    await tabList.focus();
    await pressAsDesktop(page, 'Tab', true);
    const last = await focusedOn(page);
    expect(last).not.toBe('page');
    expect(last).not.toBe('tab: Statements');
    await page.keyboard.press('Tab');
    expect(await focusedOn(page)).toBe('tab: Statements');

    // The tab list and the statement list move with the arrows, End and Enter.
    await pressAsDesktop(page, 'ArrowDown');
    expect(await focusedOn(page)).toBe('tab: Budget');
    await pressAsDesktop(page, 'Home');
    expect(await focusedOn(page)).toBe('tab: Statements');
    await rows.first().focus();
    await pressAsDesktop(page, 'End');
    expect(await focusedOn(page)).toBe('tr: mum-savings-2024-09.ofx');
    await pressAsDesktop(page, 'ArrowUp');
    await pressAsDesktop(page, 'Enter');
    const detail = page.getByRole('dialog', { name: 'visa-2024-09.csv' });
    await detail.locator('tbody tr').first().waitFor();
    expect(await focusedOn(page)).toBe('h2: visa-2024-09.csv');

    // In the dialog: Shift+Tab from its heading and from its first stop goes round to its last.
    await pressAsDesktop(page, 'Tab', true);
    expect(await focusedOn(page)).toBe('region: Rows of this statement');
    await page.getByRole('button', { name: 'Close' }).focus();
    await pressAsDesktop(page, 'Tab', true);
    expect(await focusedOn(page)).toBe('region: Rows of this statement');
    await pressAsDesktop(page, 'Escape');
    await expect.poll(() => detail.count()).toBe(0);
    expect(await focusedOn(page)).toBe('tr: visa-2024-09.csv');

    // An editor closes with Escape.
    await page.getByRole('tab', { name: 'Budget' }).click();
    await page.getByRole('button', { name: 'Edit limits', exact: true }).click();
    await page.locator('button:text-is("Save budget")').waitFor();
    await pressAsDesktop(page, 'Escape');
    await expect.poll(() => page.locator('button:text-is("Save budget")').count()).toBe(0);
    expect(await focusedOn(page)).toBe('button: Edit limits');
  });

  // The pointer beside the dialog, and the wheel: the focus stays in it, the page under it stays
  // where it was, and Escape closes it wherever the focus is.
  it('keeps the focus in the detail while it is a modal dialog, whatever the pointer does beside it', async () => {
    const fake = household();
    const page = (await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true }, width: 1280, height: 600 })).page;
    const rows = page.locator('table.list tbody tr');
    await rows.nth(1).click();
    const detail = page.getByRole('dialog', { name: 'visa-2024-09.csv' });
    await detail.locator('tbody tr').first().waitFor();
    const scrolled = () => page.evaluate(() => [window.scrollX, window.scrollY]);
    // The page scrolls under a closed detail (it is taller than the window), and stays scrolled so.
    expect(await page.evaluate(() => document.documentElement.scrollHeight > window.innerHeight + 200)).toBe(true);
    const opening = detail.getByLabel('Opening');
    const stored = await opening.inputValue();
    await opening.fill('12');
    const before = await scrolled();

    // A press and a click on the page beside it, where the list lies under it: nothing happens.
    const box = await detail.boundingBox();
    const beside = { x: box!.x / 2, y: 300 };
    await page.mouse.click(beside.x, beside.y);
    expect(await focusedOn(page)).toBe('input: Opening');
    expect(await opening.inputValue()).toBe('12');
    await page.mouse.move(beside.x, beside.y);
    await page.mouse.wheel(0, 600);
    await page.mouse.move(box!.x + 40, 300);
    await page.mouse.wheel(0, 2000);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    expect(await scrolled()).toEqual(before);
    expect(await focusedOn(page)).toBe('input: Opening');
    // Nothing typed waits to be sent, so Escape below closes the detail.
    await opening.fill(stored);

    // A click on its own text gives the focus to the dialog, not to the page.
    await detail.locator('p.muted').first().click();
    expect(await page.evaluate(() => document.activeElement?.matches('aside.detail'))).toBe(true);
    // Tab goes on to its first stop; the focus is then taken from there at once, before the Tab's
    // own later look for a focus it lost, which leaves it so: only a move of the Tab's own is mended.
    await page.evaluate(() => {
      const w = window as unknown as { __landed: string };
      document.addEventListener(
        'focusin',
        (e) => {
          const el = e.target as HTMLElement;
          w.__landed = `${el.localName}: ${el.textContent}`;
          queueMicrotask(() => el.blur());
        },
        { once: true },
      );
    });
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => (window as unknown as { __landed: string }).__landed)).toBe('button: Close');
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    expect(await focusedOn(page)).toBe('page');

    // Escape closes it even with the focus on the page itself, and gives it to the row.
    await page.keyboard.press('Escape');
    await expect.poll(() => detail.count()).toBe(0);
    await expect.poll(() => focusedOn(page)).toBe('tr: visa-2024-09.csv');
    expect(await scrolled()).toEqual(before);
    expect(await page.evaluate(() => document.querySelectorAll('[inert]').length)).toBe(0);
    // The page scrolls again.
    await page.mouse.wheel(0, 300);
    await expect.poll(scrolled).not.toEqual(before);
  });

  it('closes the split editor with Escape and gives the focus back to its Split button', async () => {
    const page = await openHousehold();
    await page.getByRole('tab', { name: 'Budget' }).click();
    const split = page.getByRole('button', { name: /^Split / }).first();
    await split.click();
    const editor = page.getByRole('group', { name: 'Split editor' });
    await editor.waitFor();
    expect(await focused()).toMatch(/^select: /);
    await page.keyboard.press('Escape');
    await expect.poll(() => editor.count()).toBe(0);
    expect(await focused()).toBe('button: Split');
  });

  // Each editor: the button that opens it, what shows it is open, and what takes the focus in it
  // (its first field, or the button that adds the first item to an empty list).
  it.each([
    { screen: 'Budget', opener: 'Edit limits', open: 'button:text-is("Save budget")', into: /^input: $/ },
    { screen: 'Budget', opener: 'Edit goals', open: 'button:text-is("Save goals")', into: /^button: Add a goal$/ },
    { screen: 'Budget', opener: 'Edit rules', open: 'button:text-is("Save rules")', into: /^button: Add a rule$/ },
    { screen: 'Accounts', opener: 'Edit', open: 'h3:text-is("Edit account")', into: /^input: $/ },
  ])('closes the editor that "$opener" opens with Escape and gives the focus back to it', async ({ screen, opener, open, into }) => {
    const page = await openHousehold();
    await page.getByRole('tab', { name: screen }).click();
    const button = page.getByRole('button', { name: opener, exact: true }).first();
    await button.focus();
    await page.keyboard.press('Enter');
    await page.locator(open).waitFor();
    expect(await focused()).toMatch(into);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator(open).count()).toBe(0);
    expect(await focused()).toBe(`button: ${opener}`);
  });

  // Escape never throws away what was typed: an editor with a change stays open, says so, and
  // Cancel drops the change; each editor's status line is where it says so.
  it.each([
    { screen: 'Budget', opener: 'Edit limits', open: 'button:text-is("Save budget")', add: null, field: 'Name' },
    { screen: 'Budget', opener: 'Edit goals', open: 'button:text-is("Save goals")', add: 'Add a goal', field: 'Name' },
    { screen: 'Budget', opener: 'Edit rules', open: 'button:text-is("Save rules")', add: 'Add a rule', field: 'Show as' },
    { screen: 'Budget', opener: 'Split', open: 'button:text-is("Save split")', add: null, field: 'Amount' },
    { screen: 'Accounts', opener: 'Edit', open: 'h3:text-is("Edit account")', add: null, field: 'Account name' },
  ])('keeps what was typed in the editor that "$opener" opens when Escape is pressed', async ({ screen, opener, open, add, field }) => {
    const page = await openHousehold();
    await page.getByRole('tab', { name: screen }).click();
    await page.getByRole('button', { name: opener === 'Split' ? /^Split / : opener, exact: opener !== 'Split' }).first().click();
    await page.locator(open).waitFor();
    if (add) await page.getByRole('button', { name: add }).click();
    const input = page.getByLabel(field, { exact: true }).last();
    await input.fill('12');
    await input.press('Escape');
    if (screen === 'Budget') {
      await expect.poll(() => page.locator('p.ok[role=status]').allInnerTexts()).toEqual(['Your changes are kept. Choose Cancel to drop them.']);
    } else {
      await expect.poll(() => page.locator('p.bad[role=alert]').allInnerTexts()).toEqual(['Your changes are kept. Choose Cancel to drop them.']);
    }
    expect([await page.locator(open).count(), await input.inputValue()]).toEqual([1, '12']);
    await page.getByRole('button', { name: 'Cancel', exact: true }).last().click();
    await expect.poll(() => page.locator(open).count()).toBe(0);
  });

  // The detail's forms have no Cancel: while a balance typed there is not sent, Escape (in the
  // detail, or in the list beside it) keeps the detail, and Close drops what was typed.
  it.each([1280, 380])("keeps a statement's detail open on Escape while a typed balance is not sent, at %i px", async (width) => {
    const page = await openHousehold({ width });
    await page.locator('table.list tbody tr', { hasText: 'visa-2024-09.csv' }).click();
    const detail = page.locator('aside.detail');
    await detail.locator('tbody tr').first().waitFor();
    await detail.getByLabel('Opening').fill('812.40');
    await page.keyboard.press('Escape');
    const kept = detail.getByText('What you typed is kept. Choose Close to drop it.');
    await kept.waitFor();
    expect(await kept.evaluate((p) => p.matches('p.bad[role=alert]'))).toBe(true);
    if (width === 1280) {
      await page.locator('table.list tbody tr', { hasText: 'visa-2024-09.csv' }).focus();
      await page.keyboard.press('Escape');
    }
    expect([await detail.count(), await detail.getByLabel('Opening').inputValue()]).toEqual([1, '812.40']);
    await detail.getByRole('button', { name: 'Close' }).click();
    await expect.poll(() => detail.count()).toBe(0);
  });

  it("closes no goal editor with Escape in the goal's date, and keeps what was typed", async () => {
    const page = await openHousehold();
    await page.getByRole('tab', { name: 'Budget' }).click();
    const goals = page.locator('section.panel', { has: page.getByRole('heading', { name: 'Goals' }) });
    await goals.getByRole('button', { name: 'Edit goals' }).click();
    await goals.getByRole('button', { name: 'Add a goal' }).click();
    await goals.getByLabel('Name').fill('Holiday');
    const by = goals.getByLabel('By');
    await by.focus();
    // The date as a person types it, then Escape from the field, as the desktop's web view and
    // a browser report it: the editor holds changes, so it stays and says so.
    await page.keyboard.type('06/01/2027');
    await pressAsDesktop(page, 'Escape');
    await page.keyboard.press('Escape');
    expect(await goals.getByRole('button', { name: 'Save goals' }).count()).toBe(1);
    expect([await goals.getByLabel('Name').inputValue(), await by.inputValue()]).toEqual(['Holiday', '06/01/2027']);
    expect(await goals.locator('[role=status]').innerText()).toBe('Your changes are kept. Choose Cancel to drop them.');
  });

  it('leaves the focus somewhere useful after every action that takes it away', async () => {
    const page = await openHousehold({ exists: false });
    const title = async (name: string) => expect.poll(focused).toBe(`h1: ${name}`);
    /** Tab (or Shift+Tab, going back) until the focus is on `what`, as a person moves on a page. */
    const tabTo = async (what: string, key: 'Tab' | 'Shift+Tab' = 'Tab') => {
      for (let i = 0; i < 80 && (await focused()) !== what; i++) await page.keyboard.press(key);
      expect(await focused()).toBe(what);
    };

    // first start: both passphrase fields, Enter, and the Statements screen's title has the focus
    await page.getByLabel('Type it again').waitFor();
    expect(await focused()).toBe('input: ');
    await page.keyboard.type(PASSPHRASE);
    await page.keyboard.press('Tab');
    await page.keyboard.type(PASSPHRASE);
    await page.keyboard.press('Enter');
    await title('Statements');

    // locked and unlocked again
    await tabTo('button: Lock', 'Shift+Tab');
    await page.keyboard.press('Enter');
    await expect.poll(focused).toBe('input: ');
    await page.keyboard.type(PASSPHRASE);
    await page.keyboard.press('Enter');
    await title('Statements');

    // the limits saved: the message says so and has the focus
    await tabTo('tab: Statements', 'Shift+Tab');
    await page.keyboard.press('ArrowDown');
    await tabTo('button: Edit limits');
    await page.keyboard.press('Enter');
    await tabTo('button: Save budget');
    await page.keyboard.press('Enter');
    await expect.poll(focused).toBe('status: Budget saved.');

    // a split changed and saved: the same
    await tabTo('button: Change split', 'Shift+Tab');
    await page.keyboard.press('Enter');
    await tabTo('button: Save split');
    await page.keyboard.press('Enter');
    await expect.poll(focused).toBe('status: Split saved.');

    // the recovery code, then the backup
    await tabTo('tab: Budget', 'Shift+Tab');
    await page.keyboard.press('End');
    await page.keyboard.press('ArrowUp');
    await tabTo('button: Create recovery code');
    await page.keyboard.press('Enter');
    await expect.poll(focused).toBe(`region: ${RECOVERY_CODE}`);
    await tabTo('input: ');
    await page.keyboard.press('Space');
    await expect.poll(focused).toBe('button: Save backup…');
    expect(await page.locator('.recovery').count()).toBe(0);
  });

  // More actions whose button goes: where the focus goes then. Each presses its buttons from the
  // keyboard on the household's screen, with the fake shell answering as the service would.
  it.each([
    {
      what: 'saving an account focuses its row',
      screen: 'Accounts',
      presses: ['Edit', 'Save account'],
      focus: 'tr: Joint checking',
    },
    {
      what: 'adding a profile focuses its row',
      screen: 'Accounts',
      type: ['Name', 'Grandpa'],
      presses: ['Add profile'],
      focus: 'tr: Grandpa',
    },
    { what: 'saving the goals focuses the message', screen: 'Budget', presses: ['Edit goals', 'Save goals'], focus: 'status: Goals saved.' },
    {
      what: 'saving the rules focuses the message',
      screen: 'Budget',
      presses: ['Edit rules', 'Save rules'],
      focus: 'status: Rules saved and applied to every statement.',
    },
    {
      what: 'marking months as not to be got focuses the button that undoes it',
      screen: 'Statements',
      presses: ["I can't get these"],
      focus: 'button: I found them after all',
    },
    { what: 'deleting the crash report focuses the screen title', screen: 'Statements', presses: ['Delete it'], focus: 'h1: Statements' },
  ])('$what', async ({ screen, type, presses, focus }) => {
    const fake = household();
    const { state } = fake;
    let crashes = [{ id: 'c1', text: 'Where: reader' }];
    Object.assign(state.answers, {
      upsert_account: (p: { account: { id: string } }) => {
        state.doc.accounts = state.doc.accounts.map((a) => (a.id === p.account.id ? (p.account as typeof a) : a));
        return state.doc;
      },
      upsert_profile: (p: { profile: never }) => {
        state.doc.profiles.push(p.profile);
        return state.doc;
      },
      save_merchant_rules: (p: { rules: unknown[] }) => ({ rules: p.rules, history: [] }),
      set_known_gap: (p: { month: string }) => {
        state.months = state.months.map((m) => (m.month === p.month ? { ...m, known_gap: true } : m));
      },
      crash_reports: () => crashes,
      delete_crash_report: () => {
        crashes = [];
      },
    });
    const page = (await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true } })).page;
    await page.getByRole('tab', { name: screen }).click();
    if (type) await page.getByLabel(type[0], { exact: true }).first().fill(type[1]);
    for (const name of presses) {
      await page.getByRole('button', { name, exact: true }).first().focus();
      await page.keyboard.press('Enter');
    }
    await expect.poll(focused).toBe(focus);
  });

  it.each(['Restore from a backup…', 'Open records from another folder…'])(
    'opens "%s" with the focus in it and closes it with Escape',
    async (button) => {
      const page = await openHousehold({ exists: false });
      await page.getByRole('button', { name: button }).click();
      const form = page.locator('form.restore');
      await form.waitFor();
      expect(await page.evaluate(() => document.activeElement?.closest('form.restore') !== null)).toBe(true);
      expect(await axeFindings(page)).toEqual([]);
      await page.keyboard.type('typed');
      await page.keyboard.press('Escape');
      await expect.poll(() => form.count()).toBe(0);
      expect(await focused()).toBe(`button: ${button}`);
      // what was typed is still there when the form opens again
      await page.keyboard.press('Enter');
      expect(await form.locator('input').first().inputValue()).toBe('typed');
    },
  );
});
