import { appendFileSync, mkdirSync, mkdtempSync, rmSync, truncateSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { axeFindings, namesAsTold } from './checks';
import { browserTab, shot } from './harness';
import { fakeShell, PASSPHRASE, type FakeState } from './fakeShell';
import { summary } from './household';

const tab = browserTab();

const month = (m: string, over: Record<string, unknown> = {}) => ({
  month: m,
  checked: false,
  gaps: [],
  missing: [],
  known_gap: false,
  ...over,
});

async function openStatements(initial: Partial<FakeState>, look: Record<string, unknown> = { asked: true, askedQuiet: true }, width?: number) {
  const fake = fakeShell({ exists: true, unlocked: true, ...initial });
  const s = await tab.open('/', { answer: fake.answer, look, width, height: width === undefined ? undefined : 900 });
  await s.page.waitForSelector('section.drop');
  // The months come in an answer of their own, after the screen is shown.
  if (initial.months?.length) await s.page.waitForSelector('.cal [role=cell]');
  return { ...fake, page: s.page };
}

const calls = (command: string) => tab.session.calls.filter((c) => c.command === command).map((c) => c.payload);

describe('importing', () => {
  it('lists one line per file once the run ends, with the offer for unreadable files', async () => {
    const { page, state } = await openStatements({});
    const stored = new Set<string>();
    state.answers.import_file = (p: { name: string }) => {
      if (p.name === 'junk.pdf') throw "junk.pdf: Corvelle couldn't read this file as a statement";
      if (stored.has(p.name)) throw 'This file is already stored.';
      stored.add(p.name);
      if (p.name === 'two.ofx') return [summary('a', { check: 'reconciles' }), summary('b', { check: 'gap' })];
      return [summary('x')];
    };
    state.answers.layout_report = 'Nothing here can identify anyone; account numbers are included.\nLines: 2';
    const junk = Buffer.from([0x25, 0x50, 0x44, 0x46, 0x00, 0xff, 0x10]);
    await page.locator('input[type=file]').setInputFiles([
      { name: 'x.csv', mimeType: 'text/csv', buffer: Buffer.from('Date,Amount\n') },
      { name: 'two.ofx', mimeType: 'application/x-ofx', buffer: Buffer.from('OFX') },
      { name: 'x.csv', mimeType: 'text/csv', buffer: Buffer.from('Date,Amount\n') },
      { name: 'junk.pdf', mimeType: 'application/pdf', buffer: junk },
    ]);
    const lines = page.locator('.messages > li');
    await expect.poll(() => lines.count()).toBe(4);
    expect(await lines.evaluateAll((ls) => ls.map((l) => [l.className, l.firstChild!.textContent]))).toEqual([
      ['', 'x.csv: 1 statement, needs its balances.'],
      ['', "two.ofx: 2 statements, checked to the cent; doesn't add up."],
      ['bad', 'x.csv: This file is already stored.'],
      ['bad', "junk.pdf: junk.pdf: Corvelle couldn't read this file as a statement"],
    ]);
    expect(await lines.nth(2).getByRole('button').count()).toBe(0);
    expect(calls('import_file').map((p) => p.name)).toEqual(['x.csv', 'two.ofx', 'x.csv', 'junk.pdf']);
    expect(calls('import_file')[3].dataB64).toBe(junk.toString('base64'));

    await lines.nth(3).getByRole('button', { name: 'Help us support this layout…' }).click();
    await expect.poll(() => page.locator('.layout-report pre.report').innerText()).toContain('Lines: 2');
    expect(calls('layout_report')).toEqual([
      { name: 'junk.pdf', dataB64: junk.toString('base64'), reason: "junk.pdf: junk.pdf: Corvelle couldn't read this file as a statement" },
    ]);
    await shot(page, 'statements-import');
    expect(await axeFindings(page)).toEqual([]);
    expect(await namesAsTold(page)).toEqual([]);
    // Close (or Escape) takes the report away but keeps "Saved to …", which comes back with the
    // report when it is made again; the focus goes between the link and the report.
    const offer = lines.nth(3);
    const saved = offer.locator('p.small.muted');
    const focusedIn = (selector: string) => page.evaluate((sel) => document.activeElement?.matches(sel) ?? false, selector);
    expect(await focusedIn('.layout-report')).toBe(true);
    state.answers.save_report_text = '/home/sam/Corvelle layout report.txt';
    await offer.getByRole('button', { name: 'Save as a file…' }).click();
    await expect.poll(() => saved.innerText()).toBe('Saved to /home/sam/Corvelle layout report.txt');
    for (const close of ['button', 'Escape']) {
      if (close === 'button') await offer.getByRole('button', { name: 'Close' }).click();
      else await page.keyboard.press('Escape');
      await offer.getByRole('button', { name: 'Help us support this layout…' }).waitFor();
      expect(await saved.count(), close).toBe(0);
      expect(await focusedIn('button.link'), close).toBe(true);
      await page.keyboard.press('Enter');
      await offer.locator('.layout-report').waitFor();
      expect(await saved.innerText(), close).toBe('Saved to /home/sam/Corvelle layout report.txt');
    }
    expect(calls('save_report_text')).toHaveLength(1);
    // the same files again start a new run: the picker was emptied
    expect(await page.locator('input[type=file]').evaluate((e) => (e as HTMLInputElement).value)).toBe('');
  });
});

describe('what the main shell keeps for the Statements tab', () => {
  const unreadable = (name: string) => `${name}: Corvelle couldn't read this file as a statement`;
  const pdf = (name: string, bytes: number[]) => ({ name, mimeType: 'application/pdf', buffer: Buffer.from(bytes) });

  it("keeps each layout report with its own file's line, and drops it with that line", async () => {
    const { page, state } = await openStatements({});
    state.answers.import_file = (p: { name: string }) => {
      throw unreadable(p.name);
    };
    // The report names the file it was made from, so a report under the wrong line shows.
    let hold: Promise<void> | null = null;
    state.answers.layout_report = async (p: { name: string }) => {
      if (hold) await hold;
      return `Layout of ${p.name}\nLines: 2`;
    };
    state.answers.save_report_text = '/home/sam/Corvelle layout report.txt';
    const input = page.locator('input[type=file]');
    const lines = page.locator('.messages > li');
    const first = () => lines.first();

    await input.setInputFiles([pdf('first.pdf', [1, 2, 3])]);
    await first().getByRole('button', { name: 'Help us support this layout…' }).click();
    await expect.poll(() => first().locator('pre.report').innerText()).toBe('Layout of first.pdf\nLines: 2');
    await first().getByRole('button', { name: 'Save as a file…' }).click();
    await expect.poll(() => first().locator('p.small.muted').innerText()).toBe('Saved to /home/sam/Corvelle layout report.txt');

    // Another file's run: its line offers a report of its own, and nothing of the first file's.
    await input.setInputFiles([pdf('second.pdf', [4, 5, 6])]);
    await expect.poll(() => first().evaluate((l) => l.firstChild!.textContent)).toBe(`second.pdf: ${unreadable('second.pdf')}`);
    expect(await first().locator('.layout-report, p.small.muted').count()).toBe(0);
    await first().getByRole('button', { name: 'Help us support this layout…' }).click();
    await expect.poll(() => first().locator('pre.report').innerText()).toBe('Layout of second.pdf\nLines: 2');
    expect(await first().locator('p.small.muted').count()).toBe(0);
    expect(calls('layout_report').map((p) => [p.name, p.dataB64])).toEqual([
      ['first.pdf', Buffer.from([1, 2, 3]).toString('base64')],
      ['second.pdf', Buffer.from([4, 5, 6]).toString('base64')],
    ]);
    const mailed = page.getByRole('button', { name: 'Send from my email…' });
    await mailed.click();
    expect(calls('feedback_mail').at(-1)?.body).toBe('Layout of second.pdf\nLines: 2');

    // A report asked for one file's line and answered once another run replaced that line lands
    // nowhere.
    await input.setInputFiles([pdf('third.pdf', [7])]);
    await expect.poll(() => first().evaluate((l) => l.firstChild!.textContent)).toBe(`third.pdf: ${unreadable('third.pdf')}`);
    let release = () => {};
    hold = new Promise<void>((resolve) => (release = resolve));
    await first().getByRole('button', { name: 'Help us support this layout…' }).click();
    await expect.poll(() => calls('layout_report').length).toBe(3);
    await input.setInputFiles([pdf('fourth.pdf', [8])]);
    await expect.poll(() => first().evaluate((l) => l.firstChild!.textContent)).toBe(`fourth.pdf: ${unreadable('fourth.pdf')}`);
    release();
    await page.waitForTimeout(300);
    expect(await first().locator('.layout-report').count()).toBe(0);
    expect(await first().getByRole('button', { name: 'Help us support this layout…' }).count()).toBe(1);
  });

  it('shows the lines, their reports and the selected statement again after another tab', async () => {
    const statements = [summary('s1'), summary('s2')];
    // Wide enough for the detail to stand beside the list: over the page it would keep the tabs
    // out of reach until closed.
    const { page, state } = await openStatements({ statements }, undefined, 1600);
    state.answers.import_file = (p: { name: string }) => {
      if (p.name === 'junk.pdf') throw unreadable(p.name);
      return [summary(p.name, { check: 'reconciles' })];
    };
    state.answers.layout_report = (p: { name: string }) => `Layout of ${p.name}\nLines: 2`;
    await page.locator('input[type=file]').setInputFiles([
      { name: 'may.csv', mimeType: 'text/csv', buffer: Buffer.from('Date,Amount\n') },
      pdf('junk.pdf', [9, 9]),
    ]);
    const lines = page.locator('.messages > li');
    await expect.poll(() => lines.count()).toBe(2);
    await lines.nth(1).getByRole('button', { name: 'Help us support this layout…' }).click();
    await lines.nth(1).locator('.layout-report').waitFor();
    await page.locator('table.list tbody tr').nth(1).click();
    await page.locator('aside.detail').waitFor();
    const seen = () =>
      page.evaluate(() => ({
        lines: [...document.querySelectorAll('.messages > li')].map((l) => [l.className, l.firstChild!.textContent]),
        report: document.querySelector('.messages .layout-report pre.report')?.textContent ?? null,
        selected: document.querySelector('table.list tr.sel td')?.textContent ?? null,
      }));
    const before = await seen();
    expect(before).toEqual({
      lines: [
        ['', 'may.csv: 1 statement, checked to the cent.'],
        ['bad', `junk.pdf: ${unreadable('junk.pdf')}`],
      ],
      report: 'Layout of junk.pdf\nLines: 2',
      selected: 's2.csv',
    });

    for (const other of ['Budget', 'Backup']) {
      await page.getByRole('tab', { name: other }).click();
      await expect.poll(() => page.locator('section.drop').count()).toBe(0);
      await page.getByRole('tab', { name: 'Statements' }).click();
      await page.locator('section.drop').waitFor();
      await expect.poll(seen).toEqual(before);
    }
    // Shown again, nothing is asked again: the report is the one made before.
    expect(calls('layout_report')).toHaveLength(1);
    expect(calls('import_file')).toHaveLength(2);
    await page.locator('aside.detail').waitFor();
    await shot(page, 'statements-after-another-tab');
    expect(await axeFindings(page)).toEqual([]);
    await page.locator('aside.detail').getByRole('button', { name: 'Close' }).click();
    await expect.poll(() => page.locator('aside.detail').count()).toBe(0);
    await shot(page, 'statements-after-another-tab-closed');
  });
});

// Files on the disk, handed to the page as the browser hands a user's choice or drop: read only
// when the page asks, so they can change in between.
async function chooseFromDisk(page: Page, paths: string[]) {
  const cdp = await page.context().newCDPSession(page);
  const { root } = await cdp.send('DOM.getDocument');
  const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: 'input[type=file]' });
  await cdp.send('DOM.setFileInputFiles', { nodeId, files: paths });
}

async function dropFromDisk(page: Page, paths: string[]) {
  const cdp = await page.context().newCDPSession(page);
  const box = (await page.locator('section.drop').boundingBox())!;
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const data = { items: [], files: paths, dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop'] as const) await cdp.send('Input.dispatchDragEvent', { type, ...at, data });
}

describe('reading the chosen files', () => {
  it("says in its own words why a file couldn't be read, and goes on with the next", async () => {
    const { page, state } = await openStatements({});
    const dir = mkdtempSync(join(tmpdir(), 'corvelle-files-'));
    try {
      const path = (name: string) => join(dir, name);
      for (const name of ['first.csv', 'gone.csv', 'changed.csv', 'last.csv']) writeFileSync(path(name), 'Date,Amount\n');
      // Past the limit by one byte, without taking the space.
      writeFileSync(path('huge.pdf'), '');
      truncateSync(path('huge.pdf'), 200_000_001);
      mkdirSync(path('exports'));
      // The first import waits until two of the files behind it have changed on the disk.
      let release = () => {};
      const held = new Promise<void>((resolve) => (release = resolve));
      state.answers.import_file = async (p: { name: string }) => {
        if (p.name === 'first.csv') await held;
        return [summary(p.name)];
      };
      await chooseFromDisk(
        page,
        ['first.csv', 'gone.csv', 'changed.csv', 'huge.pdf', 'last.csv'].map(path),
      );
      await expect.poll(() => calls('import_file').length).toBe(1);
      unlinkSync(path('gone.csv'));
      appendFileSync(path('changed.csv'), '2024-05-01,1.00\n');
      release();
      const lines = page.locator('.messages > li');
      const texts = () => lines.evaluateAll((ls) => ls.map((l) => [l.className, l.firstChild!.textContent]));
      await expect.poll(() => lines.count()).toBe(5);
      expect(await texts()).toEqual([
        ['', 'first.csv: 1 statement, needs its balances.'],
        ['bad', "gone.csv: the file isn't there any more."],
        [
          'bad',
          "changed.csv: the file couldn't be read. It may have changed since you chose it, or you may not have permission to read it.",
        ],
        ['bad', 'huge.pdf: the file is too large to be a statement (over 200 MB).'],
        ['', 'last.csv: 1 statement, needs its balances.'],
      ]);
      await shot(page, 'statements-unreadable-files');

      // A folder dropped with a file: the folder's line says what it is, the file comes in.
      await dropFromDisk(page, [path('exports'), path('last.csv')]);
      await expect.poll(texts).toEqual([
        ['bad', 'exports: this is a folder, not a statement. Choose or drop the files in it instead.'],
        ['', 'last.csv: 1 statement, needs its balances.'],
      ]);
      expect(calls('import_file').map((p) => p.name)).toEqual(['first.csv', 'last.csv', 'last.csv']);

      // The same folder chosen in the file field says so too.
      await chooseFromDisk(page, [path('exports'), path('first.csv')]);
      await expect.poll(texts).toEqual([
        ['bad', 'exports: this is a folder, not a statement. Choose or drop the files in it instead.'],
        ['', 'first.csv: 1 statement, needs its balances.'],
      ]);
      expect(calls('import_file').map((p) => p.name)).toEqual(['first.csv', 'last.csv', 'last.csv', 'first.csv']);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

// The window says when it has the keyboard back from the file dialog: the control that had the
// focus takes it anew, so that a screen reader tells it again; nothing else is focused.
describe('back from the file dialog', () => {
  // Chromium 156 opens no file chooser for some of these Enter presses after the file's earlier
  // tests (the chooser event never comes), which is none of the page's doing: tried again.
  it('focuses the control that opened the dialog again, and leaves the focus where it is', { retry: 2 }, async () => {
    const { page } = await openStatements({});
    const focusEvents = () =>
      page.evaluate(() => {
        const w = window as unknown as { focusEvents?: string[] };
        if (!w.focusEvents) {
          w.focusEvents = [];
          document.addEventListener('focusin', (e) => w.focusEvents!.push((e.target as HTMLElement).textContent?.trim() ?? ''));
        }
        return w.focusEvents;
      });
    await focusEvents();
    const choose = page.getByRole('button', { name: 'Choose files…' });
    await choose.focus();
    const chooser = page.waitForEvent('filechooser');
    await page.keyboard.press('Enter');
    await (await chooser).setFiles([]);
    await tab.session.emit('focus-back', null);
    await expect.poll(focusEvents).toEqual(['Choose files…', 'Choose files…']);
    expect(await choose.evaluate((b) => b === document.activeElement)).toBe(true);
    // With the focus on the page itself, nothing takes it.
    await choose.evaluate((b) => (b as HTMLElement).blur());
    await tab.session.emit('focus-back', null);
    await page.waitForTimeout(200);
    expect(await focusEvents()).toEqual(['Choose files…', 'Choose files…']);
  });
});

// The window takes a drop of files itself and tells the page where it landed; the page takes the
// drop's files only when that is its drop zone, and has the window read them one at a time.
describe('files dropped on the window', () => {
  it('imports a drop on the zone in order, one line each, and nothing dropped elsewhere', async () => {
    const { page, state } = await openStatements({});
    const reads: Record<string, unknown> = {
      'may.csv': { b64: btoa('Date,Amount\n') },
      Scans: { problem: 'folder' },
      'moved.csv': { problem: 'missing' },
      'huge.csv': { problem: 'too_large' },
      'pipe.csv': { problem: 'unreadable' },
      'june.ofx': { b64: btoa('OFXHEADER:100\n') },
    };
    const names = Object.keys(reads);
    state.answers.take_dropped_files = () => names;
    state.answers.read_dropped_file = (p: { index: number }) => {
      if (names[p.index] === 'pipe.csv') throw 'that file is gone';
      return reads[names[p.index]];
    };
    state.answers.import_file = (p: { name: string }) => [summary(p.name)];
    const zone = page.locator('section.drop');
    const middle = async (selector: string) => {
      const box = (await page.locator(selector).first().boundingBox())!;
      return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
    };

    // Beside the zone (the list's card), and on another screen: nothing is taken.
    await tab.session.emit('files-dropped', { drop: 1, ...(await middle('.list-card')) });
    await page.getByRole('tab', { name: 'Budget' }).click();
    await tab.session.emit('files-dropped', { drop: 2, x: 640, y: 400 });
    await page.getByRole('tab', { name: 'Statements' }).click();
    await zone.waitFor();

    // Dragged over the zone, then dropped on it: the hover goes, the files come in.
    await zone.dispatchEvent('dragover');
    await expect.poll(() => zone.getAttribute('class')).toBe('drop over');
    await tab.session.emit('files-dropped', { drop: 3, ...(await middle('section.drop')) });
    await expect.poll(() => zone.getAttribute('class')).toBe('drop');
    const lines = page.locator('.messages > li');
    await expect.poll(() => lines.count()).toBe(6);
    expect(await lines.evaluateAll((ls) => ls.map((l) => [l.className, l.firstChild!.textContent]))).toEqual([
      ['', 'may.csv: 1 statement, needs its balances.'],
      ['bad', 'Scans: this is a folder, not a statement. Choose or drop the files in it instead.'],
      ['bad', "moved.csv: the file isn't there any more."],
      ['bad', 'huge.csv: the file is too large to be a statement (over 200 MB).'],
      [
        'bad',
        "pipe.csv: the file couldn't be read. It may have changed since you chose it, or you may not have permission to read it.",
      ],
      ['', 'june.ofx: 1 statement, needs its balances.'],
    ]);
    expect(calls('take_dropped_files')).toEqual([{ drop: 3 }]);
    expect(calls('read_dropped_file')).toEqual(names.map((_, index) => ({ drop: 3, index })));
    expect(calls('import_file').map((p) => [p.name, p.dataB64])).toEqual([
      ['may.csv', btoa('Date,Amount\n')],
      ['june.ofx', btoa('OFXHEADER:100\n')],
    ]);
    await shot(page, 'statements-window-drop');
  });

  // The window reads the files chosen in its file dialog as it reads a drop's, and says so with
  // no point: they are taken wherever the pointer is.
  it('imports the files chosen in the window\'s file dialog as a drop\'s', async () => {
    const { page, state } = await openStatements({});
    const reads: Record<string, unknown> = {
      'pipe.csv': { problem: 'unreadable' },
      zero: { problem: 'unreadable' },
      'may.csv': { b64: btoa('Date,Amount\n') },
    };
    const names = Object.keys(reads);
    state.answers.take_dropped_files = () => names;
    state.answers.read_dropped_file = (p: { index: number }) => reads[names[p.index]];
    state.answers.import_file = (p: { name: string }) => [summary(p.name)];
    await page.locator('section.drop').waitFor();
    await tab.session.emit('files-chosen', { drop: 5 });
    const lines = page.locator('.messages > li');
    await expect.poll(() => lines.count()).toBe(3);
    const unreadable =
      ": the file couldn't be read. It may have changed since you chose it, or you may not have permission to read it.";
    expect(await lines.evaluateAll((ls) => ls.map((l) => [l.className, l.firstChild!.textContent]))).toEqual([
      ['bad', 'pipe.csv' + unreadable],
      ['bad', 'zero' + unreadable],
      ['', 'may.csv: 1 statement, needs its balances.'],
    ]);
    expect(calls('take_dropped_files')).toEqual([{ drop: 5 }]);
    expect(calls('read_dropped_file')).toEqual(names.map((_, index) => ({ drop: 5, index })));
    expect(calls('import_file').map((p) => p.name)).toEqual(['may.csv']);
  });
});

describe('months calendar', () => {
  it('shows each state, two year rows, and marks a missing month as a known gap', async () => {
    const months = [
      month('2024-11', { checked: true }),
      // its statements check out, but an account's statement is missing: not checked
      month('2024-12', { checked: false, missing: ['Joint checking'] }),
      month('2025-01', { gaps: ['s1'] }),
      month('2025-02', {}),
    ];
    const { page, state } = await openStatements({ months, statements: [summary('s1')] });
    const cells = page.locator('.cal [role=cell]');
    // The calendar comes with the months' answer, after the screen itself.
    await expect.poll(() => cells.count()).toBe(24);
    const titled = await cells.evaluateAll((cs) =>
      cs.filter((c) => c.getAttribute('title')).map((c) => [c.className, c.getAttribute('title')]),
    );
    expect(titled).toEqual([
      ['m', 'Nov 2024: Checked'],
      ['m miss', 'Dec 2024: Missing'],
      ['m bad', "Jan 2025: Doesn't add up"],
      ['m open', 'Feb 2025: Not checked'],
    ]);
    expect(await page.locator('.cal .y').allInnerTexts()).toEqual(['2024', '2025']);
    expect(await page.locator('.legend').innerText()).toContain('1 of 4 complete');
    const callout = page.locator('.missing .callout');
    expect(await callout.locator('.row').innerText()).toBe(
      "Joint checking: 1 month missing, Dec 2024\nAdd these statements I can't get these",
    );
    expect(await page.locator('.missing .paper').count()).toBe(1);
    await shot(page, 'statements-calendar');

    state.answers.set_known_gap = () => {
      state.months = months.map((m) => (m.month === '2024-12' ? { ...m, known_gap: true } : m));
      return null;
    };
    await callout.getByRole('button', { name: "I can't get these" }).click();
    await expect.poll(() => callout.getAttribute('class')).toBe('callout known');
    expect(calls('set_known_gap')).toEqual([{ month: '2024-12', accounts: ['Joint checking'], known: true }]);
    expect(await callout.getByRole('button').allInnerTexts()).toEqual(['I found them after all']);
    expect(await page.locator('.missing .paper').count()).toBe(0);
    expect(await page.locator('.cal [title="Dec 2024: Known gap"]').count()).toBe(1);

    state.failing.set_known_gap = 'not a month: 2024-13';
    await callout.getByRole('button', { name: 'I found them after all' }).click();
    await expect.poll(() => page.locator('.missing p.bad[role=alert]').innerText()).toBe('not a month: 2024-13');
  });

  it('shows years of missing months as one box under the list, and marks them all at once', async () => {
    // Four statements of one account years apart: two long stretches and one short one missing.
    const span = (from: string, to: string) => {
      const out: string[] = [];
      for (let [y, m] = [Number(from.slice(0, 4)), Number(from.slice(5))]; `${y}-${String(m).padStart(2, '0')}` <= to; ) {
        out.push(`${y}-${String(m).padStart(2, '0')}`);
        [y, m] = m === 12 ? [y + 1, 1] : [y, m + 1];
      }
      return out;
    };
    const long = span('2016-06', '2023-12');
    const covered = ['2016-05', '2024-01', '2024-03', '2024-04'];
    const all = [...covered, ...long, '2024-02'].sort();
    const months = all.map((m) =>
      month(m, covered.includes(m) ? { checked: true } : { missing: ['Joint checking'] }),
    );
    const statements = covered.map((m, i) => summary(`s${i}`, { period_start: `${m}-01`, period_end: `${m}-28` }));
    const { page, state } = await openStatements({ months, statements });
    const boxes = page.locator('.missing .callout');
    expect(await boxes.locator('.row > span:not(.push)').allInnerTexts()).toEqual([
      'Joint checking: 91 months missing, Jun 2016 – Dec 2023',
      'Joint checking: 1 month missing, Feb 2024',
    ]);
    // The calendar keeps a cell per month.
    expect(await page.locator('.cal .m.miss').count()).toBe(92);
    // The list comes straight after the calendar; the boxes after the list.
    const top = async (selector: string) => (await page.locator(selector).first().boundingBox())!.y;
    const listTop = await top('table.list');
    expect(listTop).toBeLessThan(await top('.missing'));
    expect(listTop).toBeGreaterThan(await top('.cal'));

    const pointer = page.getByRole('button', { name: 'Go to them' });
    expect(await pointer.locator('xpath=..').innerText()).toBe(
      '2 stretches of missing statements are listed under the statements. Go to them',
    );
    await pointer.click();
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('missing-statements');
    await shot(page, 'statements-missing-runs');

    const marked: string[] = [];
    state.answers.set_known_gap = (p: { month: string; known: boolean }) => {
      marked.push(p.month);
      state.months = state.months.map((m) => (m.month === p.month ? { ...m, known_gap: p.known } : m));
      return null;
    };
    await boxes.first().getByRole('button', { name: "I can't get these" }).click();
    // Each of the 91 months is marked with a call of its own: seconds on a busy machine.
    await expect.poll(() => boxes.first().getAttribute('class'), { timeout: 60_000 }).toBe('callout known');
    expect(marked).toEqual(long);
    expect(calls('set_known_gap')[0]).toEqual({ month: '2016-06', accounts: ['Joint checking'], known: true });
    expect(await boxes.first().innerText()).toContain("Joint checking: 91 months marked as can't be got, Jun 2016 – Dec 2023");
    // The short stretch still asks; the paper note stays for it alone.
    expect(await boxes.nth(1).getByRole('button').allInnerTexts()).toEqual(['Add these statements', "I can't get these"]);
    expect(await page.locator('.missing .paper').count()).toBe(1);

    // A failure part-way stops the run, says why, and shows what was stored.
    marked.length = 0;
    state.answers.set_known_gap = (p: { month: string; known: boolean }) => {
      if (p.month === '2016-08') throw "couldn't save the records: disk full";
      marked.push(p.month);
      state.months = state.months.map((m) => (m.month === p.month ? { ...m, known_gap: p.known } : m));
      return null;
    };
    await boxes.first().getByRole('button', { name: 'I found them after all' }).click();
    await expect.poll(() => page.locator('.missing p.bad[role=alert]').innerText()).toBe("couldn't save the records: disk full");
    expect(marked).toEqual(['2016-06', '2016-07']);
    await expect
      .poll(() => boxes.locator('.row > span:not(.push)').allInnerTexts())
      .toEqual([
        'Joint checking: 2 months missing, Jun 2016 – Jul 2016',
        "Joint checking: 89 months marked as can't be got, Aug 2016 – Dec 2023",
        'Joint checking: 1 month missing, Feb 2024',
      ]);
  });

  it('is not shown without months, and the list says so', async () => {
    const { page } = await openStatements({});
    await page.waitForTimeout(200);
    expect(await page.locator('.cal').count()).toBe(0);
    expect(await page.locator('.card .muted').innerText()).toBe('No statements yet.');
    expect(await page.locator('.card h2 .x').innerText()).toBe('0 statements');
  });
});

describe('after an unlock', () => {
  /**
   * Unlocks on the lock screen with the records' answers slowed, and records every state of the
   * page from the unlock on (each change of the page, not only the drawn frames): whether it said
   * there were no statements, and where the list card stood once the list was there.
   */
  async function unlockSlowly(initial: Partial<FakeState>, delayMs: number) {
    const fake = fakeShell({ exists: true, unlocked: false, ...initial });
    const slow = new Set(['statements', 'months', 'profiles']);
    const answer = async (command: string, p: Record<string, unknown>) => {
      if (slow.has(command)) await new Promise((r) => setTimeout(r, delayMs));
      return fake.answer(command, p);
    };
    const s = await tab.open('/', { answer, look: { asked: true, askedQuiet: true, theme: 'light' } });
    const { page } = s;
    await page.locator('main.lock input[type=password]').fill(PASSPHRASE);
    await page.evaluate(() => {
      const seen = { empty: [] as string[], listTops: [] as number[], calendarWithList: [] as boolean[] };
      (window as unknown as { seen: typeof seen }).seen = seen;
      const look = () => {
        if (!document.querySelector('.shell')) return;
        const text = document.body.innerText;
        for (const t of ['No statements yet.', '0 statements']) if (text.includes(t) && !seen.empty.includes(t)) seen.empty.push(t);
        const list = document.querySelector('table.list');
        if (!list) return;
        seen.listTops.push(Math.round(list.closest('.card')!.getBoundingClientRect().top + window.scrollY));
        seen.calendarWithList.push(document.querySelector('.cal') !== null);
      };
      new MutationObserver(look).observe(document.body, { childList: true, subtree: true, characterData: true });
    });
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    return { ...fake, page, seen: () => page.evaluate(() => (window as unknown as { seen: { empty: string[]; listTops: number[]; calendarWithList: boolean[] } }).seen) };
  }

  it('shows the list and the calendar together once the records are here, never "No statements yet." before', async () => {
    const { page, seen } = await unlockSlowly(
      {
        statements: [summary('s1'), summary('s2', { period_start: '2024-10-01', period_end: '2024-10-31' })],
        months: [month('2024-09', { checked: true }), month('2024-10', { checked: true })],
      },
      150,
    );
    await expect.poll(() => page.locator('table.list tbody tr').count()).toBe(2);
    await page.waitForTimeout(300);
    const { empty, listTops, calendarWithList } = await seen();
    expect(empty).toEqual([]);
    // The list never moved once drawn, and the calendar was above it from the start.
    expect(new Set(listTops).size).toBe(1);
    expect(calendarWithList.every(Boolean)).toBe(true);
    expect(await page.locator('.tb .sub').innerText()).toBe('2 months · Sep 2024 – Oct 2024');
    await shot(page, 'statements-after-unlock');
  });

  it('says "No statements yet." once the answer says there are none', async () => {
    const { page, seen } = await unlockSlowly({}, 150);
    await page.locator('section.drop').waitFor();
    await expect.poll(() => page.locator('.list-card p.muted').count()).toBe(1);
    expect(await page.locator('.list-card p.muted').innerText()).toBe('No statements yet.');
    expect(await page.locator('.list-card h2 .x').innerText()).toBe('0 statements');
    expect(await page.locator('.cal, .tb .sub').count()).toBe(0);
    expect((await seen()).empty.sort()).toEqual(['0 statements', 'No statements yet.']);
  });
});

describe('statement list and detail', () => {
  const doc = () => ({
    profiles: [{ id: 'us', kind: 'joint', label: 'Us', people: [] }],
    accounts: [
      { id: 'joint', name: 'Joint checking', account_type: 'checking', profile: 'us' },
      { id: 'visa', name: 'Visa', account_type: 'card', profile: 'us' },
    ],
    statement_account: { s2: 'visa', s3: 'gone' } as Record<string, string>,
    history: [] as { what: string; undone: boolean }[],
  });

  it('labels accounts and checks, and selects by click or Enter', async () => {
    const statements = [
      summary('s1'),
      summary('s2', { kind: 'card', check: 'reconciles', account: '4417' }),
      summary('s3', { account: '0042', check: 'gap', difference: '-12.5' }),
    ];
    const { page } = await openStatements({ statements, doc: doc() });
    const rows = page.locator('table.list tbody tr');
    await expect.poll(() => rows.count()).toBe(3);
    expect(await rows.evaluateAll((rs) => rs.map((r) => [...r.querySelectorAll('td')].map((td) => td.textContent)))).toEqual([
      ['s1.csv', 'Not assigned Bank', 'Sep 1 – Sep 30, 2024', '2,450.00', '−1,987.35', ' Needs balances'],
      ['s2.csv', 'Visa Card', 'Sep 1 – Sep 30, 2024', '2,450.00', '−1,987.35', ' Checked'],
      ['s3.csv', 'account 0042 Bank', 'Sep 1 – Sep 30, 2024', '2,450.00', '−1,987.35', ' Gap −12.50'],
    ]);
    await rows.nth(1).click();
    expect(await page.locator('tr.sel td').first().innerText()).toBe('s2.csv');
    // The detail lies over the list (a dialog): closed, the list is in reach again.
    await page.getByRole('button', { name: 'Close' }).click();
    await rows.nth(2).focus();
    await page.keyboard.press('Enter');
    expect(await page.locator('tr.sel td').first().innerText()).toBe('s3.csv');
    expect(await page.locator('section.split aside.detail h2').innerText()).toBe('s3.csv · account 0042');
  });

  it('checks typed balances, assigns, tags by text and row, and undoes', async () => {
    const statements = [summary('s1', { rows: 2 })];
    const d = doc();
    const { page, state } = await openStatements({ statements, doc: d });
    const rowsOf = (ownership: string | null) => [
      { row_id: 's1:0', date: '2024-09-03', description: 'ZELLE TO SAM', is_check: false, amount: '-40.00', ownership, purpose: null, overridden: ownership === 'mine' },
      { row_id: 's1:1', date: '2024-09-05', description: '', is_check: true, amount: '-120.00', ownership: 'joint', purpose: 'personal', overridden: false },
    ];
    let tagged: string | null = null;
    state.answers.tagged_rows = () => rowsOf(tagged);
    await page.locator('table.list tbody tr').first().click();
    const detail = page.locator('aside.detail');
    await expect.poll(() => detail.locator('.balances p.muted').innerText()).toBe(
      'This export prints no balances. Type the opening and closing balance from the statement for this period to check it.',
    );
    expect(await detail.locator('.bulk').count()).toBe(0);
    expect(await detail.locator('thead th').allInnerTexts()).toEqual(['Date', 'Description', 'Amount']);
    expect(await detail.locator('tbody tr').nth(1).locator('td').nth(1).innerText()).toBe('Check');

    state.failing.set_balances = "\"12,x\" isn't an amount";
    await detail.getByLabel('Opening').fill('12,x');
    await detail.getByLabel('Closing').fill(' 1,000.50 ');
    await detail.getByRole('button', { name: 'Check' }).click();
    await expect.poll(() => detail.locator('p.bad').innerText()).toBe("\"12,x\" isn't an amount");
    delete state.failing.set_balances;
    state.answers.set_balances = (p: { opening: string }) => {
      state.statements = [summary('s1', { rows: 2, check: 'reconciles', opening: '1000', closing: '1040.5' })];
      return { ...p };
    };
    await detail.getByLabel('Opening').fill('1000');
    await detail.getByRole('button', { name: 'Check' }).click();
    await expect.poll(() => detail.locator('p.ok').innerText()).toBe(
      'Checked to the cent: opening balance 1,000.00, then the 2 rows, gives the printed closing balance 1,040.50.',
    );
    expect(calls('set_balances').at(-1)).toEqual({ id: 's1', opening: '1000', closing: ' 1,000.50 ' });
    await expect.poll(() => page.locator('table.list .badge').innerText()).toBe('Checked');

    state.answers.assign_statement = (p: { account: string | null }) => {
      if (p.account) d.statement_account.s1 = p.account;
      else delete d.statement_account.s1;
      return d;
    };
    await detail.getByLabel('Account', { exact: true }).selectOption('joint');
    await detail.locator('form.bulk').waitFor();
    expect(await detail.locator('thead th').allInnerTexts()).toEqual(['Date', 'Description', 'Amount', 'Owner', 'Use']);

    const tag = detail.getByRole('button', { name: 'Tag', exact: true });
    const undo = detail.getByRole('button', { name: 'Undo' });
    expect(await undo.isDisabled()).toBe(true);
    await detail.getByLabel('Text to match').fill('   ');
    await detail.locator('form.bulk').getByLabel('Owner').selectOption('mine');
    expect(await tag.isDisabled()).toBe(true);
    await detail.getByLabel('Text to match').fill('zelle ');
    state.answers.bulk_tag = () => {
      tagged = 'mine';
      d.history.push({ what: 'Tagged rows containing "zelle " as mine', undone: false });
      return 1;
    };
    await tag.click();
    await expect.poll(() => detail.locator('.notice[role=status]').innerText()).toBe('Tagged 1 rows.');
    expect(calls('bulk_tag').at(-1)).toEqual({ rowIds: [], text: 'zelle ', set: { ownership: 'mine' } });
    await expect.poll(() => detail.locator('tbody tr.overridden').count()).toBe(1);
    // the rows and the document reload side by side: the title comes with the document
    await expect.poll(() => undo.getAttribute('title')).toBe('Tagged rows containing "zelle " as mine');
    await shot(page, 'statements-detail');

    await detail.locator('tbody tr').nth(1).getByLabel('Use').selectOption('business');
    expect(calls('bulk_tag').at(-1)).toEqual({ rowIds: ['s1:1'], text: null, set: { purpose: 'business' } });

    state.answers.undo_tags = () => {
      tagged = null;
      d.history.forEach((c) => (c.undone = true));
      return 'Tagged rows containing "zelle " as mine';
    };
    await undo.click();
    await expect.poll(() => detail.locator('.notice').innerText()).toBe('Undone: Tagged rows containing "zelle " as mine');
    await expect.poll(() => detail.locator('tbody tr.overridden').count()).toBe(0);
    await expect.poll(() => undo.isDisabled()).toBe(true);

    await detail.getByLabel('Account', { exact: true }).selectOption('');
    expect(calls('assign_statement').at(-1)).toEqual({ id: 's1', account: null });
  });

  it('says "owed" on a card and shows no balances form for a PDF', async () => {
    const statements = [
      summary('s1', { format: 'pdf', kind: 'card', check: 'gap', closing: '500', expected_closing: '487.5', difference: '-12.5', warnings: ['Page 2 has no rows.'] }),
    ];
    const { page } = await openStatements({ statements, doc: doc() });
    await page.locator('table.list tbody tr').first().click();
    const detail = page.locator('aside.detail');
    await expect.poll(() => detail.locator('p.bad[role=alert]').innerText()).toBe(
      "Doesn't add up. The rows give a closing owed of 487.50, but the statement says 500.00: a gap of −12.50 for Sep 1 – Sep 30, 2024.",
    );
    expect(await detail.locator('.balances').count()).toBe(0);
    expect(await detail.locator('.warnings li').allInnerTexts()).toEqual(['Page 2 has no rows.']);
    expect(await detail.locator('p.muted').first().innerText()).toBe('Sep 1 – Sep 30, 2024 · 3 rows · PDF');
  });

  it.each(['light', 'dark'])('a dozen statements in the %s look', async (theme) => {
    const banks = ['Joint checking', 'Visa', 'Savings'];
    const statements = Array.from({ length: 12 }, (_, i) => {
      const m = String((i % 4) + 6).padStart(2, '0');
      return summary(`2024-${m}-${banks[i % 3].toLowerCase().replace(/ /g, '-')}`, {
        kind: i % 3 === 1 ? 'card' : 'deposit',
        format: i % 2 ? 'pdf' : 'csv',
        period_start: `2024-${m}-01`,
        period_end: `2024-${m}-28`,
        check: ['reconciles', 'gap', 'not_checkable', 'reconciles'][i % 4],
        difference: i % 4 === 1 ? '-3.20' : null,
        money_in: `${1200 + i * 37.5}`,
        money_out: `-${900 + i * 12.25}`,
      });
    });
    const months = ['2024-06', '2024-07', '2024-08', '2024-09'].map((m, i) =>
      month(m, { checked: i === 0, gaps: i === 1 ? ['x'] : [], missing: i === 2 ? ['Savings'] : [] }),
    );
    const { page } = await openStatements({ statements, months, doc: doc() }, { asked: true, askedQuiet: true, theme });
    await expect.poll(() => page.locator('table.list tbody tr').count()).toBe(12);
    await page.locator('table.list tbody tr').nth(1).click();
    await page.locator('aside.detail').waitFor();
    await shot(page, `statements-dozen-${theme}`);
  });
});
