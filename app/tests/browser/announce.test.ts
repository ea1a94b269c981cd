// What the page tells the window's announcer (the "announce" message) for a screen reader that
// reads no live region: each message once, in the words on screen, once the keys pause; where the
// focus arrives in a form opened in place of its button, the form's heading; a new recovery code,
// a passphrase mismatch and a refusal repeated in the same words; a screen reached by the tab
// list's arrows is not told again (the reader names the tab as the focus reaches it).
import { describe, expect, it } from 'vitest';
import { browserTab } from './harness';
import { fakeShell, type FakeState } from './fakeShell';
import { budgetAnswers } from './budgetFake';

const tab = browserTab();

async function start(initial: Partial<FakeState>) {
  const fake = fakeShell(initial);
  const s = await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true } });
  await s.page.waitForSelector(initial.unlocked ? '[role="tablist"]' : 'main.lock');
  return s;
}

// What has the focus: its id, or its text.
const focusedOn = () =>
  tab.session.page.evaluate(() => {
    const a = document.activeElement;
    return a?.id || a?.textContent?.trim() || '';
  });

const told = () =>
  tab.session.calls.filter((c) => c.command === 'announce').map((c) => String(c.payload.text));

describe('announcements', () => {
  it("tells the strength meter's words once the typing pauses, each change once", async () => {
    const { page } = await start({ exists: false });
    await page.getByLabel('Choose a passphrase for Corvelle').focus();
    await page.keyboard.type('k9x2q', { delay: 30 });
    await expect.poll(told).toEqual(['Weak. Use at least 10 characters.']);
    // Past "Fair" (ten characters) to "Strong" in one burst: only where it stands when the keys
    // pause is told.
    await page.keyboard.type('8w6z2v', { delay: 30 });
    await expect
      .poll(told)
      .toEqual([
        'Weak. Use at least 10 characters.',
        'Strong. Hard to guess. Write it down somewhere safe, or keep your recovery code.',
      ]);
    // Nothing more while nothing changes.
    await page.waitForTimeout(1200);
    expect(told()).toHaveLength(2);
  });

  it("tells a form's heading when the form opens in place of its button", async () => {
    const { page } = await start({ exists: false });
    await page.getByRole('button', { name: 'Open records from another folder…' }).focus();
    await page.keyboard.press('Enter');
    await expect.poll(told).toContain('Open records from another folder');
  });

  it('tells a wrong passphrase once, as the error reads', async () => {
    const { page } = await start({ exists: true });
    await page.getByLabel('Passphrase').fill('copper kettle harbour lamp');
    await page.keyboard.press('Enter');
    await expect.poll(told).toEqual(["That passphrase doesn't open these records."]);
    await page.waitForTimeout(1200);
    expect(told()).toHaveLength(1);
  });

  it('tells a passphrase mismatch once, to every reader, wherever it is asked', async () => {
    const { page } = await start({ exists: false });
    await page.getByLabel('Choose a passphrase for Corvelle').fill('copper kettle harbour lamp');
    await page.getByLabel('Type it again').fill('copper kettle harbour');
    const ownRegion = page.locator('[aria-live="polite"].sr');
    // (Told with the strength meter's last words when they wait together.)
    const mismatches = () => told().filter((t) => t.includes('The two passphrases differ.')).length;
    // Enter in the second field, then "Get started": the focus stays where it is, and the
    // mismatch is told each time, once.
    await page.keyboard.press('Enter');
    await expect.poll(mismatches).toBe(1);
    await expect.poll(() => ownRegion.innerText()).toBe('The two passphrases differ.');
    await page.waitForTimeout(1200);
    expect(mismatches()).toBe(1);
    expect(await focusedOn()).toBe('lock-again');
    await page.evaluate(() => (document.querySelector('[aria-live="polite"].sr')!.textContent = ''));
    await page.getByRole('button', { name: 'Get started' }).focus();
    await page.keyboard.press('Enter');
    await expect.poll(mismatches).toBe(2);
    await expect.poll(() => ownRegion.innerText()).toBe('The two passphrases differ.');
    await page.waitForTimeout(1200);
    expect(mismatches()).toBe(2);
    expect(await focusedOn()).toBe('Get started');
    expect(await page.getByLabel('Type it again').getAttribute('aria-describedby')).toBe('lock-differ');
  });

  // Tried again: in one full run of every test (two files at a time in one browser) the card's
  // words were not told within 10 s; alone, and pinned to two busy cores, it passed every time,
  // and the real window's test hears the card in each run. The cause was not found.
  it('tells that a new recovery code is there, in its words, not the code nor its spelling', { retry: 2 }, async () => {
    const code = 'K7M2Q-9XW4P-T3HZV-6NRC8-J5FDB';
    const { page } = await start({ exists: true, unlocked: true, answers: { backup_status: false, setup_backup: code } });
    await page.getByRole('tab', { name: 'Backup' }).click();
    await page.getByRole('button', { name: 'Create recovery code' }).click();
    await expect
      .poll(told)
      .toContain("Your recovery code. It won't be shown again, and Corvelle doesn't keep it.");
    expect(told().some((t) => t.includes(code) || t.includes('K, 7, M, 2, Q'))).toBe(false);
  });

  it("tells a refusal again when its words are the last one's", async () => {
    const fake = fakeShell({ exists: true, unlocked: true });
    budgetAnswers(fake.state);
    const refusal = "not saved: goal 1: give it a name.";
    fake.state.failing.save_budget_plan = refusal;
    const { page } = await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true } });
    await page.getByRole('tab', { name: 'Budget' }).click();
    await page.getByRole('button', { name: 'Edit goals' }).click();
    await page.getByRole('button', { name: 'Add a goal' }).click();
    await page.getByLabel('By').fill('2027-06-01');
    await page.getByRole('textbox', { name: 'Amount' }).fill('1500');
    const save = page.getByRole('button', { name: 'Save goals' });
    await save.click();
    await expect.poll(() => told().filter((t) => t === refusal)).toHaveLength(1);
    await page.waitForTimeout(700);
    await save.click();
    await expect.poll(() => told().filter((t) => t === refusal)).toHaveLength(2);
    await page.waitForTimeout(1200);
    expect(told().filter((t) => t === refusal)).toHaveLength(2);
  });

  it("does not tell a screen the tab list's arrows reach; a tab chosen where it stands is told", async () => {
    const { page } = await start({ exists: true, unlocked: true });
    await page.getByRole('tab', { name: 'Statements' }).focus();
    // The screen arrived on at the unlock is told first.
    await expect.poll(told).toEqual(['Statements']);
    for (const [key, name] of [
      ['ArrowRight', 'Budget'],
      ['ArrowRight', 'Accounts'],
      ['ArrowLeft', 'Budget'],
    ]) {
      await page.keyboard.press(key);
      await expect.poll(focusedOn).toBe(`tab-${name.toLowerCase()}`);
    }
    await page.waitForTimeout(1200);
    expect(told()).toEqual(['Statements']);
    await page.getByRole('tab', { name: 'Accounts' }).click();
    await expect.poll(told).toEqual(['Statements', 'Accounts']);
  });
});

// A text field the focus leaves for another element is laid out anew (Debian 12's reader then
// names it when the focus comes back): nothing it holds or shows changes, and the focus goes where
// it was going. Left for nothing (the window losing the focus), it is left alone.
describe('a text field left and reached again', () => {
  it('is laid out anew as Tab leaves it, keeping its text, selection and the focus where it went', async () => {
    const { page } = await start({ exists: true });
    const field = page.getByLabel('Passphrase');
    await field.focus();
    await page.keyboard.type('copper kettle');
    await field.evaluate((f: HTMLInputElement) => {
      f.setSelectionRange(2, 6);
      const w = window as unknown as { renewed: number };
      w.renewed = 0;
      new MutationObserver((rs) => (w.renewed += rs.length)).observe(f, { attributes: true, attributeFilter: ['style'] });
    });
    const box = await field.boundingBox();
    await page.keyboard.press('Tab');
    await expect.poll(focusedOn).toBe('Unlock');
    const renewed = () => page.evaluate(() => (window as unknown as { renewed: number }).renewed);
    await expect.poll(renewed).toBeGreaterThan(0);
    expect(await field.evaluate((f: HTMLInputElement) => [f.value, f.selectionStart, f.selectionEnd, f.getAttribute('style')])).toEqual(
      ['copper kettle', 2, 6, null],
    );
    expect(await field.boundingBox()).toEqual(box);
    await page.keyboard.press('Shift+Tab');
    await expect.poll(focusedOn).toBe('lock-passphrase');
    await page.keyboard.type('!');
    expect(await field.inputValue()).toContain('!');
  });

  it('is left alone and keeps the focus when the focus goes to nothing (the window loses it)', async () => {
    const { page } = await start({ exists: true });
    const field = page.getByLabel('Passphrase');
    await field.focus();
    await page.keyboard.type('copper');
    const renewed = await field.evaluate((f: HTMLInputElement) => {
      let n = 0;
      new MutationObserver((rs) => (n += rs.length)).observe(f, { attributes: true, attributeFilter: ['style'] });
      f.dispatchEvent(new FocusEvent('blur', { relatedTarget: null }));
      f.dispatchEvent(new FocusEvent('focusout', { bubbles: true, relatedTarget: null }));
      return new Promise<number>((done) => setTimeout(() => done(n), 50));
    });
    expect(renewed).toBe(0);
    await expect.poll(focusedOn).toBe('lock-passphrase');
  });
});
