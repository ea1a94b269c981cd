import { describe, expect, it } from 'vitest';
import { browserTab, shot } from './harness';
import { fakeShell } from './fakeShell';

const tab = browserTab();

interface P { id: string; kind: string; label: string; people: string[]; principal?: string; agent?: string }
interface A { id: string; name: string; account_type: string; profile: string; [k: string]: unknown }

// A profiles document that the fake keeps as the service would: insert or replace by id.
function household(profiles: P[] = [], accounts: A[] = []) {
  const doc = { profiles, accounts, statement_account: {}, history: [] };
  const upsert = <T extends { id: string }>(list: T[], item: T) => {
    const i = list.findIndex((x) => x.id === item.id);
    if (i < 0) list.push(item);
    else list[i] = item;
    return structuredClone(doc);
  };
  return {
    doc,
    answers: {
      upsert_profile: (p: { profile: P }) => upsert(doc.profiles, p.profile),
      upsert_account: (p: { account: A }) => upsert(doc.accounts, p.account),
    },
  };
}

async function openAccounts(h: ReturnType<typeof household>, look: Record<string, unknown> = { asked: true, askedQuiet: true }) {
  const fake = fakeShell({ exists: true, unlocked: true, doc: h.doc as never, answers: h.answers });
  const s = await tab.open('/', { answer: fake.answer, look });
  await s.page.getByRole('tab', { name: 'Accounts' }).click();
  await s.page.locator('h2', { hasText: 'Whose money it is' }).waitFor();
  return { ...fake, page: s.page };
}

const calls = (command: string) => tab.session.calls.filter((c) => c.command === command).map((c) => c.payload);

describe('accounts screen', () => {
  it('adds joint and power-of-attorney profiles and their accounts', async () => {
    const h = household();
    const { page } = await openAccounts(h);
    const profiles = page.locator('section.card').nth(0);
    const accounts = page.locator('section.card').nth(1);
    expect(await profiles.locator('h2 .x').innerText()).toBe('0 profiles');
    expect(await accounts.locator('p.muted').innerText()).toBe('Add a profile first.');
    const add = profiles.getByRole('button', { name: 'Add profile' });
    expect(await add.isDisabled()).toBe(true);

    await profiles.getByLabel('Type').selectOption({ label: 'Joint' });
    await profiles.getByLabel('People').fill(' Sam ,, Alex , ');
    await profiles.getByLabel('Name').fill('  Us two ');
    await add.click();
    await expect.poll(() => profiles.locator('tbody tr').count()).toBe(1);
    expect(calls('upsert_profile')[0]).toEqual({ profile: { id: 'us-two', kind: 'joint', label: 'Us two', people: ['Sam', 'Alex'] } });
    expect(await profiles.getByLabel('Name').inputValue()).toBe('');

    await profiles.getByLabel('Type').selectOption('poa');
    expect(await profiles.getByLabel('People').count()).toBe(0);
    await profiles.getByLabel('Name').fill('Mum');
    await profiles.getByLabel('Whose money').fill(' Ruth ');
    await profiles.getByLabel('Who manages it').fill('Sam');
    await add.click();
    await expect.poll(() => profiles.locator('tbody tr').count()).toBe(2);
    expect(calls('upsert_profile')[1]).toEqual({
      profile: { id: 'mum', kind: 'poa', label: 'Mum', people: [], principal: 'Ruth', agent: 'Sam' },
    });
    expect(await profiles.locator('tbody tr').allInnerTexts()).toEqual([
      'Us two\tJoint\tSam and Alex',
      'Mum\tParent or other (power of attorney)\tfor Ruth, managed by Sam',
    ]);
    expect(await profiles.getByLabel('Type').inputValue()).toBe('poa');

    // the first profile until another is chosen; the owner follows the profile
    await accounts.getByLabel('Account name').fill('Joint checking!');
    await accounts.getByLabel('Last 4 digits (optional)').fill('123456');
    expect(await accounts.getByLabel('Last 4 digits (optional)').inputValue()).toBe('1234');
    await accounts.getByRole('button', { name: 'Add account' }).click();
    await expect.poll(() => accounts.locator('tbody tr').count()).toBe(1);
    expect(calls('upsert_account')[0]).toEqual({
      account: { id: 'joint-checking', name: 'Joint checking!', account_type: 'checking', profile: 'us-two', institution: '', last4: '1234' },
    });
    await accounts.getByLabel('Account name').fill("Mum's savings");
    await accounts.getByLabel('Type').selectOption('savings');
    await accounts.locator('label', { hasText: /^Profile/ }).locator('select').selectOption({ label: 'Mum' });
    await accounts.getByLabel('Institution (optional, for the report)').fill(' First Mutual ');
    await accounts.getByRole('button', { name: 'Add account' }).click();
    await expect.poll(() => accounts.locator('tbody tr').count()).toBe(2);
    expect(calls('upsert_account')[1].account).toEqual({
      id: 'mum-s-savings', name: "Mum's savings", account_type: 'savings', profile: 'mum', institution: 'First Mutual', last4: '',
    });
    expect(await accounts.locator('h2 .x').innerText()).toBe('2 accounts');
    expect(await accounts.locator('tbody tr').allInnerTexts()).toEqual([
      'Joint checking!\tchecking\tjoint (shared)\tEdit',
      "Mum's savings\nMum\n\tsavings\ttheirs (someone else's)\tEdit",
    ]);
    await shot(page, 'accounts');
  });

  it('edits an account back to "As the profile says", keeping keys it does not show', async () => {
    const h = household(
      [{ id: 'me', kind: 'me', label: 'Me', people: [] }, { id: 'biz', kind: 'business', label: 'Corner shop', people: [] }],
      [{ id: 'card', name: 'Card', account_type: 'card', profile: 'me', ownership: 'joint', purpose: 'business', last4: '9876' },
       { id: 'lost', name: 'Lost', account_type: 'other', profile: 'nobody' }],
    );
    const { page } = await openAccounts(h);
    const accounts = page.locator('section.card').nth(1);
    expect(await accounts.locator('tbody td:nth-child(3)').allInnerTexts()).toEqual(['joint (shared)', 'mine']);
    await accounts.locator('tbody tr').first().getByRole('button', { name: 'Edit' }).click();
    expect(await accounts.locator('h3').innerText()).toBe('Edit account');
    expect(await accounts.locator('tbody tr').first().getAttribute('class')).toBe('sel');
    expect(await accounts.getByLabel('Owner').inputValue()).toBe('joint');
    expect(await accounts.getByLabel('Last 4 digits (optional)').inputValue()).toBe('9876');
    await accounts.getByLabel('Owner').selectOption({ label: 'As the profile says' });
    await accounts.locator('label', { hasText: /^Profile/ }).locator('select').selectOption('biz');
    await accounts.getByRole('button', { name: 'Save account' }).click();
    await expect.poll(() => accounts.locator('h3').innerText()).toBe('Add an account');
    expect(calls('upsert_account')[0].account).toEqual({
      id: 'card', name: 'Card', account_type: 'card', profile: 'biz', purpose: 'business', institution: '', last4: '9876',
    });
    expect(await accounts.locator('tbody tr').first().innerText()).toBe('Card\nCorner shop\n\tcard\tmine\tEdit');

    // Cancel keeps the type and profile for the next new account
    await accounts.locator('tbody tr').nth(1).getByRole('button', { name: 'Edit' }).click();
    await accounts.getByLabel('Type').selectOption('loan');
    await accounts.locator('label', { hasText: /^Profile/ }).locator('select').selectOption('biz');
    await accounts.getByRole('button', { name: 'Cancel' }).click();
    expect(await accounts.getByLabel('Account name').inputValue()).toBe('');
    expect(await accounts.getByLabel('Type').inputValue()).toBe('loan');
    expect(await accounts.locator('label', { hasText: /^Profile/ }).locator('select').inputValue()).toBe('biz');
    expect(await accounts.getByRole('button', { name: 'Cancel' }).count()).toBe(0);
  });

  it("shows the service's refusal unchanged and keeps what was typed", async () => {
    const h = household();
    const { page, state } = await openAccounts(h);
    state.failing.upsert_profile = 'not saved: a joint profile needs two different people';
    await page.getByLabel('Type').selectOption('joint');
    await page.getByLabel('Name').fill('***');
    await page.getByRole('button', { name: 'Add profile' }).click();
    await expect.poll(() => page.locator('p.bad[role=alert]').innerText()).toBe('not saved: a joint profile needs two different people');
    expect(calls('upsert_profile')[0].profile).toMatchObject({ id: 'x', label: '***' });
    expect(await page.getByLabel('Name').inputValue()).toBe('***');
  });
});
