import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

// Every class that the screens put on their elements has a rule in the one style sheet.
const CLASSES = `muted small serif n num nowrap sr ic btn ghost link row notice tag lbl ok bad explain paper plain
plain-list inline cols code check x push early
shell side wm mark si on sfoot sealed syn main tb sub r content grid2 col lock restore first-run stopped settings-row
panel card banner state neg pos warn badge none callout known
hero-card hero stale lead secondary work fig driver next t note over-line lims lim nm v vi over bar st more bill d big
tot acct once wk look asof more-budget editor cats seg trends limitbar fill pace fields actions rows
drop messages cal y h h0 m e miss open mn half legend split list sel scroll detail balances warnings overridden bulk
report layout-report
recovery accounts preview handoff summary licences months-table miss-note meter fair strong steps done stepcards act`
  .split(/\s+/)
  .filter(Boolean);

const css = readFileSync(new URL('./app.css', import.meta.url), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');

describe('style sheet', () => {
  it('names all 140 component classes once each in the list', () => {
    expect(new Set(CLASSES).size).toBe(140);
  });

  it.each(CLASSES)('has a rule for .%s', (name) => {
    const escaped = name.replace(/-/g, '\\-');
    expect(css).toMatch(new RegExp(`\\.${escaped}(?![\\w-])`));
  });

  // "Larger text" changes the size variables only: a text sized in pixels would stay as it is.
  it('sizes every text from the size variables or the text around it, never in pixels', () => {
    const sizes = [...css.replace(/:root[^{]*\{[^}]*\}/g, '').matchAll(/font-size:\s*([^;]+);/g)].map((m) => m[1]);
    expect(sizes.length).toBeGreaterThan(0);
    expect(sizes.filter((size) => /\d(px|pt|rem)\b/.test(size.replace(/var\([^)]*\)/g, '')))).toEqual([]);
  });

  it('uses no colour outside the theme but the overlay black', () => {
    const literals = css
      .replace(/:root[^{]*\{[^}]*\}/g, '')
      .match(/#[0-9a-fA-F]{3,8}\b/g);
    expect(new Set(literals)).toEqual(new Set(['#00000059']));
  });
});
