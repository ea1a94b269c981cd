import { describe, expect, it } from 'vitest';
import { axeFindings } from './checks';
import { browserTab, ORIGIN, shot } from './harness';
import { DIR, fakeShell, PASSPHRASE, type FakeState } from './fakeShell';

const tab = browserTab();

const ASKED = { asked: true, askedQuiet: true };

async function start(initial: Partial<FakeState>, look: Record<string, unknown> | null = ASKED, extra = {}) {
  const fake = fakeShell(initial);
  const s = await tab.open('/', { answer: fake.answer, look, ...extra });
  await s.page.waitForSelector('main.lock');
  return { ...fake, s, page: s.page };
}

const texts = (sel: string) => tab.session.page.locator(sel).allInnerTexts();

describe('lock screen variants', () => {
  it.each([
    {
      name: 'unlock',
      state: { exists: true },
      label: 'Passphrase',
      button: 'Unlock',
      meter: false,
      warn: false,
      elsewhereForms: false,
    },
    {
      name: 'first-run',
      state: { exists: false },
      label: 'Choose a passphrase for Corvelle',
      button: 'Get started',
      meter: true,
      warn: false,
      elsewhereForms: true,
    },
    {
      name: 'start-fresh',
      state: { exists: false, missing: true, found_elsewhere: ['/home/sam/.local/share/old/vault', '/media/usb/Corvelle'] },
      label: 'Choose a passphrase for Corvelle',
      button: 'Start fresh',
      meter: true,
      warn: true,
      elsewhereForms: true,
    },
    {
      // records here: the earlier folders and the missing flag don't matter
      name: 'unlock-with-lost-flags',
      state: { exists: true, missing: true, found_elsewhere: ['/old'] },
      label: 'Passphrase',
      button: 'Unlock',
      meter: false,
      warn: false,
      elsewhereForms: false,
    },
  ])('$name', async ({ name, state, label, button, meter, warn, elsewhereForms }) => {
    const { page } = await start(state);
    await expect.poll(() => page.locator('form label').first().innerText()).toBe(label);
    const field = page.getByLabel(label);
    expect(await field.evaluate((e) => e === document.activeElement)).toBe(true);
    await field.fill('plum kite fern salt');
    expect(await page.locator('.meter').count()).toBe(meter ? 1 : 0);
    // Creating records asks twice; unlocking keeps one field.
    expect(await page.getByLabel('Type it again').count()).toBe(meter ? 1 : 0);
    if (meter) await page.getByLabel('Type it again').fill('plum kite fern salt');
    if (meter) expect(await page.locator('.meter').innerText()).toBe('Fair. OK. One more unrelated word makes it much harder to guess.');
    expect(await page.getByRole('button', { name: button, exact: true }).count()).toBe(1);
    expect(await page.locator('.warn[role=alert]').count()).toBe(warn ? 1 : 0);
    expect(await page.getByRole('button', { name: 'Open records from another folder…' }).count()).toBe(elsewhereForms ? 1 : 0);
    expect(await page.getByRole('button', { name: 'Restore from a backup…' }).count()).toBe(elsewhereForms ? 1 : 0);
    expect(await page.locator('.early').count()).toBe(elsewhereForms ? 1 : 0);
    expect(await texts('.lock > p.muted.small')).toEqual(
      elsewhereForms
        ? ['Your records are in the Corvelle folder on this computer. Show the folder',
          'At least 10 characters. A few unrelated words are easy to remember and hard to guess.']
        : ['Your records are in the Corvelle folder on this computer. Show the folder'],
    );
    if (warn) {
      expect(await texts('.warn p')).toEqual([
        "The records this app had open are no longer in their folder. Corvelle hasn't deleted anything. If you moved the folder, put it back or open it below; or restore a backup.",
        'Records from an earlier version of this app are at /home/sam/.local/share/old/vault. To use them, choose "Open records from another folder" below and pick that folder.',
        'Records from an earlier version of this app are at /media/usb/Corvelle. To use them, choose "Open records from another folder" below and pick that folder.',
      ]);
    }
    await shot(page, `lock-${name}`);
  });

  it.each([
    ['dark', { ...ASKED, theme: 'dark' }],
    ['large', { ...ASKED, large: true }],
  ])('first run in the %s look', async (name, look) => {
    const { page } = await start({ exists: false, found_elsewhere: ['/old/vault'] }, look);
    await page.getByLabel('Choose a passphrase for Corvelle').fill('Tk9#mQ2%vLx8^pW6');
    await shot(page, `lock-first-run-${name}`);
  });
});

describe('the passphrase form', () => {
  it.each([
    [{ exists: true }, 'Type your passphrase first.'],
    [{ exists: false }, 'Choose a passphrase first.'],
  ])('an empty field invokes nothing (%j)', async (state, text) => {
    const { page } = await start(state);
    const before = tab.session.commands().length;
    await page.locator('form button[type=submit]').click();
    await expect.poll(() => page.locator('p.bad[role=alert]').innerText()).toBe(text);
    expect(tab.session.commands().slice(before).filter((c) => c === 'unlock' || c === 'create_vault')).toEqual([]);
  });

  it('sends blanks unchanged and shows the service text', async () => {
    const { page } = await start({ exists: true });
    await page.getByLabel('Passphrase').fill('   ');
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await expect.poll(() => page.locator('p.bad').innerText()).toBe("That passphrase doesn't open these records.");
    expect(tab.session.calls.find((c) => c.command === 'unlock')!.payload).toEqual({ passphrase: '   ' });
  });

  it('shows the too-short text and a blank-only meter', async () => {
    const { page } = await start({ exists: false });
    const field = page.getByLabel('Choose a passphrase for Corvelle');
    await field.fill('   ');
    expect(await page.locator('.meter.weak').innerText()).toBe('Weak.');
    expect(await page.locator('.meter .bar > span').evaluate((e) => e.getBoundingClientRect().width)).toBe(0);
    await field.fill('short');
    await expect.poll(() => page.locator('.meter').innerText()).toBe('Weak. Use at least 10 characters.');
    await page.getByLabel('Type it again').fill('short');
    await page.getByRole('button', { name: 'Get started' }).click();
    await expect.poll(() => page.locator('p.bad').innerText()).toBe(
      'Choose a passphrase of at least 10 characters. A few unrelated words work well.',
    );
    expect(tab.session.calls.find((c) => c.command === 'create_vault')!.payload).toEqual({ passphrase: 'short', startNew: false });
    // A refused passphrase is chosen again from scratch: both fields are empty, the first has the focus.
    await expect.poll(() => field.evaluate((e) => e === document.activeElement)).toBe(true);
    expect([await field.inputValue(), await page.getByLabel('Type it again').inputValue()]).toEqual(['', '']);
  });

  it('asks for a new passphrase twice, until both match, and shows it on request', async () => {
    const { page } = await start({ exists: false });
    const first = page.getByLabel('Choose a passphrase for Corvelle');
    const again = page.getByLabel('Type it again');
    const differ = page.locator('#lock-differ');
    await first.fill(PASSPHRASE);
    // Submitting with the second field empty sends nothing and says why, beside that field.
    await page.getByRole('button', { name: 'Get started' }).click();
    await expect.poll(() => differ.innerText()).toBe('The two passphrases differ.');
    expect(await again.getAttribute('aria-describedby')).toBe('lock-differ');
    expect(await again.getAttribute('aria-invalid')).toBe('true');
    await again.fill(PASSPHRASE.slice(0, -1) + 'P');
    await page.keyboard.press('Enter');
    await page.waitForTimeout(200);
    expect(tab.session.commands()).not.toContain('create_vault');
    expect(await differ.count()).toBe(1);
    await shot(page, 'lock-first-run-differ');

    // Shown as plain text in both fields while the box is ticked.
    const types = () => page.locator('form input:not([type=checkbox])').evaluateAll((es) => es.map((e) => e.getAttribute('type')));
    expect(await types()).toEqual(['password', 'password']);
    await page.getByLabel('Show the passphrase').check();
    expect(await types()).toEqual(['text', 'text']);
    await page.getByLabel('Show the passphrase').uncheck();
    expect(await types()).toEqual(['password', 'password']);

    await again.fill(PASSPHRASE);
    expect(await differ.count()).toBe(0);
    expect(await again.getAttribute('aria-invalid')).toBeNull();
    await page.getByRole('button', { name: 'Get started' }).click();
    await page.waitForSelector('.shell');
    expect(tab.session.calls.filter((c) => c.command === 'create_vault').map((c) => c.payload)).toEqual([
      { passphrase: PASSPHRASE, startNew: false },
    ]);
  });

  it('says a wrong passphrase beside its field and selects it for typing again', async () => {
    const { page, state } = await start({ exists: true });
    const field = page.getByLabel('Passphrase');
    await field.fill('copper kettle harbour lamp');
    await page.keyboard.press('Enter');
    const error = page.locator('#lock-error[role=alert]');
    await expect.poll(() => error.innerText()).toBe("That passphrase doesn't open these records.");
    expect(await field.getAttribute('aria-describedby')).toBe('lock-error');
    expect(await field.getAttribute('aria-invalid')).toBe('true');
    // Right under the field, not at the foot of the screen.
    const [fieldBox, errorBox] = [await field.boundingBox(), await error.boundingBox()];
    expect(errorBox!.y - (fieldBox!.y + fieldBox!.height)).toBeLessThan(24);
    await expect
      .poll(() =>
        field.evaluate((e: HTMLInputElement) => [e === document.activeElement, e.selectionStart, e.selectionEnd]),
      )
      .toEqual([true, 0, 'copper kettle harbour lamp'.length]);
    await shot(page, 'lock-wrong-passphrase');
    // Typing replaces the wrong text.
    state.unlocked = true;
    await page.keyboard.type(PASSPHRASE);
    expect(await field.inputValue()).toBe(PASSPHRASE);
    await page.keyboard.press('Enter');
    await page.waitForSelector('.shell');
  });

  it('starts fresh only once the box is ticked, and says so', async () => {
    const { page } = await start({ exists: false, missing: true });
    await page.getByLabel('Choose a passphrase for Corvelle').fill(PASSPHRASE);
    await page.getByLabel('Type it again').fill(PASSPHRASE);
    const button = page.getByRole('button', { name: 'Start fresh', exact: true });
    expect(await button.isDisabled()).toBe(true);
    await page.getByLabel("Start fresh instead. My other records aren't opened, moved or changed.").check();
    await button.click();
    await page.waitForSelector('.shell');
    expect(tab.session.calls.find((c) => c.command === 'create_vault')!.payload).toEqual({ passphrase: PASSPHRASE, startNew: true });
  });
});

describe('other ways in', () => {
  it('offers the device only after it says it is on, and shows its failure', async () => {
    const { page, state } = await start({ exists: true, keychain: true });
    const device = page.getByRole('button', { name: "Unlock with this device's keychain" });
    await device.waitFor();
    state.failing.unlock_with_keychain = 'The check was cancelled. Use your passphrase, or try again.';
    await device.click();
    await expect.poll(() => page.locator('p.bad').innerText()).toBe('The check was cancelled. Use your passphrase, or try again.');
    delete state.failing.unlock_with_keychain;
    await device.click();
    await page.waitForSelector('.shell');
  });

  it('asks about the device only when records exist', async () => {
    await start({ exists: false, keychain: true });
    expect(tab.session.commands()).not.toContain('keychain_status');
    expect(await tab.session.page.getByRole('button', { name: /^Unlock with/ }).count()).toBe(0);
  });

  it.each([
    ['Open records from another folder…', 'open_existing_vault', 'The passphrase for those records', 'Choose folder and open'],
    ['Restore from a backup…', 'restore_backup', 'New passphrase for this device', 'Choose backup file and restore'],
  ])('%s: cancel changes nothing, a failure shows, success opens', async (opener, command, fieldLabel, submit) => {
    const { page, state } = await start({ exists: false });
    await page.getByRole('button', { name: opener }).click();
    const form = page.locator('form.restore');
    const go = form.getByRole('button', { name: submit });
    expect(await go.isDisabled()).toBe(true);
    if (command === 'restore_backup') {
      await form.getByLabel('Recovery code').fill('   ');
      await form.getByLabel(fieldLabel).fill('x');
      expect(await go.isDisabled()).toBe(true);
      await form.getByLabel('Recovery code').fill('abcde-12345-fghij-67890-klmno');
    } else {
      await form.getByLabel(fieldLabel).fill('x');
    }
    state.answers[command] = false;
    await go.click();
    await page.waitForTimeout(200);
    expect(await form.locator('.bad').count()).toBe(0);
    expect(await form.isVisible()).toBe(true);
    // Every submit empties the passphrase field, whatever the answer.
    expect(await form.getByLabel(fieldLabel).inputValue()).toBe('');

    state.failing[command] = 'That passphrase doesn\'t open the records in that folder.';
    await form.getByLabel(fieldLabel).fill('x');
    await go.click();
    await expect.poll(() => form.locator('p.bad[role=alert]').innerText()).toBe(
      "That passphrase doesn't open the records in that folder.",
    );
    expect(await form.getByLabel(fieldLabel).inputValue()).toBe('');
    delete state.failing[command];
    state.answers[command] = true;
    state.exists = state.unlocked = true;
    await form.getByLabel(fieldLabel).fill('x');
    await go.click();
    await page.waitForSelector('.shell');
    if (command === 'restore_backup') {
      expect(tab.session.calls.find((c) => c.command === command)!.payload).toEqual({
        code: 'abcde-12345-fghij-67890-klmno',
        passphrase: 'x',
      });
    }
  });

  it('reveals the folder and ignores a failure', async () => {
    const { page, state } = await start({ exists: true });
    state.failing.reveal_folder = "couldn't open the file manager: no such program";
    await page.getByRole('button', { name: 'Show the folder' }).click();
    await page.waitForTimeout(200);
    expect(tab.session.commands()).toContain('reveal_folder');
    expect(await page.locator('p.bad').count()).toBe(0);
    expect(await page.locator('.lock').innerText()).not.toContain(DIR);
  });
});

// The set-up screen as it is answered: a click aimed at one of its controls must land on it, so
// none moves while the passphrase is typed (the meter and its hint come), typed again (the
// mismatch comes and goes) and the questions are answered (standard text: larger text moves
// everything, as asked).
describe('the set-up screen', () => {
  it.each([
    [1280, 820],
    [380, 700],
  ])('keeps its controls where they are as it is answered at %i px', async (width, height) => {
    const { page } = await start({ exists: false }, null, { width, height });
    const controls = page.locator('main.lock').locator('input, button');
    await controls.first().waitFor();
    const boxes = () =>
      controls.evaluateAll((els) =>
        els.map((e) => {
          const r = e.getBoundingClientRect();
          const name = e instanceof HTMLInputElement ? e.labels?.[0]?.innerText.trim() : e.textContent?.trim();
          return `${name}: ${Math.round(r.x)},${Math.round(r.y + window.scrollY)} ${Math.round(r.width)}x${Math.round(r.height)}`;
        }),
      );
    const start0 = await boxes();
    expect(start0.length).toBe(11);
    await shot(page, `setup-${width}-before`);
    const steps: [string, () => Promise<unknown>][] = [
      ['first letter', () => page.getByLabel('Choose a passphrase for Corvelle').pressSequentially('p')],
      ['short', () => page.getByLabel('Choose a passphrase for Corvelle').fill('plum kite')],
      ['weak', () => page.getByLabel('Choose a passphrase for Corvelle').fill('plum kite fern')],
      ['fair', () => page.getByLabel('Choose a passphrase for Corvelle').fill('plum kite fern salt')],
      ['strong', () => page.getByLabel('Choose a passphrase for Corvelle').fill('plum kite fern salt 7 harbour')],
      ['neutral names', () => page.getByRole('button', { name: 'Use neutral names' }).click()],
      ['typed again, partly', () => page.getByLabel('Type it again').fill('plum kite')],
      ['typed again', () => page.getByLabel('Type it again').fill('plum kite fern salt 7 harbour')],
      ['standard text', () => page.getByRole('button', { name: 'Keep standard' }).click()],
      ['shown', () => page.getByLabel('Show the passphrase').check()],
    ];
    const moved: Record<string, string[]> = {};
    for (const [step, act] of steps) {
      await act();
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const now = await boxes();
      const diff = now.filter((b, i) => b !== start0[i]);
      if (diff.length > 0 || now.length !== start0.length) moved[step] = diff;
    }
    await shot(page, `setup-${width}-after`);
    expect(moved).toEqual({});
    // Each answer shows where its question was.
    expect(await page.locator('.sealed button[aria-pressed=true]').allInnerTexts()).toEqual(['Keep standard', 'Use neutral names']);
    expect(await page.locator('.meter').innerText()).toBe('Strong. Hard to guess. Write it down somewhere safe, or keep your recovery code.');
    expect(await axeFindings(page)).toEqual([]);
  });
});

describe('the look questions', () => {
  it('are answered once, saved at once and not asked again', async () => {
    const { page } = await start({ exists: true }, null);
    expect(await page.getByRole('group').evaluateAll((gs) => gs.map((g) => g.getAttribute('aria-label')))).toEqual([
      'Text size',
      'Neutral names',
    ]);
    await shot(page, 'lock-questions');
    // Answered from the keyboard: the focus moves on to the next question, then to the
    // passphrase; each question stays where it was with its answer shown, until the screen goes.
    const focused = () => page.evaluate(() => `${document.activeElement?.tagName}: ${document.activeElement?.textContent}`);
    const pressed = () => page.locator('.sealed button[aria-pressed=true]').allInnerTexts();
    await page.getByRole('button', { name: 'Larger text' }).focus();
    await page.keyboard.press('Enter');
    expect(await page.evaluate(() => document.documentElement.dataset.size)).toBe('large');
    await expect.poll(focused).toBe('BUTTON: Use neutral names');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('lock-passphrase');
    expect(await pressed()).toEqual(['Larger text', 'Use neutral names']);
    await page.reload();
    await page.waitForSelector('main.lock');
    expect(await page.getByRole('group').count()).toBe(0);
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('vault-look')!))).toEqual({
      theme: 'auto',
      large: true,
      quiet: true,
      asked: true,
      askedQuiet: true,
    });
  });
});

describe('root', () => {
  it('shows the idle notice after "vault-locked", also when already locked', async () => {
    const { page, state } = await start({ exists: true });
    state.unlocked = true;
    await page.getByLabel('Passphrase').fill(PASSPHRASE);
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await page.waitForSelector('.shell');
    state.unlocked = false;
    await tab.session.emit('vault-locked');
    await expect.poll(() => page.locator('.notice[role=status]').innerText()).toBe('Locked after 5 minutes without activity.');
    await tab.session.emit('vault-locked');
    await expect.poll(() => page.locator('.notice[role=status]').innerText()).toBe('Locked after 5 minutes without activity.');
    await shot(page, 'lock-idle-notice');
    // a way in clears it
    await page.getByLabel('Passphrase').fill(PASSPHRASE);
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await page.waitForSelector('.shell');
    await page.getByRole('button', { name: 'Lock', exact: true }).click();
    await page.waitForSelector('main.lock');
    expect(await page.locator('.notice[role=status]').count()).toBe(0);
  });

  it('shows the idle notice when started afresh after an idle lock, once', async () => {
    const fake = fakeShell({ exists: true, unlocked: false });
    const s = await tab.open('/#idle-locked', { answer: fake.answer, look: ASKED });
    await s.page.waitForSelector('main.lock');
    expect(await s.page.locator('.notice[role=status]').innerText()).toBe('Locked after 5 minutes without activity.');
    await shot(s.page, 'lock-idle-notice-after-restart');
    // the window is told once that the lock screen is drawn: it shows a page started afresh then
    await expect.poll(() => s.commands().filter((c) => c === 'lock_screen_drawn').length).toBe(1);
    // the mark leaves the address, so a reload shows the plain lock screen
    expect(new URL(s.page.url()).hash).toBe('');
    await s.page.reload();
    await s.page.waitForSelector('main.lock');
    expect(await s.page.locator('.notice[role=status]').count()).toBe(0);
  });

  // What a page on standby did before it was shown: whether the main shell was ever drawn, what
  // took the focus, and what was typed.
  const WATCH_STANDBY = () => {
    const w = window as unknown as { seen: { shell: boolean; focused: string[]; typed: number } };
    w.seen = { shell: false, focused: [], typed: 0 };
    new MutationObserver(() => {
      if (document.querySelector('.shell')) w.seen.shell = true;
    }).observe(document, { childList: true, subtree: true });
    document.addEventListener('focusin', (e) => w.seen.focused.push((e.target as HTMLElement).id || (e.target as HTMLElement).tagName), true);
    document.addEventListener('input', () => w.seen.typed++, true);
  };

  // What the lock screen showed each time the page told the window it is drawn: the notice, what
  // had the focus, and the theme.
  const WATCH_DRAWN = () => {
    const w = window as unknown as { drawn: { notice: string | null; focus: string | null; theme: string | undefined }[] };
    w.drawn = [];
    const handler = (window as unknown as { webkit: { messageHandlers: { corvelle: { postMessage(m: { cmd: string }): Promise<unknown> } } } })
      .webkit.messageHandlers.corvelle;
    const post = handler.postMessage;
    handler.postMessage = (m) => {
      if (m.cmd === 'lock_screen_drawn')
        w.drawn.push({
          notice: document.querySelector('main.lock .notice[role=status]')?.textContent ?? null,
          focus: document.hasFocus() ? (document.activeElement?.id ?? null) : null,
          theme: document.documentElement.dataset.theme,
        });
      return post(m);
    };
  };
  const drawnSaid = (s: { page: import('playwright-core').Page }) =>
    s.page.evaluate(() => (window as unknown as { drawn: { notice: string | null; focus: string | null; theme: string | undefined }[] }).drawn);

  it('waits on the lock screen on standby whatever the records say, drawing nothing else, until shown', async () => {
    // loaded out of sight while the records are open, with the look questions not answered yet:
    // it draws the lock screen alone, asks only what that screen asks, takes no focus, and says
    // it is ready
    const fake = fakeShell({ exists: true, unlocked: true, keychain: false });
    const s = await tab.open(null, { answer: fake.answer, look: { asked: false, askedQuiet: false } });
    await s.page.addInitScript(WATCH_STANDBY);
    await s.page.addInitScript(WATCH_DRAWN);
    await s.page.goto(`${ORIGIN}/#standby`);
    await expect.poll(() => s.commands().includes('lock_screen_drawn')).toBe(true);
    expect(await s.page.locator('main.lock input[type=password]').count()).toBe(1);
    expect([...new Set(s.commands())].sort()).toEqual(['keychain_status', 'lock_screen_drawn', 'status']);
    expect(await s.page.locator('main.lock .sealed').count()).toBe(2);
    expect(await s.page.evaluate(() => document.activeElement === document.body)).toBe(true);
    // beneath the shown page, it is none of a screen reader's until shown
    expect(await s.page.locator('#root').getAttribute('aria-hidden')).toBe('true');

    // Meanwhile, in the window's page: both questions answered, larger text chosen (another page
    // of the same storage, whose change this page follows), and the device unlock turned on
    // outside this page.
    await s.context.route(`${ORIGIN}/other.html`, (r) => r.fulfill({ status: 200, contentType: 'text/html', body: '<!doctype html><title>other</title>' }));
    const other = await s.context.newPage();
    await other.goto(`${ORIGIN}/other.html`);
    await other.evaluate(() => localStorage.setItem('vault-look', JSON.stringify({ theme: 'auto', large: true, quiet: false, asked: true, askedQuiet: true })));
    await other.close();
    await expect.poll(() => s.page.evaluate(() => document.documentElement.dataset.size)).toBe('large');
    await expect.poll(() => s.page.locator('main.lock .sealed').count()).toBe(0);
    fake.state.keychain = true;

    // The records are locked for idleness and this page shown.
    fake.state.unlocked = false;
    const statuses = s.commands().filter((c) => c === 'status').length;
    const asked = s.commands().filter((c) => c === 'keychain_status').length;
    await s.emit('page-shown', { idle: true });
    await expect.poll(() => s.page.locator('.notice[role=status]').count()).toBe(1);
    expect(await s.page.locator('.notice[role=status]').innerText()).toBe('Locked after 5 minutes without activity.');
    expect(new URL(s.page.url()).hash).toBe('');
    expect(await s.page.locator('#root').getAttribute('aria-hidden')).toBeNull();
    // the records' state and the device unlock asked again: its button is there
    await expect.poll(() => s.commands().filter((c) => c === 'status').length).toBe(statuses + 1);
    await expect.poll(() => s.commands().filter((c) => c === 'keychain_status').length).toBe(asked + 1);
    await s.page.getByRole('button', { name: "Unlock with this device's keychain" }).waitFor();
    // the field has the focus, for the first time
    await expect.poll(() => s.page.evaluate(() => document.activeElement?.id)).toBe('lock-passphrase');
    const seen = await s.page.evaluate(() => (window as unknown as { seen: { shell: boolean; focused: string[]; typed: number } }).seen);
    expect(seen).toEqual({ shell: false, focused: ['lock-passphrase'], typed: 0 });
    // The window keeps the page out of sight until it says, a second time, that its lock screen
    // is drawn: by then the notice is drawn and the field has the focus, so the first frame seen
    // has both.
    await expect.poll(() => s.commands().filter((c) => c === 'lock_screen_drawn').length).toBe(2);
    expect((await drawnSaid(s))[1]).toEqual({ notice: 'Locked after 5 minutes without activity.', focus: 'lock-passphrase', theme: 'auto' });
    await shot(s.page, 'lock-shown-from-standby-idle');

    // typed at once, the passphrase opens the records
    await s.page.keyboard.type(PASSPHRASE);
    await s.page.keyboard.press('Enter');
    await s.page.waitForSelector('.shell');
    expect(s.calls.find((c) => c.command === 'unlock')!.payload).toEqual({ passphrase: PASSPHRASE });
  });

  it('shown from standby after the user\'s own lock: no notice, and the look as stored then', async () => {
    const fake = fakeShell({ exists: true, unlocked: false });
    const s = await tab.open(null, { answer: fake.answer, look: { asked: false, askedQuiet: false } });
    await s.page.addInitScript(WATCH_DRAWN);
    await s.page.goto(`${ORIGIN}/#standby`);
    await expect.poll(() => s.commands().includes('lock_screen_drawn')).toBe(true);
    expect(await s.page.locator('main.lock .sealed').count()).toBe(2);
    // answered in the window's page where no change reaches this one as it happens
    await s.page.evaluate(() => localStorage.setItem('vault-look', JSON.stringify({ theme: 'dark', large: false, quiet: true, asked: true, askedQuiet: true })));
    await s.emit('page-shown', { idle: false });
    await expect.poll(() => s.page.locator('main.lock .sealed').count()).toBe(0);
    expect(await s.page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
    expect(await s.page.locator('.notice[role=status]').count()).toBe(0);
    await expect.poll(() => s.page.evaluate(() => document.activeElement?.id)).toBe('lock-passphrase');
    // drawn so before the window shows it
    await expect.poll(() => s.commands().filter((c) => c === 'lock_screen_drawn').length).toBe(2);
    expect((await drawnSaid(s))[1]).toEqual({ notice: null, focus: 'lock-passphrase', theme: 'dark' });
    await shot(s.page, 'lock-shown-from-standby-dark');
  });

  // After the user's own lock (Lock, Hide now), where the user now is, the field in its label's
  // words, is told to the window once, however the lock screen came; after an idle lock its
  // notice is said instead, and a lock screen the program opens with says nothing of itself.
  it.each([
    { name: 'started afresh after the user\'s lock', how: 'locked', said: ['Passphrase'] },
    { name: 'shown from standby after the user\'s lock', how: 'standby-user', said: ['Passphrase'] },
    { name: 'this page locked', how: 'here', said: ['Passphrase'] },
    { name: 'shown from standby after an idle lock', how: 'standby-idle', said: ['Locked after 5 minutes without activity.'] },
    { name: 'started afresh after an idle lock', how: 'idle-locked', said: ['Locked after 5 minutes without activity.'] },
    { name: 'the program opened', how: '', said: [] },
  ])('says where the user is once: $name', async ({ how, said }) => {
    const fake = fakeShell({ exists: true, unlocked: how === 'here' });
    const s = await tab.open(null, { answer: fake.answer, look: ASKED });
    await s.page.goto(`${ORIGIN}/${how === 'here' ? '' : how.startsWith('standby') ? '#standby' : `#${how}`}`);
    const told = () => s.calls.filter((c) => c.command === 'announce').map((c) => String(c.payload.text));
    let from = 0;
    if (how === 'here') {
      // (What the main shell told as it opened is not this.)
      await expect.poll(told).toEqual(['Statements']);
      from = 1;
      await s.page.getByRole('button', { name: 'Lock', exact: true }).click();
      await s.page.waitForSelector('main.lock');
    } else if (how.startsWith('standby')) {
      await expect.poll(() => s.commands().includes('lock_screen_drawn')).toBe(true);
      await s.emit('page-shown', { idle: how === 'standby-idle' });
    }
    await expect.poll(() => s.page.evaluate(() => document.activeElement?.id)).toBe('lock-passphrase');
    const toldHere = () => told().slice(from);
    if (said.length > 0) await expect.poll(toldHere).toEqual(said);
    await s.page.waitForTimeout(1200);
    expect(toldHere()).toEqual(said);
    expect(new URL(s.page.url()).hash).toBe('');
  });

  // Hide now: the window is hidden as it locks, a moment after the page is shown on a busy machine,
  // so that the page may have the focus meanwhile. The lock screen gives its field the focus only as
  // the window says it is back, and tells nothing itself: the window's return does, once. A key
  // typed before moves the focus there at once, and lands in the field.
  it.each([{ keysFirst: false }, { keysFirst: true }])(
    'after Hide now, gives the field the focus on the window\'s return and tells it once (keys first: $keysFirst)',
    async ({ keysFirst }) => {
      const fake = fakeShell({ exists: true, unlocked: false });
      const s = await tab.open(null, { answer: fake.answer, look: ASKED });
      await s.page.goto(`${ORIGIN}/#standby`);
      const told = () => s.calls.filter((c) => c.command === 'announce').map((c) => String(c.payload.text));
      const focusedId = () => s.page.evaluate(() => document.activeElement?.id ?? '');
      await expect.poll(() => s.commands().includes('lock_screen_drawn')).toBe(true);
      await s.emit('page-shown', { idle: false, away: true });
      await s.page.waitForTimeout(1200);
      expect(await s.page.evaluate(() => document.hasFocus())).toBe(true);
      expect(await focusedId()).toBe('');
      expect(told()).toEqual([]);
      if (keysFirst) {
        await s.page.keyboard.type('ab');
        expect(await focusedId()).toBe('lock-passphrase');
        expect(told()).toEqual([]);
      }
      await s.emit('focus-back', null);
      await expect.poll(told).toEqual(['Passphrase password text.']);
      expect(await focusedId()).toBe('lock-passphrase');
      await s.page.waitForTimeout(700);
      expect(told()).toEqual(['Passphrase password text.']);
      expect(await s.page.evaluate(() => (document.activeElement as HTMLInputElement).value)).toBe(keysFirst ? 'ab' : '');
    },
  );

  // The window's focus as Hide now hides it is no return: only the focus after the window was out
  // of sight gives the field the focus (as the web view takes the keyboard back, before the window
  // says it is back), and the return tells it, once.
  it('after Hide now, gives the field the focus with the window\'s focus only once it was out of sight', async () => {
    const fake = fakeShell({ exists: true, unlocked: false });
    const s = await tab.open(null, { answer: fake.answer, look: ASKED });
    await s.page.goto(`${ORIGIN}/#standby`);
    const told = () => s.calls.filter((c) => c.command === 'announce').map((c) => String(c.payload.text));
    const focusedId = () => s.page.evaluate(() => document.activeElement?.id ?? '');
    const visibility = (state: string) =>
      s.page.evaluate((v) => {
        Object.defineProperty(document, 'visibilityState', { get: () => v, configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      }, state);
    await expect.poll(() => s.commands().includes('lock_screen_drawn')).toBe(true);
    await s.emit('page-shown', { idle: false, away: true });
    // The window's focus reaching the page as the window goes.
    await s.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await s.page.waitForTimeout(300);
    expect(await focusedId()).toBe('');
    await visibility('hidden');
    await s.page.waitForTimeout(300);
    expect(await focusedId()).toBe('');
    await visibility('visible');
    await s.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await expect.poll(focusedId).toBe('lock-passphrase');
    expect(told()).toEqual([]);
    await s.emit('focus-back', null);
    await expect.poll(told).toEqual(['Passphrase password text.']);
    await s.page.waitForTimeout(700);
    expect(told()).toEqual(['Passphrase password text.']);
  });

  it('replaces everything with the stopped screen for good', async () => {
    const { page, state } = await start({ exists: true, unlocked: false });
    state.unlocked = true;
    await page.getByLabel('Passphrase').fill(PASSPHRASE);
    await page.keyboard.press('Enter');
    await page.waitForSelector('.shell');
    await tab.session.emit('vault-stopped', 'the records service stopped');
    const stopped = page.locator('main.stopped.card[role=alert]');
    await expect.poll(() => stopped.innerText()).toBe(
      "Part of Corvelle stopped\n\nYour statements are safe on this computer, but this window can't reach them any more. Quit Corvelle and open it again, then unlock as usual.",
    );
    state.unlocked = false;
    await tab.session.emit('vault-locked');
    await page.waitForTimeout(200);
    expect(await page.locator('main.lock, .shell').count()).toBe(0);
    await shot(page, 'stopped');
  });

  it('shows nothing while the first status fails', async () => {
    const s = await tab.open('/', { answer: fakeShell({ failing: { status: 'no' } }).answer, look: ASKED });
    await s.page.waitForTimeout(300);
    expect(await s.page.locator('#root').innerHTML()).toBe('');
  });
});
