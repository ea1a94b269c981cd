// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { EVENT_NAME } from './bridge';
import { budgetApi, callCommand, feedbackApi, listenTo, vaultApi } from './client';

type Post = (message: { cmd: string; payload: object }) => Promise<unknown>;
let post: ReturnType<typeof vi.fn<Post>>;

beforeEach(() => {
  post = vi.fn<Post>(async () => null);
  (window as unknown as { webkit: unknown }).webkit = { messageHandlers: { corvelle: { postMessage: post } } };
});

const sent = () => post.mock.calls.map(([m]) => m);
const deliver = (name: string, payload?: unknown) =>
  window.dispatchEvent(new CustomEvent(EVENT_NAME, { detail: { name, payload } }));

describe('commands', () => {
  it.each([
    ['status()', () => vaultApi.status(), { cmd: 'status', payload: {} }],
    ['createVault alone sends startNew false', () => vaultApi.createVault('pass phrase'),
      { cmd: 'create_vault', payload: { passphrase: 'pass phrase', startNew: false } }],
    ['createVault with startNew', () => vaultApi.createVault(' x ', true),
      { cmd: 'create_vault', payload: { passphrase: ' x ', startNew: true } }],
    ['importFile', () => vaultApi.importFile('a.csv', 'QQ=='),
      { cmd: 'import_file', payload: { name: 'a.csv', dataB64: 'QQ==' } }],
    ['bulkTag', () => vaultApi.bulkTag(['s:0'], null, { ownership: 'mine' }),
      { cmd: 'bulk_tag', payload: { rowIds: ['s:0'], text: null, set: { ownership: 'mine' } } }],
    ['rows', () => vaultApi.rows('s1'), { cmd: 'statement_rows', payload: { id: 's1' } }],
    ['week', () => budgetApi.week(null), { cmd: 'budget_week', payload: { asOf: null } }],
    ['setSplit', () => budgetApi.setSplit('s:1', []), { cmd: 'set_split', payload: { rowId: 's:1', parts: [] } }],
    ['payoff keeps money as text', () => budgetApi.payoff([], '900.00'),
      { cmd: 'budget_payoff', payload: { debts: [], monthly: '900.00' } }],
    ['layoutReport', () => feedbackApi.layoutReport('x.pdf', 'QQ==', 'why'),
      { cmd: 'layout_report', payload: { name: 'x.pdf', dataB64: 'QQ==', reason: 'why' } }],
    ['callCommand without payload', () => callCommand('selftest'), { cmd: 'selftest', payload: {} }],
  ])('%s', async (_, call, message) => {
    await call();
    expect(sent()).toEqual([message]);
  });

  it('answers the value unchanged and rejects with the plain error text', async () => {
    post.mockResolvedValueOnce({ exists: true, dir: '/x' });
    await expect(vaultApi.status()).resolves.toEqual({ exists: true, dir: '/x' });

    post.mockRejectedValueOnce(new Error("That passphrase doesn't open these records."));
    await expect(vaultApi.unlock('nope')).rejects.toBe("That passphrase doesn't open these records.");

    post.mockRejectedValueOnce('a plain text');
    await expect(vaultApi.lock()).rejects.toBe('a plain text');

    post.mockResolvedValueOnce(undefined);
    await expect(vaultApi.touch()).resolves.toBeNull();
  });

  it('rejects with a text when no window is there', async () => {
    delete (window as unknown as { webkit?: unknown }).webkit;
    await expect(vaultApi.status()).rejects.toBeTypeOf('string');
  });
});

describe('events', () => {
  it('delivers to listeners of that name until they stop', async () => {
    const locked = vi.fn();
    const stopped = vi.fn();
    const stopLocked = await listenTo('vault-locked', locked);
    await listenTo('vault-stopped', stopped);

    deliver('vault-locked', null);
    deliver('vault-stopped', 'the service stopped');
    deliver('vault-other');
    expect(locked.mock.calls).toEqual([[null]]);
    expect(stopped.mock.calls).toEqual([['the service stopped']]);

    stopLocked();
    deliver('vault-locked');
    expect(locked).toHaveBeenCalledTimes(1);
  });

  it('keeps delivering when one handler throws', async () => {
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {});
    const after = vi.fn();
    await listenTo('vault-locked', () => {
      throw new Error('boom');
    });
    await listenTo('vault-locked', after);
    deliver('vault-locked');
    expect(after).toHaveBeenCalledOnce();
    quiet.mockRestore();
  });
});
