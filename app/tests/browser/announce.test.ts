// What the page tells the window's announcer (the "announce" message) for a screen reader that
// reads no live region: each message once, in the words on screen, once the keys pause; where the
// focus arrives in a form opened in place of its button, the form's heading.
import { describe, expect, it } from 'vitest';
import { browserTab } from './harness';
import { fakeShell, type FakeState } from './fakeShell';

const tab = browserTab();

async function start(initial: Partial<FakeState>) {
  const fake = fakeShell(initial);
  const s = await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true } });
  await s.page.waitForSelector('main.lock');
  return s;
}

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
});
