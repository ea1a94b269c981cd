// The page against the real shell: the page's bridge is forwarded to a `corvelle-probe commands`
// process (the same router, Backend, service and idle watch as the program), so the production
// bundle talks to real records. Each backend gets fresh VAULT_DIR, HOME and XDG folders, every
// command has a time-out, and `stop` ends the process (and its launcher) and removes the folders.
//
// Usage in a browser test:
//   const backend = await startBackend();                       // or startBackend({ env: { VAULT_IDLE_SECS: '3' } })
//   s = await open(browser, '/', { answer: backend.answer });   // the page now runs on real records
//   backend.attach(s);                                          // forwards "vault-locked"/"vault-stopped"
//   await backend.call('create_vault', { passphrase: '…' });   // set-up straight to the shell, skipping the page
//   ...
//   await backend.stop();                                       // in afterEach, always
// `realRecordsTab` does the starting and stopping for a test file with one backend a test.
//
// The probe is found through CORVELLE_PROBE, else in build/test, build/dev or build/release.
// `probeMissing` is set when there is none, for `describe.skipIf`; with CORVELLE_PROBE set, a
// missing program is an error rather than a skip.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { APP_DIR, browserTab, type Answer, type Session } from './harness';

const ROOT = join(APP_DIR, '..');

export function probePath(): string | null {
  const given = process.env.CORVELLE_PROBE;
  if (given) {
    if (!existsSync(given)) throw new Error(`CORVELLE_PROBE names no program: ${given}`);
    return given;
  }
  for (const build of ['test', 'dev', 'release']) {
    const p = join(ROOT, 'build', build, 'tools', 'corvelle-probe');
    if (existsSync(p)) return p;
  }
  return null;
}

export const probeMissing = probePath() === null;

export interface BackendOptions {
  /** More environment for the shell, such as VAULT_IDLE_SECS or VAULT_DEVICE_CHECK. */
  env?: Record<string, string>;
  /** Longest wait for one command's answer; a slow sanitizer build needs room. */
  timeoutMs?: number;
}

export interface Backend {
  /** The answer function for `open`: every page command goes to the shell, one at a time. */
  answer: Answer;
  /** Sends a command straight to the shell; rejects with an Error carrying its error text. */
  call(command: string, payload?: Record<string, unknown>): Promise<unknown>;
  /** Sends the shell's events to this page from now on. */
  attach(session: Session): void;
  /** Every event the shell sent, in order. */
  events: { event: string; payload: unknown }[];
  /** The fresh folder holding the records ("vault"), home and XDG folders. */
  dir: string;
  /** VAULT_DIR of this backend. */
  vaultDir: string;
  stop(): Promise<void>;
}

interface Pending {
  resolve(v: unknown): void;
  reject(e: unknown): void;
}

export async function startBackend(options: BackendOptions = {}): Promise<Backend> {
  const probe = probePath();
  if (!probe) throw new Error('no corvelle-probe built (set CORVELLE_PROBE or build build/dev)');
  const dir = mkdtempSync(join(tmpdir(), 'corvelle-page-'));
  for (const d of ['home', 'data', 'cache', 'config', 'runtime']) mkdirSync(join(dir, d), { mode: 0o700 });
  const vaultDir = join(dir, 'vault');
  const env: Record<string, string> = {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    LANG: 'C.UTF-8',
    TZ: 'America/New_York',
    HOME: join(dir, 'home'),
    XDG_DATA_HOME: join(dir, 'data'),
    XDG_CACHE_HOME: join(dir, 'cache'),
    XDG_CONFIG_HOME: join(dir, 'config'),
    XDG_RUNTIME_DIR: join(dir, 'runtime'),
    VAULT_DIR: vaultDir,
    ASAN_OPTIONS: `${process.env.ASAN_OPTIONS ?? ''}:detect_leaks=0`,
    ...(process.env.UBSAN_OPTIONS ? { UBSAN_OPTIONS: process.env.UBSAN_OPTIONS } : {}),
    ...options.env,
  };
  const timeoutMs = options.timeoutMs ?? 30_000;
  // A process group of its own, so the launcher it starts ends with it.
  const child: ChildProcessWithoutNullStreams = spawn(probe, ['commands'], { env, detached: true, stdio: 'pipe' });
  let stderr = '';
  child.stderr.on('data', (d: Buffer) => {
    stderr += d.toString();
  });
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  let gone: string | null = null;
  child.once('exit', (code, signal) => {
    gone = `corvelle-probe ended (${signal ?? code}): ${stderr.trim()}`;
    waiting?.reject(new Error(gone));
    waiting = null;
  });
  child.once('error', (e) => {
    gone = `corvelle-probe couldn't start: ${e.message}`;
  });

  let session: Session | null = null;
  const events: Backend['events'] = [];
  let waiting: Pending | null = null;
  const lines = createInterface({ input: child.stdout });
  lines.on('line', (text) => {
    const line = JSON.parse(text) as { event?: string; payload?: unknown; ok?: boolean; value?: unknown; error?: string };
    if (line.event !== undefined) {
      events.push({ event: line.event, payload: line.payload ?? null });
      void session?.emit(line.event, line.payload ?? null).catch(() => undefined);
      return;
    }
    const w = waiting;
    waiting = null;
    if (!w) return;
    if (line.ok) w.resolve(line.value ?? null);
    else w.reject(new Error(line.error ?? ''));
  });

  // The probe answers in the order commands finish and names none, so commands go one at a time.
  let queue: Promise<unknown> = Promise.resolve();
  const send = (command: string, payload: Record<string, unknown>): Promise<unknown> => {
    const run = async () => {
      if (gone) throw new Error(gone);
      return new Promise<unknown>((resolve, reject) => {
        const timer = setTimeout(() => {
          waiting = null;
          // A late answer would be taken for the next command's: nothing more goes to this shell.
          gone = `no answer to ${command} within ${timeoutMs} ms`;
          reject(new Error(gone));
        }, timeoutMs);
        waiting = {
          resolve: (v) => (clearTimeout(timer), resolve(v)),
          reject: (e) => (clearTimeout(timer), reject(e)),
        };
        child.stdin.write(`${JSON.stringify({ cmd: command, payload })}\n`);
      });
    };
    const result = queue.then(run, run);
    queue = result.catch(() => undefined);
    return result;
  };

  const backend: Backend = {
    answer: (command, payload) => send(command, payload),
    call: (command, payload = {}) => send(command, payload),
    attach(s) {
      session = s;
    },
    events,
    dir,
    vaultDir,
    async stop() {
      session = null;
      if (child.exitCode === null && child.signalCode === null) {
        child.stdin.end();
        const ended = await Promise.race([exited.then(() => true), sleep(10_000).then(() => false)]);
        if (!ended) {
          killGroup(child.pid, 'SIGKILL');
          await exited;
        }
      }
      // The launcher (and anything it started) shares the group; end what is left.
      killGroup(child.pid, 'SIGKILL');
      rmSync(dir, { recursive: true, force: true });
    },
  };
  return backend;
}

/**
 * `browserTab` for a file of tests on real records: no browser when there is no probe, and
 * `start` starts the test's backend, which stops after the test once its page has closed.
 */
export function realRecordsTab() {
  let backend: Backend | undefined;
  const tab = browserTab({
    skip: probeMissing,
    after: async () => {
      await backend?.stop();
      backend = undefined;
    },
  });
  return {
    tab,
    async start(options?: BackendOptions): Promise<Backend> {
      backend = await startBackend(options);
      return backend;
    },
  };
}

function sleep(ms: number): Promise<void> {
  return new Promise((r) => setTimeout(r, ms));
}

function killGroup(pid: number | undefined, signal: NodeJS.Signals): void {
  if (!pid) return;
  try {
    process.kill(-pid, signal);
  } catch {
    // nothing left in the group
  }
}
