// A key typed in an editor draws that editor again, not the screen around it: over years of
// records the screen's other panels cost more than a person's pace of typing leaves, and keys the
// page is slow to take are overtaken by a click. What React draws again is read as a development
// tool reads it, from the commits the page's React reports to the hook such a tool installs; each
// component drawn is placed by the panel it draws into (its heading, or a region's name).
import { describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { browserTab, ORIGIN } from './harness';
import { household } from './household';

const tab = browserTab();

interface Renders {
  on: boolean;
  where: Set<string>;
}

/** Installed before the page's scripts: the places of the components each commit drew. */
function watchRenders() {
  const PERFORMED_WORK = 1;
  // Function components, forward refs and memo components.
  const COMPONENTS = new Set([0, 11, 14, 15]);
  const HOST = new Set([5, 26, 27]);
  interface Fiber {
    tag: number;
    flags: number;
    child: Fiber | null;
    sibling: Fiber | null;
    stateNode: unknown;
  }
  const renders: Renders = { on: false, where: new Set() };
  (window as unknown as { __renders: Renders }).__renders = renders;
  const place = (el: Element) => {
    const at = el.closest('section, aside, [role="region"][aria-label]');
    if (!at) return '(outside any panel)';
    return at.getAttribute('aria-label') ?? at.querySelector('h2')?.textContent ?? at.tagName;
  };
  // A fiber left as it was by a commit is the same object as in the one before; one drawn again
  // is the other of its pair, marked as having done work.
  let before = new WeakSet<Fiber>();
  const renderers = new Map<number, unknown>();
  (window as unknown as Record<string, unknown>).__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    isDisabled: false,
    renderers,
    inject(renderer: unknown) {
      const id = renderers.size + 1;
      renderers.set(id, renderer);
      return id;
    },
    checkDCE() {},
    onScheduleFiberRoot() {},
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
    onCommitFiberRoot(_id: number, root: { current: Fiber }) {
      const now = new WeakSet<Fiber>();
      const stack: Fiber[] = [root.current];
      while (stack.length > 0) {
        const f = stack.pop()!;
        now.add(f);
        if (renders.on && COMPONENTS.has(f.tag) && f.flags & PERFORMED_WORK && !before.has(f)) {
          let host = f.child;
          while (host && !HOST.has(host.tag)) host = host.child;
          if (host && host.stateNode instanceof Element) renders.where.add(place(host.stateNode));
        }
        if (f.child) stack.push(f.child);
        if (f.sibling) stack.push(f.sibling);
      }
      before = now;
    },
  };
}

async function openHousehold(): Promise<Page> {
  const { answer } = household();
  // Wide enough for a statement's detail to stand beside the list.
  const s = await tab.open(null, { answer, look: { asked: true, askedQuiet: true }, width: 1600 });
  await s.page.addInitScript(watchRenders);
  await s.page.goto(ORIGIN + '/');
  return s.page;
}

/** Types `text` at the end of `field`, key by key; answers the places drawn again meanwhile. */
async function drawnWhileTyping(page: Page, field: Locator, text: string): Promise<string[]> {
  await field.click();
  await field.press('End');
  const before = await field.inputValue();
  await page.evaluate(() => {
    const r = (window as unknown as { __renders: Renders }).__renders;
    r.where.clear();
    r.on = true;
  });
  await field.pressSequentially(text);
  await expect.poll(() => field.inputValue()).toBe(before + text);
  return page.evaluate(() => {
    const r = (window as unknown as { __renders: Renders }).__renders;
    r.on = false;
    return [...r.where].sort();
  });
}

describe('a key typed in an editor', () => {
  it("draws the limits' editor, not the Budget screen's other panels, and the save takes every key", async () => {
    const page = await openHousehold();
    await page.getByRole('tab', { name: 'Budget' }).click();
    await page.locator('h2:text("This week")').waitFor();
    // The panel under the test's eye was drawn at all: a place name that matches nothing would pass.
    const limits = page.locator('section.panel').filter({ has: page.getByRole('heading', { level: 2, name: 'Limits', exact: true }) });
    await limits.getByRole('button', { name: 'Edit limits' }).click();
    const name = limits.getByLabel('Name', { exact: true });
    expect(await drawnWhileTyping(page, name, ' out')).toEqual(['Limits']);
    expect(await drawnWhileTyping(page, limits.getByLabel('Per month'), '5')).toEqual(['Limits']);
    const saves = () =>
      tab.session.calls.filter((c) => c.command === 'save_budget_plan').map((c) => (c.payload as { plan: { limits: unknown } }).plan.limits);
    await limits.getByRole('button', { name: 'Save budget' }).click();
    await expect.poll(saves).toEqual([[{ name: 'Dining out', categories: ['Dining'], monthly: '3505' }]]);
  });

  it("draws the merchant rules' and the goals' editors alone", async () => {
    const page = await openHousehold();
    await page.getByRole('tab', { name: 'Budget' }).click();
    const rules = page.locator('section.panel').filter({ has: page.getByRole('heading', { level: 2, name: 'Merchant rules', exact: true }) });
    await rules.getByRole('button', { name: 'Edit rules' }).click();
    await rules.getByRole('button', { name: 'Add a rule' }).click();
    expect(await drawnWhileTyping(page, rules.getByLabel('When the description contains'), 'IKEA')).toEqual(['Merchant rules']);
    await rules.getByRole('button', { name: 'Cancel' }).click();
    const goals = page.locator('section.panel').filter({ has: page.getByRole('heading', { level: 2, name: 'Goals', exact: true }) });
    await goals.getByRole('button', { name: 'Edit goals' }).click();
    await goals.getByRole('button', { name: 'Add a goal' }).click();
    expect(await drawnWhileTyping(page, goals.getByLabel('Name', { exact: true }).last(), 'Car')).toEqual(['Goals']);
  });

  it("draws a statement's balances, not its rows", async () => {
    const page = await openHousehold();
    await page.locator('table.list tbody tr').filter({ hasText: 'visa-2024-09.csv' }).click();
    const detail = page.locator('aside.detail');
    await detail.getByRole('region', { name: 'Rows of this statement' }).locator('tbody tr').first().waitFor();
    const drawn = await drawnWhileTyping(page, detail.getByLabel('Opening'), '12.5');
    expect(drawn).not.toContain('Rows of this statement');
    expect(drawn.length).toBeGreaterThan(0);
  });
});
