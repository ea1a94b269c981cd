// @vitest-environment jsdom
// The driver against a scripted shell, started as the page starts it: whether the page loads it
// at all, which run it starts, the order of its lines, and how a failure ends a run.
import { beforeEach, describe, expect, it, vi } from 'vitest';

type Answer = (payload: Record<string, unknown>) => unknown;
let answers: Record<string, Answer>;
let sent: { cmd: string; payload: Record<string, unknown> }[];

beforeEach(() => {
  vi.resetModules();
  sent = [];
  answers = {};
  (window as unknown as { webkit: unknown }).webkit = {
    messageHandlers: {
      corvelle: {
        postMessage: async (m: { cmd: string; payload: Record<string, unknown> }) => {
          sent.push(m);
          const a = answers[m.cmd];
          return a ? a(m.payload) : null;
        },
      },
    },
  };
  // No socket may leave the test: making one fails at once.
  vi.stubGlobal('WebSocket', function () {
    throw new DOMException('refused', 'SecurityError');
  });
  vi.stubGlobal('fetch', () => Promise.reject(new TypeError('Load failed')));
});

const lines = () => sent.filter((m) => m.cmd === 'report').map((m) => [m.payload.line, m.payload.done]);
let loads: number;
const run = async () => {
  loads = 0;
  const { startTestRun } = await import('../root/testRun');
  return startTestRun(() => {
    loads++;
    return import('./harness');
  });
};

describe('runHarness', () => {
  it('is not even loaded when the shell wants no run', async () => {
    await run();
    await run();
    expect(sent.map((m) => m.cmd)).toEqual(['selftest']);
    expect(loads).toBe(0);
  });

  it('asks for a household and a restore code first, then restores', async () => {
    answers.selftest = () => [];
    answers.selftest_restore = () => 'AAAAA-BBBBB-CCCCC-DDDDD-EEEEE';
    let restored = false;
    answers.restore_backup = () => {
      if (restored) throw new Error('Corvelle already has records on this device');
      restored = true;
      return true;
    };
    answers.statements = () => [{ rows: 9 }, { rows: 10 }, {}];
    answers.profiles = () => ({ profiles: [{}, {}], accounts: [{}] });
    await run();
    expect(sent.slice(0, 3).map((m) => m.cmd)).toEqual(['selftest', 'capture_household', 'selftest_restore']);
    expect(sent.find((m) => m.cmd === 'restore_backup')?.payload).toEqual({
      code: 'AAAAA-BBBBB-CCCCC-DDDDD-EEEEE',
      passphrase: 'copper meadows lanterns',
    });
    expect(lines()).toEqual([
      ['RESTORED 3 statements, 19 rows, 2 profiles, 1 accounts', false],
      ['RESTORE again refused: records exist', false],
      ['SELFTEST DONE', true],
    ]);
  });

  it('reports each import, goes on after a refused file, and ends on the first other failure', async () => {
    const enc = (s: string) => btoa(s);
    answers.selftest = () => [
      { name: 'a.csv', b64: enc('x') },
      { name: 'b.ofx', b64: enc('y') },
    ];
    answers.import_file = (p) => {
      if (p.name === 'a.csv') throw new Error("a.csv: couldn't read this file");
      return [{ rows: 3, check: 'gap', difference: '-1.00' }, { rows: 2, check: 'reconciles', difference: null }];
    };
    answers.statements = () => {
      throw new Error('Corvelle is locked');
    };
    await run();
    const got = lines();
    expect(got.slice(0, 4).map(([l]) => String(l).split(' (')[0])).toEqual([
      'BLOCKED fetch https://reach-check.corvelle.example.org/',
      'BLOCKED fetch https://bank-link.aggregator.example.net/connect',
      'BLOCKED fetch https://api.assistant.example.com/v1/chat',
      'BLOCKED websocket',
    ]);
    expect(got.slice(4)).toEqual([
      ['CSP violations reported by the webview: 0', false],
      ["REFUSED a.csv: a.csv: couldn't read this file", false],
      ['IMPORT b.ofx: 3 rows gap -1.00, 2 rows reconciles', false],
      ['SELFTEST FAILED Corvelle is locked', true],
    ]);
    expect(sent.find((m) => m.cmd === 'create_vault')?.payload).toEqual({ passphrase: 'harbor lamp-sorting', startNew: false });
  });
});
