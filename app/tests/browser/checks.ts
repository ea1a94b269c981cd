// What every screen is checked for, in every look and size: axe-core's critical and serious
// findings, and anything cut off. The screens' walk and the editors' tests share them.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { APP_DIR } from './harness';

const AXE = readFileSync(join(APP_DIR, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');

export const LOOKS = [
  { name: 'light', look: { theme: 'light' } },
  { name: 'dark', look: { theme: 'dark' } },
  { name: 'large', look: { theme: 'light', large: true } },
];
/** The window's first size, a common laptop's, and the smallest the window allows. */
export const SIZES = [
  { name: '1280', width: 1280, height: 820 },
  { name: '1366', width: 1366, height: 768 },
  { name: '380', width: 380, height: 480 },
];

/** The critical and serious findings of axe-core on the page as it stands, one line each. */
export async function axeFindings(page: Page): Promise<string[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(AXE);
  return page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (o: unknown) => Promise<{ violations: { id: string; impact: string; nodes: { target: string[] }[] }[] }> } }).axe;
    const { violations } = await axe.run({ resultTypes: ['violations'] });
    return violations
      .filter((v) => v.impact === 'critical' || v.impact === 'serious')
      .map((v) => `${v.id} (${v.nodes.length}): ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(' | ')}`);
  });
}

/**
 * What is cut off: the page wider than the window; any amount, badge or state label whose text
 * is wider than its box, that reaches past its tile, card or panel, or that a box around it hides
 * at the side for good (a box that scrolls hides it only until it is scrolled there); a box that
 * scrolls sideways without saying so (the shadow at the edge where it goes on) or without a name
 * and a Tab stop for the keyboard; and a select too narrow for its chosen text.
 */
export async function cutOff(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const out: string[] = [];
    const root = document.documentElement;
    const name = (e: Element) => `${e.tagName.toLowerCase()}.${[...e.classList].join('.')} "${(e.textContent ?? '').trim().slice(0, 30)}"`;
    if (root.scrollWidth > root.clientWidth) {
      // Name the innermost boxes that reach past the window's edge.
      const inBox = (e: Element) => {
        for (let a = e.parentElement; a; a = a.parentElement) if (getComputedStyle(a).overflowX !== 'visible') return true;
        return false;
      };
      const wider = (e: Element) => e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX === 'visible';
      const past = [...document.body.querySelectorAll('*')].filter(
        (e) => (e.getBoundingClientRect().right > root.clientWidth + 1 || wider(e)) && !inBox(e),
      );
      const innermost = past.filter((e) => !past.some((o) => o !== e && e.contains(o)));
      out.push(`page ${root.scrollWidth} wide in ${root.clientWidth}: ${innermost.slice(0, 3).map(name).join(', ')}`);
    }
    for (const e of document.querySelectorAll<HTMLElement>('.n, .num, .badge, .state, .v')) {
      if (e.getClientRects().length === 0) continue;
      if (e.scrollWidth > e.clientWidth + 1) out.push(`${name(e)} needs ${e.scrollWidth} in ${e.clientWidth}`);
      const box = e.getBoundingClientRect();
      const tile = e.closest('.lim, .card, .panel');
      let scrolls = false;
      for (let a = e.parentElement; a && a !== tile; a = a.parentElement) scrolls ||= getComputedStyle(a).overflowX !== 'visible';
      if (tile && !scrolls && box.right > tile.getBoundingClientRect().right + 1) out.push(`${name(e)} reaches past ${name(tile).slice(0, 40)}`);
      // The root element's edge is the window's, checked above (a modal dialog stops the page's
      // scrolling there, which clips nothing the window showed).
      for (let a = e.parentElement; a && a !== root; a = a.parentElement) {
        const style = getComputedStyle(a);
        if (style.overflowX === 'visible' || style.overflowX === 'auto' || style.overflowX === 'scroll') continue;
        const frame = a.getBoundingClientRect();
        // Visually hidden, as a table's headings are for screen readers only in a narrow box.
        if (frame.width <= 1) break;
        if (box.right > frame.right + 1 || box.left < frame.left - 1) {
          out.push(`${name(e)} hidden at the side of ${name(a).slice(0, 40)}`);
          break;
        }
      }
    }
    // A box that scrolls sideways is one the user can tell scrolls, and reach from the keyboard.
    for (const e of document.body.querySelectorAll<HTMLElement>('*')) {
      const style = getComputedStyle(e);
      if (style.overflowX !== 'auto' && style.overflowX !== 'scroll') continue;
      if (e.getClientRects().length === 0 || e.scrollWidth <= e.clientWidth + 1) continue;
      const more = (e.dataset.more ?? '').split(' ');
      const said = more.includes('left') || more.includes('right');
      const reached = e.tabIndex === 0 && e.getAttribute('role') === 'region' && (e.getAttribute('aria-label') ?? '') !== '';
      if (said && reached) continue;
      // Name what reaches past its edge, the innermost first.
      const edge = e.getBoundingClientRect().right;
      const past = [...e.querySelectorAll('*')].filter((c) => c.getBoundingClientRect().right > edge + 1);
      const innermost = past.filter((c) => !past.some((o) => o !== c && c.contains(o)));
      out.push(
        `${name(e)} scrolls sideways${said ? '' : ' without its shadow'}${reached ? '' : ' without a name and a Tab stop'}: ${innermost.slice(0, 3).map(name).join(', ')}`,
      );
    }
    // A select shows its chosen text whole: the width that text needs in the same select.
    for (const select of document.querySelectorAll<HTMLSelectElement>('select')) {
      if (select.getClientRects().length === 0 || select.selectedIndex < 0) continue;
      const text = select.options[select.selectedIndex].text;
      const probe = select.cloneNode(false) as HTMLSelectElement;
      probe.append(new Option(text));
      probe.style.cssText = 'position: absolute; visibility: hidden; width: max-content; min-width: 0; max-width: none';
      select.after(probe);
      const needs = probe.getBoundingClientRect().width;
      probe.remove();
      const has = select.getBoundingClientRect().width;
      if (needs > has + 1) out.push(`select "${text}" needs ${Math.round(needs)} in ${Math.round(has)}`);
    }
    return out;
  });
}

/**
 * The fields of a form line that don't stand in line: in each group of fields side by side, the
 * controls of the labels on one line start at different heights (as when one label wraps).
 */
export async function fieldsOutOfLine(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const out: string[] = [];
    for (const group of document.querySelectorAll('.fields')) {
      const lines = new Map<number, { label: string; top: number }[]>();
      for (const label of group.querySelectorAll(':scope > label')) {
        const control = label.querySelector('input, select, textarea');
        if (!control || control.getClientRects().length === 0) continue;
        const line = Math.round(label.getBoundingClientRect().top);
        lines.set(line, [...(lines.get(line) ?? []), { label: (label.firstChild?.textContent ?? '').trim(), top: control.getBoundingClientRect().top }]);
      }
      for (const fields of lines.values()) {
        const tops = fields.map((f) => f.top);
        if (Math.max(...tops) - Math.min(...tops) > 1) out.push(fields.map((f) => `"${f.label}" at ${Math.round(f.top)}`).join(', '));
      }
    }
    return out;
  });
}


/**
 * The texts that "Larger text" leaves at their size: every element that holds text of its own (or
 * is a field) is measured in the standard and the large size, switched on the root element as the
 * look does, and named when it didn't grow.
 */
export async function textsThatDontGrow(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const root = document.documentElement;
    const was = root.getAttribute('data-size');
    const texts = [...document.body.querySelectorAll<HTMLElement>('*')].filter(
      (e) =>
        e instanceof HTMLElement &&
        (e.matches('input, select, textarea') || [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim() !== '')),
    );
    const sizes = (size: string) => {
      root.setAttribute('data-size', size);
      return texts.map((e) => parseFloat(getComputedStyle(e).fontSize));
    };
    const standard = sizes('normal');
    const large = sizes('large');
    if (was === null) root.removeAttribute('data-size');
    else root.setAttribute('data-size', was);
    return texts
      .map((e, i) => ({ e, i }))
      .filter(({ i }) => !(large[i] > standard[i]))
      .map(({ e, i }) => `${e.tagName.toLowerCase()}.${[...e.classList].join('.')} "${(e.textContent ?? '').trim().slice(0, 30)}" stays ${standard[i]}px`);
  });
}

/** Where the focus ring of the focused element stands, and what cuts it: measured in the page. */
function ringOfFocused() {
  const e = document.activeElement as HTMLElement | null;
  if (!e || e === document.body || e === document.documentElement) return null;
  const name = `${e.getAttribute('role') ?? e.tagName.toLowerCase()} "${(e.getAttribute('aria-label') ?? e.innerText ?? '').trim().split('\n')[0].slice(0, 30)}"`;
  const style = getComputedStyle(e);
  // The ring is the outline, drawn `outline-offset` outside the element (inside when negative).
  const grow = style.outlineStyle === 'none' ? 0 : Math.max(0, parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth));
  const r = e.getBoundingClientRect();
  const ring = { left: r.left - grow, top: r.top - grow, right: r.right + grow, bottom: r.bottom + grow };
  const cuts: string[] = [];
  const inside = (frame: { left: number; top: number; right: number; bottom: number }, what: string) => {
    // A control larger than the frame cannot be seen whole in it, wherever it is scrolled.
    const fitsX = r.width <= frame.right - frame.left;
    const fitsY = r.height <= frame.bottom - frame.top;
    const side = [
      fitsX && ring.left < frame.left - 0.5 && 'left',
      fitsX && ring.right > frame.right + 0.5 && 'right',
      fitsY && ring.top < frame.top - 0.5 && 'top',
      fitsY && ring.bottom > frame.bottom + 0.5 && 'bottom',
    ].filter(Boolean);
    if (side.length > 0) cuts.push(`${what} cuts its ${side.join(', ')}`);
  };
  for (let a = e.parentElement; a && a !== document.documentElement; a = a.parentElement) {
    const s = getComputedStyle(a);
    if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
    const f = a.getBoundingClientRect();
    // The part of the box that shows what it holds: inside its borders and scroll bars.
    const left = f.left + a.clientLeft;
    const top = f.top + a.clientTop;
    inside({ left, top, right: left + a.clientWidth, bottom: top + a.clientHeight }, `${a.tagName.toLowerCase()}.${[...a.classList].join('.')}`);
  }
  inside({ left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight }, 'the window');
  return { name, cuts, element: e };
}

/**
 * Every Tab stop of the page as it stands, reached with Tab from its start as a keyboard user
 * does: those whose focus ring a box around them (one that clips or scrolls what it holds) or the
 * window cuts, once the page has settled after the move (the browser and the page bring the
 * control into view). The walk ends where it began: `round` says it came back to its first stop
 * without the focus ever leaving the page's controls (for the page itself, or out of the page).
 * A control met again at once (the next part of a date field) is the same stop.
 */
export async function ringsCut(page: Page, most = 200): Promise<{ stops: number; cut: string[]; round: boolean }> {
  await page.evaluate(() => {
    (document.activeElement as HTMLElement | null)?.blur();
    window.getSelection()?.removeAllRanges();
  });
  const cut: string[] = [];
  const seen: string[] = [];
  let round = false;
  await page.evaluate(() => ((window as unknown as { __stops: Element[] }).__stops = []));
  for (let i = 0; i < most; i++) {
    await page.keyboard.press('Tab');
    // The function goes to the page as its text: the page's build knows nothing of this file.
    const at = (await page.evaluate(`(async () => {
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      const r = (${ringOfFocused.toString()})();
      if (!r) return { again: false, none: true };
      const stops = window.__stops;
      if (stops[stops.length - 1] === r.element) return { same: true };
      const again = stops.includes(r.element);
      const first = stops[0] === r.element;
      stops.push(r.element);
      return { again, first, none: false, name: r.name, cuts: r.cuts };
    })()`)) as { same?: boolean; again: boolean; first?: boolean; none: boolean; name?: string; cuts?: string[] };
    if (at.same) continue;
    if (at.again) {
      round = at.first === true;
      break;
    }
    if (at.none) {
      if (seen.length > 0) break;
      continue;
    }
    seen.push(at.name!);
    for (const c of at.cuts!) cut.push(`${at.name}: ${c}`);
  }
  return { stops: seen.length, cut, round };
}

/**
 * What a screen reader is told of the page as it stands, as the desktop's web view builds it:
 * every problem, one line each.
 * - Everything that takes the focus (a Tab stop, or a row or box the page focuses) has a role and
 *   a name, as the browser computes them.
 * - A field, list or check box inside a label is named by its label's words alone, never by what
 *   it holds: the desktop's web view counts a field's value into the text of a label that wraps
 *   it, so such a field must take its name from elsewhere (the words it names as its label).
 * - A row that takes the focus is named by its own words (the desktop's web view names a row
 *   nothing), beginning with its first cell's.
 * - Exactly one screen tab is selected, and no other tab names the screen's panel as the one it
 *   controls: the desktop's web view says "selected" on every tab whose panel holds the focus.
 * A control kept from screen readers on purpose (hidden from them, and no Tab stop: a date
 * field's calendar, for the pointer alone) is not told.
 */
export async function namesAsTold(page: Page): Promise<string[]> {
  const marked = await page.evaluate(() => {
    const shown = (e: Element) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
    const focusable = [
      ...document.querySelectorAll('a[href], button, input:not([type=hidden]), select, textarea, [tabindex], summary'),
    ].filter(
      (e) =>
        shown(e) &&
        !(e as HTMLButtonElement).disabled &&
        !e.closest('[inert]') &&
        !(e.closest('[aria-hidden=true]') && (e as HTMLElement).tabIndex < 0),
    );
    focusable.forEach((e, i) => e.setAttribute('data-told', String(i)));
    return focusable.length;
  });
  const cdp = await page.context().newCDPSession(page);
  const out: string[] = [];
  try {
    const { root } = (await cdp.send('DOM.getDocument', { depth: 0 })) as { root: { nodeId: number } };
    const { nodeIds } = (await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector: '[data-told]' })) as {
      nodeIds: number[];
    };
    for (const nodeId of nodeIds) {
      const { nodes } = (await cdp.send('Accessibility.getPartialAXTree', { nodeId, fetchRelatives: false })) as {
        nodes: { ignored: boolean; role?: { value: string }; name?: { value: string } }[];
      };
      const node = nodes[0];
      const about = (await cdp.send('DOM.resolveNode', { nodeId })) as { object: { objectId: string } };
      const { result } = (await cdp.send('Runtime.callFunctionOn', {
        objectId: about.object.objectId,
        returnByValue: true,
        functionDeclaration: `function () {
          const e = this;
          const words = (n) => (n?.textContent ?? '').replace(/\\s+/g, ' ').trim();
          const label = e.closest('label');
          const field = e.matches('input, select, textarea');
          const ids = (e.getAttribute('aria-labelledby') ?? '').split(/\\s+/).filter(Boolean);
          return {
            what: e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') + ' "' + words(e).slice(0, 40) + '"',
            value: field && !['checkbox', 'radio'].includes(e.type) ? e.value : '',
            wrapped: field && label !== null && !['checkbox', 'radio'].includes(e.type),
            namedApart: e.hasAttribute('aria-label') || ids.length > 0,
            row: e.tagName === 'TR' ? { first: e.cells[0].innerText.replace(/\\s+/g, ' ').trim(), own: e.hasAttribute('aria-label') } : null,
          };
        }`,
      })) as {
        result: {
          value: {
            what: string;
            value: string;
            wrapped: boolean;
            namedApart: boolean;
            row: { first: string; own: boolean } | null;
          };
        };
      };
      const e = result.value;
      const role = node?.role?.value ?? '';
      const name = (node?.name?.value ?? '').trim();
      if (!node || node.ignored || ['generic', 'none', 'presentation', ''].includes(role)) out.push(`${e.what}: no role (${role})`);
      if (name === '') out.push(`${e.what}: no name (role ${role})`);
      if (e.wrapped && !e.namedApart) out.push(`${e.what}: named by the label that wraps it ("${name}")`);
      if (e.value !== '' && name.includes(e.value.trim())) out.push(`${e.what}: its name "${name}" holds its value`);
      if (e.row && !(e.row.own && name.startsWith(e.row.first) && e.row.first !== ''))
        out.push(`${e.what}: a row named "${name}", not by its own words`);
    }
    out.push(
      ...(await page.evaluate(() => {
        const tabs = [...document.querySelectorAll('[role=tab]')];
        if (tabs.length === 0) return [];
        const problems: string[] = [];
        const selected = tabs.filter((t) => t.getAttribute('aria-selected') === 'true');
        if (selected.length !== 1) problems.push(`${selected.length} tabs selected`);
        for (const t of tabs) {
          const controls = (t.getAttribute('aria-controls') ?? '').split(/\s+/).filter((id) => id && document.getElementById(id));
          if (!selected.includes(t) && controls.length > 0) problems.push(`the tab "${t.textContent}" controls ${controls.join(' ')}`);
        }
        return problems;
      })),
    );
  } finally {
    await cdp.detach();
    await page.evaluate((n) => {
      for (let i = 0; i < n; i++) document.querySelector(`[data-told="${i}"]`)?.removeAttribute('data-told');
    }, marked);
  }
  return out;
}
