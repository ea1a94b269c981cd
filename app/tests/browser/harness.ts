// Drives Debian's chromium for the page tests. The page is served from a built folder through
// request interception at a made-up origin, under the same content-security policy as the
// window, so no server or port is involved and nothing can reach the network. The window's
// script message handler is replaced by a fake whose answers the test gives in Node.
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, expect, inject } from 'vitest';

export const APP_DIR = fileURLToPath(new URL('../..', import.meta.url));
export const DIST = process.env.CORVELLE_PAGE_DIST ?? join(APP_DIR, 'dist');
/** The test build's driver, the page's second entry, which the program never embeds. */
export const HARNESS_DIST = join(APP_DIR, 'dist-harness');
export const GALLERY_DIST = join(APP_DIR, 'test-results', 'gallery-dist');
export const SHOTS = join(APP_DIR, 'test-results', 'screens');
export const ORIGIN = 'http://corvelle.test';

export const POLICY =
  "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'none'; frame-src 'none'; form-action 'none'";

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
};

declare module 'vitest' {
  export interface ProvidedContext {
    /** The browser the whole run shares (started by the global setup). */
    browserEndpoint: string;
  }
}

/**
 * The browser's home: chromium keeps its settings and crash reports under the home folder whatever
 * profile it is given, so it gets one of its own in the build folder, and nothing of a run lands in
 * the user's home.
 */
export const BROWSER_HOME = process.env.CORVELLE_BROWSER_HOME ?? join(APP_DIR, '..', 'build', 'browser-home');
mkdirSync(BROWSER_HOME, { recursive: true });

export const LAUNCH_OPTIONS = {
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  timeout: 30_000,
  env: {
    ...process.env,
    HOME: BROWSER_HOME,
    XDG_CONFIG_HOME: join(BROWSER_HOME, 'config'),
    XDG_CACHE_HOME: join(BROWSER_HOME, 'cache'),
    XDG_DATA_HOME: join(BROWSER_HOME, 'data'),
  },
  args: [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-quic',
    '--font-render-hinting=none',
  ],
};

/**
 * The run's shared browser when the global setup started one (each file then only connects, and
 * each session still gets a fresh context), else a browser of its own. Closing a connected
 * browser disconnects it and leaves the shared one running.
 */
export async function launch(): Promise<Browser> {
  const endpoint = inject('browserEndpoint');
  if (endpoint) return chromium.connect(endpoint, { timeout: 30_000 });
  return chromium.launch(LAUNCH_OPTIONS);
}

export type Answer = (command: string, payload: Record<string, unknown>) => unknown;

export interface Session {
  context: BrowserContext;
  page: Page;
  /** Every command the page sent, in order. */
  calls: { command: string; payload: Record<string, unknown> }[];
  /** Page errors, console errors and policy violations: each test expects none. */
  problems: string[];
  answer: Answer;
  /** Sends a shell event to the page, as the window does. */
  emit(name: string, payload?: unknown): Promise<void>;
  commands(): string[];
}

export interface SessionOptions {
  root?: string;
  look?: Record<string, unknown> | null;
  width?: number;
  height?: number;
  colorScheme?: 'light' | 'dark';
  /** Answers commands; a thrown value becomes the command's error text. */
  answer?: Answer;
}

/** A fresh browser context (fresh storage) with the fake bridge and the page's files. */
/** Opens the page at `path`, or only prepares the tab when `path` is null (the test goes there itself). */
export async function open(browser: Browser, path: string | null, options: SessionOptions = {}): Promise<Session> {
  const root = options.root ?? DIST;
  const context = await browser.newContext({
    viewport: { width: options.width ?? 1280, height: options.height ?? 820 },
    colorScheme: options.colorScheme ?? 'light',
    locale: 'en-US',
    timezoneId: 'America/New_York',
  });
  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) return route.abort('blockedbyclient');
    let file = normalize(decodeURIComponent(url.pathname)).replace(/^\/+/, '');
    if (file === '' || !existsSync(join(root, file))) file = 'index.html';
    const type = TYPES[extname(file)] ?? 'application/octet-stream';
    const headers: Record<string, string> = { 'content-type': type };
    if (file.endsWith('.html')) headers['content-security-policy'] = POLICY;
    return route.fulfill({ status: 200, headers, body: readFileSync(join(root, file)) });
  });

  const session: Session = {
    context,
    page: await context.newPage(),
    calls: [],
    problems: [],
    answer: options.answer ?? (() => null),
    async emit(name, payload = null) {
      await session.page.evaluate(
        ([n, p]) => window.dispatchEvent(new CustomEvent('corvelle-event', { detail: { name: n, payload: JSON.parse(p) } })),
        [name, JSON.stringify(payload)] as const,
      );
    },
    commands: () => session.calls.map((c) => c.command),
  };
  const { page } = session;
  page.on('pageerror', (e) => session.problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') session.problems.push(`console: ${m.text()}`);
  });
  // The window answers with the command's value, or rejects with an Error carrying its text.
  await page.exposeFunction('__fakeCorvelle', async (message: string) => {
    const { cmd, payload } = JSON.parse(message) as { cmd: string; payload: Record<string, unknown> };
    session.calls.push({ command: cmd, payload });
    try {
      return JSON.stringify({ ok: (await session.answer(cmd, payload)) ?? null });
    } catch (e) {
      return JSON.stringify({ error: e instanceof Error ? e.message : String(e) });
    }
  });
  const look = options.look;
  await page.addInitScript(
    ([lookText]) => {
      const w = window as unknown as Record<string, unknown>;
      w.webkit = {
        messageHandlers: {
          corvelle: {
            postMessage: async (m: unknown) => {
              const reply = JSON.parse(await (w.__fakeCorvelle as (m: string) => Promise<string>)(JSON.stringify(m)));
              if ('error' in reply) throw new Error(reply.error);
              return reply.ok;
            },
          },
        },
      };
      document.addEventListener('securitypolicyviolation', (e) =>
        console.error(`policy violation: ${e.violatedDirective} ${e.blockedURI}`),
      );
      if (lookText !== null && !sessionStorage.getItem('look-set')) {
        localStorage.setItem('vault-look', lookText);
        sessionStorage.setItem('look-set', '1');
      }
    },
    [look === undefined || look === null ? null : JSON.stringify(look)] as const,
  );
  if (path !== null) await page.goto(ORIGIN + path);
  return session;
}

/**
 * A test file's browser and its tab: one chromium for the whole file (none when `skip` is set), and
 * one page open at a time, which `open` opens as the function of that name does. After each test
 * the page must have shown no problem; it closes whatever happened, and then `after` runs (a real
 * backend stops there).
 */
export function browserTab(options: { skip?: boolean; after?: () => Promise<void> } = {}) {
  let browser: Browser | undefined;
  let current: Session | undefined;
  beforeAll(async () => {
    if (!options.skip) browser = await launch();
  });
  afterAll(async () => {
    await browser?.close();
  });
  afterEach(async () => {
    try {
      if (current) expect(current.problems).toEqual([]);
    } finally {
      await current?.context.close();
      current = undefined;
      await options.after?.();
    }
  });
  return {
    async open(path: string | null, sessionOptions: SessionOptions = {}): Promise<Session> {
      current = await open(browser!, path, sessionOptions);
      return current;
    },
    /** The test's page. */
    get session(): Session {
      if (!current) throw new Error('no page is open in this test');
      return current;
    },
    /** For tabs that outlive a test, which the file closes itself. */
    get browser(): Browser {
      return browser!;
    },
  };
}

// The tallest box, in CSS pixels, that Chromium draws in one piece (its largest texture).
const MOST_DRAWN_IN_ONE_PIECE = 16_384;

/** Saves a full-page screenshot under test-results/screens for a person to look at. */
export async function shot(page: Page, name: string): Promise<string> {
  mkdirSync(SHOTS, { recursive: true });
  const path = join(SHOTS, `${name}.png`);
  await page.evaluate(() => document.fonts.ready);
  // A scrolled page pictures its sticky bars halfway down the full-page shot.
  await page.evaluate(() => window.scrollTo(0, 0));
  // Chromium's full-page capture crashes its renderer on a page that holds a scroll box taller
  // than the largest picture it can draw in one piece (the licences' text, opened): such a page
  // is pictured whole by making the window as tall as the page for the one shot.
  const { tallestBox, pageHeight } = await page.evaluate(() => ({
    tallestBox: Math.max(0, ...Array.from(document.querySelectorAll('*'), (e) => e.scrollHeight)),
    pageHeight: document.documentElement.scrollHeight,
  }));
  const viewport = page.viewportSize();
  if (tallestBox <= MOST_DRAWN_IN_ONE_PIECE || !viewport) {
    await page.screenshot({ path, fullPage: true });
    return path;
  }
  await page.setViewportSize({ width: viewport.width, height: Math.max(viewport.height, pageHeight) });
  try {
    await page.screenshot({ path });
  } finally {
    await page.setViewportSize(viewport);
  }
  return path;
}
