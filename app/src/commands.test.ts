// @vitest-environment jsdom
// Every call the client makes is a command of the shell, with exactly that command's payload keys.
// shell-commands.json is the shell's list of its commands; the shell's tests keep it equal to the
// tables the shell and the service serve from.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { budgetApi, feedbackApi, vaultApi } from './client';
import commands from './shell-commands.json';

type Post = (message: { cmd: string; payload: Record<string, unknown> }) => Promise<unknown>;
let post: ReturnType<typeof vi.fn<Post>>;

beforeEach(() => {
  post = vi.fn<Post>(async () => null);
  (window as unknown as { webkit: unknown }).webkit = { messageHandlers: { corvelle: { postMessage: post } } };
});

const byName = new Map(commands.map((c) => [c.name, c]));

const calls = Object.entries({ vaultApi, budgetApi, feedbackApi }).flatMap(([api, functions]) =>
  Object.entries(functions as Record<string, (...args: unknown[]) => Promise<unknown>>).map(
    ([name, call]) => [`${api}.${name}`, call] as const,
  ),
);

describe('the client against the shell', () => {
  it.each(calls)('%s sends a command of the shell with its keys', async (_, call) => {
    // The values do not matter here: only the command's name and the keys it sends.
    await call(...Array.from({ length: call.length }, () => null));
    expect(post).toHaveBeenCalledTimes(1);
    const { cmd, payload } = post.mock.calls[0][0];
    const command = byName.get(cmd);
    expect(command, `no command named ${cmd}`).toBeDefined();
    expect(Object.keys(payload).sort()).toEqual(command!.params.map((p) => p.key).sort());
  });

  it('reaches every command but the harness\'s own', async () => {
    const harnessOnly = new Set([
      'capture_paged', 'capture_look', 'selftest_restore', 'selftest', 'capture_household', 'capture_size',
      'capture_shot', 'selftest_crash', 'selftest_keep_code', 'selftest_leave_crash', 'report',
    ]);
    await Promise.all(calls.map(([, call]) => call(...Array.from({ length: call.length }, () => null))));
    const sent = new Set(post.mock.calls.map(([message]) => message.cmd));
    expect(commands.map((c) => c.name).filter((name) => !sent.has(name) && !harnessOnly.has(name))).toEqual([]);
  });
});
