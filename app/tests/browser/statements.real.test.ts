// The Statements screen on real records: the production page, its bridge forwarded to the shell
// (realBackend.ts), and statement files read by the program's own readers.
import { describe, expect, it } from 'vitest';
import { shot } from './harness';
import { probeMissing, realRecordsTab, type Backend } from './realBackend';

const PASSPHRASE = 'harbor lamp-sorting copper';
const LOOK = { asked: true, askedQuiet: true };

/** A bank export as the CSV reader takes it: no balances, its period from its rows. */
function csv(month: string, rows: [day: number, description: string, amount: string][]): Buffer {
  const lines = rows.map(([d, what, amount]) => `${month}-${String(d).padStart(2, '0')},${what},${amount}`);
  return Buffer.from(['Date,Description,Amount', ...lines, ''].join('\n'));
}

const NOVEMBER = csv('2026-11', [
  [2, 'PAYROLL NORTHWIND', '2450.00'],
  [3, 'ZELLE TO SAM', '-40.00'],
  [5, 'GREENLEAF GROCERY', '-84.10'],
  [9, 'CITY WATER', '-41.00'],
  [12, 'ZELLE FROM ALEX', '25.00'],
]);
// 2450 - 40 - 84.10 - 41 + 25
const NOVEMBER_CLOSING_FROM_1000 = '3309.90';

const { tab, start } = realRecordsTab();
let backend: Backend | undefined;

/** Fresh records, unlocked, with the page on the Statements screen. */
async function openStatements(setUp: (b: Backend) => Promise<void> = async () => {}, look: Record<string, unknown> = LOOK) {
  backend = await start();
  await backend.call('create_vault', { passphrase: PASSPHRASE, startNew: false });
  await setUp(backend);
  const s = await tab.open('/', { answer: backend.answer, look });
  backend.attach(s);
  await s.page.waitForSelector('section.drop');
  return s.page;
}

const b64 = (b: Buffer) => b.toString('base64');

async function household(b: Backend) {
  await b.call('upsert_profile', { profile: { id: 'us', kind: 'joint', label: 'Us', people: ['Sam Rivera', 'Alex Rivera'] } });
  await b.call('upsert_account', {
    account: { id: 'joint', name: 'Joint checking', account_type: 'checking', profile: 'us' },
  });
}

describe.skipIf(probeMissing)('Statements on real records', () => {
  it('imports an export, refuses it again, and offers a layout report for junk', async () => {
    const page = await openStatements();
    // Random bytes behind a PDF name, fixed so a failure can be replayed.
    const junk = Buffer.from(Array.from({ length: 700 }, (_, i) => (i * 7919 + 13) % 251));
    await page.locator('input[type=file]').setInputFiles([
      { name: 'x.csv', mimeType: 'text/csv', buffer: NOVEMBER },
      { name: 'x.csv', mimeType: 'text/csv', buffer: NOVEMBER },
      { name: 'junk.pdf', mimeType: 'application/pdf', buffer: junk },
    ]);
    const lines = page.locator('.messages > li');
    await expect.poll(() => lines.count(), { timeout: 20_000 }).toBe(3);
    const texts = await lines.evaluateAll((ls) => ls.map((l) => [l.className, l.firstChild!.textContent ?? '']));
    expect(texts[0]).toEqual(['', 'x.csv: 1 statement, needs its balances.']);
    expect(texts[1][0]).toBe('bad');
    expect(texts[1][1]).toMatch(/^x\.csv: .*already/);
    expect(await lines.nth(1).getByRole('button').count()).toBe(0);
    expect(texts[2][0]).toBe('bad');
    expect(texts[2][1]).toMatch(/^junk\.pdf: .*couldn't read/);

    await lines.nth(2).getByRole('button', { name: 'Help us support this layout…' }).click();
    const report = page.locator('.layout-report pre.report');
    await expect.poll(() => report.count()).toBe(1);
    expect(await report.innerText()).toContain('account numbers are included.');
    await expect.poll(() => page.locator('table.list tbody tr').count()).toBe(1);
    expect(await page.locator('table.list .badge').innerText()).toBe('Needs balances');
    await shot(page, 'real-statements-import');
  });

  it('shows a missing month for an account, and marks it as a known gap', async () => {
    const page = await openStatements(async (b) => {
      await household(b);
      for (const [name, month] of [['sep.csv', '2026-09'], ['nov.csv', '2026-11']] as const) {
        const [summary] = (await b.call('import_file', {
          name,
          dataB64: b64(csv(month, [[4, 'GREENLEAF GROCERY', '-12.00']])),
        })) as { id: string }[];
        await b.call('assign_statement', { id: summary.id, account: 'joint' });
      }
    });
    const missing = page.locator('.cal [title="Oct 2026: Missing"]');
    await expect.poll(() => missing.count()).toBe(1);
    const callout = page.locator('.missing .callout');
    expect(await callout.locator('.row').innerText()).toContain('Joint checking: 1 month missing, Oct 2026');
    await shot(page, 'real-statements-gap');

    await callout.getByRole('button', { name: "I can't get these" }).click();
    await expect.poll(() => callout.getAttribute('class')).toBe('callout known');
    expect(await callout.locator('.row').innerText()).toContain("Joint checking: 1 month marked as can't be got, Oct 2026");
    await expect.poll(() => page.locator('.cal [title="Oct 2026: Known gap"]').count()).toBe(1);
    const months = (await backend!.call('months')) as { month: string; known_gap: boolean }[];
    expect(months.find((m) => m.month === '2026-10')?.known_gap).toBe(true);
  });

  it('checks typed balances, assigns an account, tags rows by text and undoes', async () => {
    const page = await openStatements(async (b) => {
      await household(b);
      await b.call('import_file', { name: 'nov.csv', dataB64: b64(NOVEMBER) });
    });
    await page.locator('table.list tbody tr').first().click();
    const detail = page.locator('aside.detail');

    await detail.getByLabel('Opening').fill('1000.00');
    await detail.getByLabel('Closing').fill(NOVEMBER_CLOSING_FROM_1000);
    await detail.getByRole('button', { name: 'Check' }).click();
    await expect.poll(() => detail.locator('p.ok').innerText()).toContain('Checked to the cent');
    await expect.poll(() => page.locator('table.list .badge').innerText()).toBe('Checked');

    await detail.getByLabel('Account', { exact: true }).selectOption('joint');
    await detail.locator('form.bulk').waitFor();
    await expect.poll(() => page.locator('table.list tbody tr td').nth(1).innerText()).toContain('Joint checking');

    await detail.getByLabel('Text to match').fill('ZELLE');
    await detail.locator('form.bulk').getByLabel('Owner').selectOption('mine');
    await detail.getByRole('button', { name: 'Tag', exact: true }).click();
    await expect.poll(() => detail.locator('.notice[role=status]').innerText()).toBe('Tagged 2 rows.');
    await expect.poll(() => detail.locator('tbody tr.overridden').count()).toBe(2);
    await shot(page, 'real-statements-detail');

    const undo = detail.getByRole('button', { name: 'Undo' });
    await undo.click();
    await expect.poll(() => detail.locator('.notice').innerText()).toMatch(/^Undone: /);
    await expect.poll(() => detail.locator('tbody tr.overridden').count()).toBe(0);
    const rows = (await backend!.call('tagged_rows', {
      id: ((await backend!.call('statements')) as { id: string }[])[0].id,
    })) as { ownership: string | null }[];
    expect(rows.map((r) => r.ownership)).toEqual(Array(5).fill('joint'));
  });

  it.each(['light', 'dark'])('a dozen statements in the %s look', async (theme) => {
    const page = await openStatements(
      async (b) => {
        await household(b);
        for (let i = 0; i < 12; i++) {
          const month = `2026-${String((i % 6) + 1).padStart(2, '0')}`;
          const rows: [number, string, string][] = [
            [1, 'PAYROLL NORTHWIND', `${2000 + i * 25}.00`],
            [6, 'GREENLEAF GROCERY', `-${80 + i}.45`],
            [14, 'CORNER BISTRO', '-23.50'],
          ];
          const name = `${month}-${i < 6 ? 'joint' : 'card'}.csv`;
          const [summary] = (await b.call('import_file', { name, dataB64: b64(csv(month, rows)) })) as { id: string }[];
          if (i < 6) await b.call('assign_statement', { id: summary.id, account: 'joint' });
          if (i % 3 === 0) await b.call('set_balances', { id: summary.id, opening: '500.00', closing: `${2396 + 24 * i}.05` });
        }
      },
      { ...LOOK, theme },
    );
    await expect.poll(() => page.locator('table.list tbody tr').count()).toBe(12);
    await page.locator('table.list tbody tr').nth(1).click();
    await page.locator('aside.detail').waitFor();
    await shot(page, `real-statements-dozen-${theme}`);
  });
});
