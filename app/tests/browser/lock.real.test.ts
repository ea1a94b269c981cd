// The lock screen on real records: create, lock by idleness (the shell's event reaches the page
// through realBackend.ts), and unlock again.
import { describe, expect, it } from 'vitest';
import { probeMissing, realRecordsTab } from './realBackend';

const { tab, start } = realRecordsTab();

describe.skipIf(probeMissing)('lock screen on real records', () => {
  it('creates records, locks after the idle limit, and unlocks', async () => {
    const passphrase = 'lantern orchard quietly';
    const backend = await start({ env: { VAULT_IDLE_SECS: '3' } });
    const s = await tab.open('/', { answer: backend.answer, look: { asked: true, askedQuiet: true } });
    backend.attach(s);
    const { page } = s;
    await page.getByLabel('Choose a passphrase for Corvelle').fill(passphrase);
    await page.getByLabel('Type it again').fill(passphrase);
    await page.getByRole('button', { name: 'Get started' }).click();
    await page.waitForSelector('section.drop');

    // No activity: the shell locks the records and says so; the page goes back to the lock screen.
    await expect.poll(() => backend.events.map((e) => e.event), { timeout: 15_000 }).toContain('vault-locked');
    await expect.poll(() => page.getByRole('button', { name: 'Unlock', exact: true }).count(), { timeout: 10_000 }).toBe(1);
    expect(await page.locator('.notice[role=status]').innerText()).toBe('Locked after 5 minutes without activity.');
    await page.getByLabel('Passphrase', { exact: true }).fill(passphrase);
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await page.waitForSelector('section.drop');
    expect(((await backend.call('status')) as { unlocked: boolean }).unlocked).toBe(true);
  });
});
