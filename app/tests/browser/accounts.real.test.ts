// The Accounts and Backup screens on real records: the production page, its bridge forwarded to
// the shell (realBackend.ts), and files written where VAULT_EXPORT_DIR says.
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { shot } from './harness';
import { probeMissing, realRecordsTab, type Backend } from './realBackend';

const PASSPHRASE = 'quiet ledger morning tide';
const LOOK = { asked: true, askedQuiet: true };

const { tab, start } = realRecordsTab();
let exports: string;
let backend: Backend | undefined;

beforeAll(() => {
  exports = mkdtempSync(join(tmpdir(), 'corvelle-exports-'));
});
afterAll(() => {
  rmSync(exports, { recursive: true, force: true });
});

/** Fresh records, unlocked, with the page on the named tab. */
async function openTab(name: string, env: Record<string, string> = {}) {
  backend = await start({ env });
  await backend.call('create_vault', { passphrase: PASSPHRASE, startNew: false });
  const s = await tab.open('/', { answer: backend.answer, look: LOOK });
  backend.attach(s);
  await s.page.getByRole('tab', { name }).click();
  return s.page;
}

interface Doc {
  profiles: Record<string, unknown>[];
  accounts: Record<string, unknown>[];
}

describe.skipIf(probeMissing)('Accounts on real records', () => {
  it('adds a joint and a power-of-attorney profile with their accounts, and edits one back to the profile', async () => {
    const page = await openTab('Accounts');
    const profiles = page.locator('section.card').nth(0);
    const accounts = page.locator('section.card').nth(1);
    await profiles.getByLabel('Type').selectOption('joint');
    await profiles.getByLabel('Name').fill('Us');
    await profiles.getByLabel('People').fill('Sam Rivera, Alex Rivera');
    await profiles.getByRole('button', { name: 'Add profile' }).click();
    await expect.poll(() => profiles.locator('tbody tr').count()).toBe(1);
    await profiles.getByLabel('Type').selectOption('poa');
    await profiles.getByLabel('Name').fill('Mum');
    await profiles.getByLabel('Whose money').fill('Ruth Rivera');
    await profiles.getByLabel('Who manages it').fill('Sam Rivera');
    await profiles.getByRole('button', { name: 'Add profile' }).click();
    await expect.poll(() => profiles.locator('tbody tr').count()).toBe(2);
    expect(await profiles.locator('tbody tr').allInnerTexts()).toEqual([
      'Us\tJoint\tSam Rivera and Alex Rivera',
      'Mum\tParent or other (power of attorney)\tfor Ruth Rivera, managed by Sam Rivera',
    ]);

    const profileList = accounts.locator('label', { hasText: /^Profile/ }).locator('select');
    await accounts.getByLabel('Account name').fill('Joint checking');
    await accounts.getByLabel('Owner').selectOption('mine');
    await accounts.getByLabel('Institution (optional, for the report)').fill('First Mutual');
    await accounts.getByLabel('Last 4 digits (optional)').fill('0042');
    await accounts.getByRole('button', { name: 'Add account' }).click();
    await expect.poll(() => accounts.locator('tbody tr').count()).toBe(1);
    await accounts.getByLabel('Account name').fill("Mum's savings");
    await accounts.getByLabel('Type').selectOption('savings');
    await profileList.selectOption({ label: 'Mum' });
    await accounts.getByRole('button', { name: 'Add account' }).click();
    await expect.poll(() => accounts.locator('tbody tr').count()).toBe(2);
    expect(await accounts.locator('tbody tr').allInnerTexts()).toEqual([
      'Joint checking\tchecking\tmine\tEdit',
      "Mum's savings\nMum\n\tsavings\ttheirs (someone else's)\tEdit",
    ]);

    await accounts.locator('tbody tr').first().getByRole('button', { name: 'Edit' }).click();
    expect(await accounts.getByLabel('Owner').inputValue()).toBe('mine');
    await accounts.getByLabel('Owner').selectOption({ label: 'As the profile says' });
    await accounts.getByRole('button', { name: 'Save account' }).click();
    await expect.poll(() => accounts.locator('tbody tr').first().locator('td').nth(2).innerText()).toBe('joint (shared)');
    await shot(page, 'accounts-real');

    const doc = (await backend!.call('profiles')) as Doc;
    expect(doc.profiles.map((p) => [p.id, p.kind])).toEqual([['us', 'joint'], ['mum', 'poa']]);
    expect(doc.accounts[0]).toMatchObject({ id: 'joint-checking', profile: 'us', institution: 'First Mutual', last4: '0042' });
    expect(doc.accounts[0]).not.toHaveProperty('ownership');
    expect(doc.accounts[1]).toMatchObject({ id: 'mum-s-savings', profile: 'mum', account_type: 'savings' });
  });
});

describe.skipIf(probeMissing)('Backup on real records', () => {
  it('shows the recovery code once, saves the backup where VAULT_EXPORT_DIR says, and never shows the code again', async () => {
    const out = join(exports, 'backups');
    const page = await openTab('Backup', { VAULT_EXPORT_DIR: out });

    const save = page.getByRole('button', { name: 'Save backup…' });
    await page.getByRole('button', { name: 'Create recovery code' }).click();
    const code = await page.getByLabel('Recovery code').innerText();
    expect(code).toMatch(/^[0-9A-Z]{5}(-[0-9A-Z]{5}){4}$/);
    expect(await save.isDisabled()).toBe(true);
    await page.getByLabel("I've printed it or written it down").click();
    expect(await save.isEnabled()).toBe(true);
    await save.click();
    const message = page.locator('section.card').first().locator('p.ok[role=status]');
    await expect.poll(() => message.innerText(), { timeout: 20_000 }).toMatch(/^Backup saved to /);
    const path = (await message.innerText()).slice('Backup saved to '.length);
    expect(path).toMatch(new RegExp(`^${out}/Corvelle backup \\d{4}-\\d{2}-\\d{2}\\.corvelle$`));
    expect(existsSync(path)).toBe(true);
    expect(readFileSync(path).subarray(0, 14).toString()).toBe('VAULT-BACKUP-1');
    await shot(page, 'backup-real');

    await page.reload();
    await page.getByRole('tab', { name: 'Backup' }).click();
    await expect.poll(() => page.locator('h2 .x').first().innerText()).toBe('recovery code made');
    expect(await page.locator('.recovery').count()).toBe(0);
    expect(await page.getByText(code).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Create recovery code' }).count()).toBe(0);
  });

  it('shows "recovery code made" and no code when the tab is left with the code on screen', async () => {
    const page = await openTab('Backup');
    await page.getByRole('button', { name: 'Create recovery code' }).click();
    const code = await page.getByLabel('Recovery code').innerText();
    expect(code).toMatch(/^[0-9A-Z]{5}(-[0-9A-Z]{5}){4}$/);
    await page.getByRole('tab', { name: 'Accounts' }).click();
    await page.getByRole('tab', { name: 'Backup' }).click();
    await expect.poll(() => page.locator('h2 .x').first().innerText()).toBe('recovery code made');
    expect(await page.locator('.recovery').count()).toBe(0);
    expect(await page.getByText(code).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Create recovery code' }).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Save backup…' }).isEnabled()).toBe(true);
    await shot(page, 'backup-code-left');
  });

  it('says a cancelled save saved nothing', async () => {
    const page = await openTab('Backup');
    await backend!.call('setup_backup');
    await page.getByRole('tab', { name: 'Accounts' }).click();
    await page.getByRole('tab', { name: 'Backup' }).click();
    const save = page.getByRole('button', { name: 'Save backup…' });
    await expect.poll(() => save.isEnabled()).toBe(true);
    await save.click();
    await expect
      .poll(() => page.locator('section.card').first().locator('p.ok[role=status]').innerText(), { timeout: 20_000 })
      .toBe('Cancelled; nothing was saved.');
  });
});
