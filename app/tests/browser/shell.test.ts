import { describe, expect, it } from 'vitest';
import { browserTab, shot } from './harness';
import { fakeShell, type FakeState } from './fakeShell';

const tab = browserTab();

const ASKED = { asked: true, askedQuiet: true };
const month = (m: string) => ({ month: m, checked: true, gaps: [], missing: [], known_gap: false });

async function openShell(initial: Partial<FakeState> = {}, look: Record<string, unknown> = ASKED, clock = false) {
  const fake = fakeShell({ exists: true, unlocked: true, ...initial });
  const s = await tab.open(null, { answer: fake.answer, look });
  if (clock) await s.page.clock.install({ time: new Date('2026-03-02T09:00:00') });
  await s.page.goto('http://corvelle.test/');
  await s.page.waitForSelector('.shell');
  return { ...fake, page: s.page };
}

// Waits until no command has been sent for a while.
async function quiet() {
  for (let seen = -1; seen !== tab.session.commands().length; ) {
    seen = tab.session.commands().length;
    await tab.session.page.waitForTimeout(400);
  }
}

const tabs = () => tab.session.page.getByRole('tab').allInnerTexts();
const heading = () => tab.session.page.locator('.tb h1').innerText();

describe('main shell', () => {
  it('opens on Statements with six tabs, and switches', async () => {
    const { page } = await openShell({ months: [month('2024-09'), month('2024-10'), month('2025-02')] });
    expect(await tabs()).toEqual(['Statements', 'Budget', 'Accounts', 'Separation report', 'Backup', 'Privacy']);
    expect(await page.getByRole('tab', { selected: true }).innerText()).toBe('Statements');
    expect(await heading()).toBe('Statements');
    expect(await page.locator('.tb .sub').innerText()).toBe('3 months · Sep 2024 – Feb 2025');
    expect(await page.locator('.tb .r button').allInnerTexts()).toEqual(['Add statements', 'Hide now']);
    expect(await page.getByRole('button', { name: 'Hide now' }).getAttribute('title')).toBe('Hides Corvelle and locks it');
    expect(await page.locator('.syn').count()).toBe(0);
    await shot(page, 'shell-statements');
    await page.getByRole('tab', { name: 'Backup' }).click();
    expect(await heading()).toBe('Backup');
    expect(await page.locator('.tb .r button').allInnerTexts()).toEqual(['Hide now']);
    expect(await page.locator('.si.on').innerText()).toBe('Backup');
  });

  it.each([
    [[], null],
    [[month('2024-09')], '1 months · Sep 2024 – Sep 2024'],
  ])('the Statements subtitle with months %j', async (months, subtitle) => {
    const { page } = await openShell({ months });
    // The months come in after the shell shows: a subtitle is waited for; none is looked for
    // again after a moment.
    if (subtitle !== null) await expect.poll(() => page.locator('.tb .sub').allInnerTexts()).toEqual([subtitle]);
    await page.waitForTimeout(200);
    expect(await page.locator('.tb .sub').allInnerTexts()).toEqual(subtitle === null ? [] : [subtitle]);
  });

  it('uses quiet names in the tab and the header, and follows the Privacy switch at once', async () => {
    const { page } = await openShell({}, { ...ASKED, quiet: true });
    expect(await tabs()).toContain('Reports');
    await page.getByRole('tab', { name: 'Reports' }).click();
    expect(await heading()).toBe('Reports');
    await page.getByRole('tab', { name: 'Privacy' }).click();
    await page.getByLabel(/^Quiet names/).uncheck();
    expect(await tabs()).toContain('Separation report');
    expect(await page.title()).toBe('Corvelle');
    await page.getByRole('button', { name: 'Dark' }).click();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
    await shot(page, 'shell-privacy-dark');
  });

  it('shows the test-build badge only when the shell says so', async () => {
    const { page } = await openShell({ testBuild: true });
    await expect.poll(() => page.locator('.syn').innerText()).toBe('Test build · synthetic data only');
  });

  it('tells the shell of activity at most once per 15 seconds', async () => {
    const { page } = await openShell({}, ASKED, true);
    const touches = () => tab.session.commands().filter((c) => c === 'touch').length;
    await page.mouse.move(10, 10);
    await page.mouse.move(200, 200);
    await page.keyboard.press('Shift');
    await expect.poll(touches).toBe(1);
    await page.clock.fastForward(14_000);
    await page.mouse.move(300, 300);
    await page.waitForTimeout(100);
    expect(touches()).toBe(1);
    await page.clock.fastForward(1_500);
    await page.mouse.move(320, 320);
    await expect.poll(touches).toBe(2);
    await page.mouse.click(400, 400);
    await page.waitForTimeout(100);
    expect(touches()).toBe(2);
  });

  it('hides the window, then locks, and shows the lock screen', async () => {
    const { page } = await openShell();
    // The first screen's own reads are over before the count starts.
    await quiet();
    const before = tab.session.commands().length;
    await page.getByRole('button', { name: 'Hide now' }).click();
    await page.waitForSelector('main.lock');
    // Once the lock screen's field has the focus, the window is told where the user is: that
    // message comes a moment after the rest, sooner or later as the machine is loaded, so the
    // list is taken once it is there, and then again a moment later.
    const sent = () => tab.session.commands().slice(before).filter((c) => c !== 'touch' && c !== 'keychain_status');
    const expected = ['hide_now', 'lock', 'status', 'announce'];
    await expect.poll(sent).toEqual(expected);
    await page.waitForTimeout(500);
    expect(sent()).toEqual(expected);
  });

  it('still locks when hiding fails, and stays open when locking fails', async () => {
    const { page, state } = await openShell();
    state.failing.hide_now = 'no window manager';
    state.failing.lock = 'Corvelle is locked';
    await page.getByRole('button', { name: 'Hide now' }).click();
    await expect.poll(() => tab.session.commands().includes('lock')).toBe(true);
    await page.waitForTimeout(200);
    expect(await page.locator('.shell').count()).toBe(1);
  });

  it('"Encrypted at rest" leads to the Privacy screen\'s check', async () => {
    const { page } = await openShell();
    await page.getByRole('button', { name: 'Encrypted at rest' }).click();
    expect(await heading()).toBe('Privacy');
    await expect.poll(() => page.locator('#check-yourself').count()).toBe(1);
  });

  it('in a narrow window lays the side bar across the top', async () => {
    const { page } = await openShell();
    await page.setViewportSize({ width: 700, height: 800 });
    const side = await page.locator('aside.side').boundingBox();
    expect(side!.width).toBeGreaterThan(650);
    await shot(page, 'shell-narrow');
  });
});
