// A stand-in for the desktop shell's answers, with just enough state for the lock screen and the
// main shell: records that exist or not, a passphrase, and the lock.
import type { Answer } from './harness';

export const PASSPHRASE = 'copper kettle harbor lamp';
export const DIR = '/home/sam/.local/share/org.corvelle.vault/Corvelle';

export const REACH = {
  version: '0.1.0',
  os: 'Linux',
  reaches: [],
  enforced:
    "Corvelle turns off its own internet access as it starts, before it opens your records: from then on Linux refuses every internet connection that the part of Corvelle that holds your key and reads your statements tries to open, and the same goes for the web component that draws its window. A setting built into Corvelle stops its window loading anything from the internet. That component's crash reports stay on this computer.",
  firewall: true,
  never: [
    'no account with us',
    'no telemetry or analytics',
    'no crash reports from Corvelle unless you choose to send one',
    'no AI connector of any kind',
  ],
  source: "Corvelle's code is not open source and hasn't been independently audited yet.",
};

export interface FakeState {
  exists: boolean;
  unlocked: boolean;
  missing: boolean;
  found_elsewhere: string[];
  dir: string;
  keychain: boolean;
  testBuild: boolean;
  months: { month: string; checked: boolean; gaps: string[]; missing: string[]; known_gap: boolean }[];
  /** Commands that fail, with their error text. */
  failing: Record<string, string>;
  statements: unknown[];
  doc: { profiles: unknown[]; accounts: { id: string; name: string }[]; statement_account: Record<string, string>; history: { what: string; undone: boolean }[] };
  /** Answers for commands the fake has no state for: a value, or a function of the payload. */
  answers: Record<string, unknown>;
}

export function fakeShell(initial: Partial<FakeState> = {}): { state: FakeState; answer: Answer } {
  const state: FakeState = {
    exists: false,
    unlocked: false,
    missing: false,
    found_elsewhere: [],
    dir: DIR,
    keychain: false,
    testBuild: false,
    months: [],
    statements: [],
    doc: { profiles: [], accounts: [], statement_account: {}, history: [] },
    failing: {},
    answers: {},
    ...initial,
  };
  // What the shell always answers; a test's own answers win.
  state.answers = { reach_info: REACH, ...state.answers };
  const answer: Answer = (command, p) => {
    if (command in state.failing) throw state.failing[command];
    switch (command) {
      case 'status':
        return {
          exists: state.exists,
          unlocked: state.unlocked,
          idle_lock_secs: 300,
          dir: state.dir,
          missing: state.missing,
          found_elsewhere: state.exists ? [] : state.found_elsewhere,
        };
      case 'create_vault':
        if (state.exists) throw 'Your records are already here: unlock instead.';
        if (String(p.passphrase).length < 10) {
          throw 'Choose a passphrase of at least 10 characters. A few unrelated words work well.';
        }
        state.exists = state.unlocked = true;
        return null;
      case 'unlock':
        if (p.passphrase !== PASSPHRASE) throw "That passphrase doesn't open these records.";
        state.unlocked = true;
        return null;
      case 'unlock_with_keychain':
        state.unlocked = true;
        return null;
      case 'lock':
        state.unlocked = false;
        return null;
      case 'keychain_status':
        return { enabled: state.keychain, kind: 'keychain', account: state.dir, window_keeps_key: false };
      case 'is_test_build':
        return state.testBuild;
      case 'statements':
        return state.statements;
      case 'months':
        return state.months;
      case 'profiles':
        return state.doc;
      default: {
        const a = state.answers[command];
        return typeof a === 'function' ? a(p) : (a ?? null);
      }
    }
  };
  return { state, answer };
}
