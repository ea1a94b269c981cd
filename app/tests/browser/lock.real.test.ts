// The lock screen on real records: create, lock by idleness (the shell's event reaches the page
// through realBackend.ts), and unlock again.
import { afterEach, describe, expect, it } from 'vitest';
import { launch, open, type Session } from './harness';
import { probeMissing, startBackend, type Backend } from './realBackend';
import type { Browser } from 'playwright-core';

let browser: Browser | undefined;
let backend: Backend | undefined;
let s: Session | undefined;
afterEach(async () => {
  try {
    if (s) expect(s.problems).toEqual([]);
  } finally {
    await s?.context.close();
    await browser?.close();
    await backend?.stop();
    s = backend = browser = undefined;
  }
});

describe.skipIf(probeMissing)('lock screen on real records', () => {
  it('creates records, locks after the idle limit, and unlocks', async () => {
    const passphrase = 'lantern orchard quietly';
    backend = await startBackend({ env: { VAULT_IDLE_SECS: '3' } });
    browser = await launch();
    s = await open(browser, '/', { answer: backend.answer, look: { asked: true, askedQuiet: true } });
    backend.attach(s);
    const { page } = s;
    await page.getByLabel('Choose a passphrase for Corvelle').fill(passphrase);
    await page.getByLabel('Type it again').fill(passphrase);
    await page.getByRole('button', { name: 'Get started' }).click();
    await page.waitForSelector('section.drop');

    // No activity: the shell locks the records and says so; the page goes back to the lock screen.
    await expect.poll(() => backend!.events.map((e) => e.event), { timeout: 15_000 }).toContain('vault-locked');
    await expect.poll(() => page.getByRole('button', { name: 'Unlock', exact: true }).count(), { timeout: 10_000 }).toBe(1);
    expect(await page.locator('.notice[role=status]').innerText()).toBe('Locked after 5 minutes without activity.');
    await page.getByLabel('Passphrase', { exact: true }).fill(passphrase);
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await page.waitForSelector('section.drop');
    expect(((await backend.call('status')) as { unlocked: boolean }).unlocked).toBe(true);
  });
});
