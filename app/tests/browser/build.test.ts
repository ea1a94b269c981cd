// What the window embeds: exactly these files, named so a changed file gets a new name.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { CAPTURE_STEP_KEY, RESTORE_PASSPHRASE, SELFTEST_PASSPHRASE } from '../../src/harness/harness';
import { DIST, HARNESS_DIST } from './harness';

const HASH = '-[A-Za-z0-9_-]{8}';
const FONTS = [
  'ibm-plex-sans-latin-400-normal',
  'ibm-plex-sans-latin-500-normal',
  'ibm-plex-sans-latin-600-normal',
  'source-serif-4-latin-600-normal',
  'atkinson-hyperlegible-next-latin-400-normal',
  'atkinson-hyperlegible-next-latin-700-normal',
];

describe('the built page', () => {
  const files = readdirSync(DIST, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile())
    .map((e) => join(e.parentPath ?? e.path, e.name).slice(DIST.length + 1))
    .sort();

  it('is one HTML file, one script, one style sheet, the licences module and twelve fonts', () => {
    const patterns = [
      /^index\.html$/,
      new RegExp(`^assets/index${HASH}\\.js$`),
      new RegExp(`^assets/index${HASH}\\.css$`),
      new RegExp(`^assets/third-party-licenses${HASH}\\.js$`),
      ...FONTS.flatMap((f) => [new RegExp(`^assets/${f}${HASH}\\.woff2$`), new RegExp(`^assets/${f}${HASH}\\.woff$`)]),
    ];
    expect(files).toHaveLength(16);
    for (const p of patterns) expect(files.filter((f) => p.test(f)), String(p)).toHaveLength(1);
  });

  it('has an HTML page without inline script or style that loads by relative address', () => {
    const html = readFileSync(join(DIST, 'index.html'), 'utf8');
    const script = files.find((f) => /^assets\/index-.*\.js$/.test(f));
    const sheet = files.find((f) => /^assets\/index-.*\.css$/.test(f));
    expect(html).toMatch(/^<!doctype html>/i);
    expect(html).toContain('<html lang="en">');
    expect(html).toContain('<title>Corvelle</title>');
    expect(html).toContain(`<script type="module" crossorigin src="./${script}"></script>`);
    expect(html).toContain(`<link rel="stylesheet" crossorigin href="./${sheet}">`);
    expect(html).toContain('<div id="root"></div>');
    expect(html).not.toMatch(/<script(?![^>]*\bsrc=)[^>]*>|<style|\sstyle=|modulepreload/);
  });

  it("leaves out the test build's driver, which is an entry of its own", () => {
    const scripts = files.filter((f) => f.endsWith('.js'));
    const holding = (mark: string) => scripts.filter((f) => readFileSync(join(DIST, f), 'utf8').includes(mark));
    for (const mark of [SELFTEST_PASSPHRASE, RESTORE_PASSPHRASE, CAPTURE_STEP_KEY, 'capture_household', 'SELFTEST DONE']) {
      expect(holding(mark), mark).toEqual([]);
    }
    // One file, by the name the page loads it by.
    expect(readdirSync(HARNESS_DIST)).toEqual(['harness.js']);
    const driver = readFileSync(join(HARNESS_DIST, 'harness.js'), 'utf8');
    expect(driver).toContain(SELFTEST_PASSPHRASE);
    expect(driver).toMatch(/\bexport\s*\{[^}]*\bas runHarness\b/);
    // The driver gets the page's command door and look handed over: it carries no copy of them.
    expect(driver).not.toContain('messageHandlers');
    expect(driver).not.toContain('vault-look');
  });

  it('starts with the licences title and names the components of each group', () => {
    const module = files.find((f) => f.includes('third-party-licenses'))!;
    const text = readFileSync(join(DIST, module), 'utf8');
    expect(text).toContain('Corvelle: third-party licences');
    expect(text).toMatch(/== Corvelle's native packages \(\d+\) ==/);
    expect(text).toContain('--- WebKitGTK ');
    expect(text).toMatch(/--- react 19[^\n]* ---/);
    expect(text).toMatch(/--- @fontsource\/ibm-plex-sans 5[^\n]* ---\nLicence: OFL-1.1/);
    // A header-only library is compiled into the program, so its notice travels with it.
    expect(text).toMatch(/--- nlohmann-json3-dev /);
  });

  it('keeps the licences module small by giving each licence text once', () => {
    const module = files.find((f) => f.includes('third-party-licenses'))!;
    expect(statSync(join(DIST, module)).size).toBeLessThan(600_000);
  });
});
