import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserTab, SHOTS, shot } from './harness';
import { fakeShell } from './fakeShell';

const tab = browserTab();

const CODE = 'ABCDE-FGHJK-MNPQR-STVWX-YZ012';
const SPELLED = 'A, B, C, D, E. F, G, H, J, K. M, N, P, Q, R. S, T, V, W, X. Y, Z, 0, 1, 2.';

// The role, name and description the browser computes for what has the focus, and its text.
async function focusedAsRead(page: Page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { result } = (await cdp.send('Runtime.evaluate', { expression: 'document.activeElement' })) as {
      result: { objectId: string };
    };
    const { nodes } = (await cdp.send('Accessibility.getPartialAXTree', {
      objectId: result.objectId,
      fetchRelatives: false,
    })) as { nodes: { role?: { value: string }; name?: { value: string }; description?: { value: string } }[] };
    return {
      role: nodes[0]?.role?.value,
      name: nodes[0]?.name?.value,
      description: nodes[0]?.description?.value,
      text: await page.evaluate(() => document.activeElement?.textContent),
    };
  } finally {
    await cdp.detach();
  }
}

async function openBackup(answers: Record<string, unknown>, look: Record<string, unknown> = { asked: true, askedQuiet: true }) {
  const fake = fakeShell({ exists: true, unlocked: true, answers });
  const s = await tab.open('/', { answer: fake.answer, look });
  await s.page.getByRole('tab', { name: 'Backup' }).click();
  await s.page.locator('h2', { hasText: 'Backup' }).waitFor();
  return { ...fake, page: s.page };
}

describe('backup screen', () => {
  it('shows the recovery code once, and saving waits for the tick', async () => {
    let made = false;
    const { page, state } = await openBackup({
      backup_status: () => made,
      setup_backup: () => {
        if (made) throw 'a recovery code already exists for these records';
        made = true;
        return CODE;
      },
    });
    const card = page.locator('section.card').first();
    const save = page.getByRole('button', { name: 'Save backup…' });
    await expect.poll(() => card.locator('h2 .x').innerText()).toBe('not set up yet');
    expect(await save.isDisabled()).toBe(true);
    expect(await save.getAttribute('title')).toBe('Create a recovery code first');
    expect(await card.locator('.stepcards > li').nth(1).innerText()).toContain('This waits until step 1 is done.');

    await page.getByRole('button', { name: 'Create recovery code' }).click();
    await expect.poll(() => page.getByLabel('Recovery code').innerText()).toBe(CODE);
    // on screen but not confirmed: still not set up, no button and no "Done"
    expect(await card.locator('h2 .x').innerText()).toBe('not set up yet');
    expect(await card.locator('.stepcards > li').first().locator('.act').innerText()).toBe('');
    expect(await save.isDisabled()).toBe(true);
    await shot(page, 'backup-code');

    await page.getByLabel("I've printed it or written it down").click();
    expect(await page.locator('.recovery').count()).toBe(0);
    expect(await save.isEnabled()).toBe(true);
    expect(await save.getAttribute('title')).toBeNull();
    expect(await card.locator('h2 .x').innerText()).toBe('recovery code made');
    expect(await card.locator('.stepcards > li.done .num').innerText()).toBe('✓');
    expect(await card.locator('.state.pos').innerText()).toBe('Done');

    state.answers.save_backup = '/tmp/out/Corvelle backup 2026-12-13.corvelle';
    await save.click();
    await expect.poll(() => card.locator('p.ok[role=status]').innerText()).toBe(
      'Backup saved to /tmp/out/Corvelle backup 2026-12-13.corvelle',
    );
    state.answers.save_backup = null;
    await save.click();
    await expect.poll(() => card.locator('p.ok[role=status]').innerText()).toBe('Cancelled; nothing was saved.');
    await shot(page, 'backup-done');
  });

  // A reader that reads the page by its focus alone hears the code where the focus is: as it
  // appears, and whenever the keys come back to it, between the card's words and "Print". Its
  // spelled copy is heard, never seen.
  it('gives the focus to the code, named and spelled, a Tab stop before "Print"', async () => {
    const { page } = await openBackup({ backup_status: false, setup_backup: CODE });
    await page.getByRole('button', { name: 'Create recovery code' }).press('Enter');
    const code = { role: 'region', name: 'Recovery code', description: SPELLED, text: CODE };
    await expect.poll(() => focusedAsRead(page)).toEqual(code);
    expect(await page.locator('.recovery').innerText()).toBe(
      `Your recovery code. It won't be shown again, and Corvelle doesn't keep it.\n\n${CODE}\n\nPrint\nI've printed it or written it down`,
    );
    expect(await page.getByText(SPELLED).isVisible()).toBe(false);
    expect(await page.getByLabel('Recovery code').evaluate((e) => e.matches(':focus-visible'))).toBe(true);

    const focusedText = () => page.evaluate(() => document.activeElement?.textContent?.trim());
    for (const [key, at] of [
      ['Tab', 'Print'],
      ['Shift+Tab', CODE],
      ['Shift+Tab', 'Hide now'],
      ['Tab', CODE],
    ]) {
      await page.keyboard.press(key);
      expect(await focusedText(), `after ${key}`).toBe(at);
    }
    expect(await focusedAsRead(page)).toEqual(code);
  });

  it('forgets a code left unconfirmed when the tab is left', async () => {
    let made = false;
    const { page } = await openBackup({
      backup_status: () => made,
      setup_backup: () => ((made = true), CODE),
    });
    await page.getByRole('button', { name: 'Create recovery code' }).click();
    await page.getByLabel('Recovery code').waitFor();
    await page.getByRole('tab', { name: 'Accounts' }).click();
    await page.getByRole('tab', { name: 'Backup' }).click();
    await expect.poll(() => page.locator('h2 .x').first().innerText()).toBe('recovery code made');
    expect(await page.locator('.recovery').count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Create recovery code' }).count()).toBe(0);
  });

  it('reports exports, cancels and failures in the one message line', async () => {
    const { page, state } = await openBackup({
      backup_status: true,
      export_csv: '/home/sam/Corvelle export 2026-12-13.csv',
      export_pdf: null,
    });
    const message = page.locator('section.card').first().locator('[role=status]');
    await page.getByRole('button', { name: 'Export CSV…' }).click();
    await expect.poll(() => message.innerText()).toBe('CSV export saved to /home/sam/Corvelle export 2026-12-13.csv');
    await page.getByRole('button', { name: 'Export PDF…' }).click();
    await expect.poll(() => message.innerText()).toBe('Cancelled; nothing was saved.');
    state.failing.export_pdf = "couldn't save the file: Permission denied";
    await page.getByRole('button', { name: 'Export PDF…' }).click();
    await expect.poll(() => message.getAttribute('class')).toBe('bad');
    expect(await message.innerText()).toBe("couldn't save the file: Permission denied");
    expect(await page.getByRole('button', { name: 'Save backup…' }).isEnabled()).toBe(true);
  });

  it('shows a failed backup_status as not set up, and a refused code in the message', async () => {
    const { page, state } = await openBackup({
      setup_backup: () => {
        throw 'a recovery code already exists for these records';
      },
    }, { asked: true, askedQuiet: true, theme: 'dark', large: true });
    state.failing.backup_status = 'Corvelle is locked';
    await page.getByRole('tab', { name: 'Accounts' }).click();
    await page.getByRole('tab', { name: 'Backup' }).click();
    await page.getByRole('button', { name: 'Create recovery code' }).click();
    await expect.poll(() => page.locator('p.bad[role=status]').innerText()).toBe('a recovery code already exists for these records');
    await shot(page, 'backup-dark-large');
  });

  // Printed as the print dialog prints it (chromium's PDF of the page, letter size): one sheet
  // holding the code, in every look, on a window of any width; each first page is kept as a
  // picture for a person to look at.
  it.each([
    { name: 'light', look: { theme: 'light' }, width: 1280 },
    { name: 'dark', look: { theme: 'dark' }, width: 1280 },
    { name: 'large', look: { theme: 'light', large: true }, width: 1280 },
    { name: 'large-narrow', look: { theme: 'dark', large: true }, width: 380 },
  ])('prints the recovery code on one sheet ($name)', async ({ name, look, width }) => {
    const fake = fakeShell({ exists: true, unlocked: true, answers: { backup_status: false, setup_backup: CODE } });
    const { page } = await tab.open('/', { answer: fake.answer, look: { asked: true, askedQuiet: true, ...look }, width });
    await page.getByRole('tab', { name: 'Backup' }).click();
    await page.getByRole('button', { name: 'Create recovery code' }).click();
    await expect.poll(() => page.getByLabel('Recovery code').innerText()).toBe(CODE);
    await page.evaluate(() => document.fonts.ready);
    // Dark ink on the white sheet in every look (the dark look's own ink is nearly white), with
    // no background of the screen's behind it, in the code's box or any box around it: the
    // window's web view prints backgrounds.
    await page.emulateMedia({ media: 'print' });
    expect(await page.getByLabel('Recovery code').evaluate((e) => getComputedStyle(e).color)).toBe('rgb(43, 38, 31)');
    const backgrounds = await page.getByLabel('Recovery code').evaluate((code) => {
      const boxes = new Set<string>();
      for (let e = code; e !== document.documentElement; e = e.parentElement!) boxes.add(getComputedStyle(e).backgroundColor);
      return { boxes: [...boxes], sheet: getComputedStyle(document.documentElement).backgroundColor };
    });
    expect(backgrounds).toEqual({ boxes: ['rgba(0, 0, 0, 0)'], sheet: 'rgb(255, 255, 255)' });
    await page.emulateMedia({ media: null });
    const dir = mkdtempSync(join(tmpdir(), 'corvelle-print-'));
    try {
      for (const format of ['Letter', 'A4', 'A5']) {
        const pdf = join(dir, `code-${format}.pdf`);
        const margin = '0.5in';
        // With its backgrounds, as the window prints it.
        writeFileSync(
          pdf,
          await page.pdf({ format, printBackground: true, margin: { top: margin, bottom: margin, left: margin, right: margin } }),
        );
        const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8', timeout: 30_000 });
        expect(info, `${format}: ${info}`).toMatch(/^Pages:\s+1$/m);
        const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8', timeout: 30_000 });
        // On a narrow sheet in larger text the code may break after one of its dashes.
        expect(text.replace(/\s+/g, '')).toContain(CODE);
        expect(text).toContain('Your recovery code.');
        expect(text).not.toContain('Print');
        expect(text).not.toContain('A, B, C');
        mkdirSync(SHOTS, { recursive: true });
        execFileSync('pdftoppm', ['-png', '-r', '50', '-f', '1', '-l', '1', pdf, join(SHOTS, `backup-print-${name}-${format}`)], {
          timeout: 30_000,
        });
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
