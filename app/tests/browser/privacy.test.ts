import { describe, expect, it } from 'vitest';
import { browserTab, shot } from './harness';
import { namesAsTold } from './checks';
import { fakeShell } from './fakeShell';

const tab = browserTab();

const ENFORCED =
  'Corvelle turns off its own internet access as it starts, before it opens your records: from then on Linux refuses every internet connection that the part of Corvelle that holds your key and reads your statements tries to open, and the same goes for the web component that draws its window. A setting built into Corvelle stops its window loading anything from the internet. That component\'s crash reports stay on this computer.';
const NEVER = [
  'no account with us',
  'no telemetry or analytics',
  'no crash reports from Corvelle unless you choose to send one',
  'no AI connector of any kind',
];
const reach = (firewall: boolean) => ({
  version: '0.1.0',
  os: 'Linux',
  reaches: [],
  enforced: ENFORCED,
  firewall,
  never: NEVER,
  source: "Corvelle's code is not open source and hasn't been independently audited yet.",
});
const ABOUT = 'Corvelle 0.1.0 on linux (x86_64)';

async function openPrivacy(answers: Record<string, unknown> = {}, look: Record<string, unknown> = { asked: true, askedQuiet: true }, failing: Record<string, string> = {}) {
  const fake = fakeShell({ exists: true, unlocked: true, answers: { reach_info: reach(true), feedback_about: ABOUT, ...answers }, failing });
  const s = await tab.open('/', { answer: fake.answer, look });
  await s.page.getByRole('tab', { name: 'Privacy' }).click();
  await s.page.locator('h2', { hasText: 'How Corvelle looks' }).waitFor();
  return { ...fake, page: s.page };
}

const calls = (command: string) => tab.session.calls.filter((c) => c.command === command).map((c) => c.payload);
const panel = (heading: string) => tab.session.page.locator('section.panel').filter({ has: tab.session.page.locator('h2', { hasText: heading }) });

describe('privacy screen', () => {
  it('shows the panels in order, and look buttons persist across a reload', async () => {
    const { page } = await openPrivacy();
    await panel('What this app can reach').waitFor();
    await panel('Feedback').locator('p', { hasText: ABOUT }).waitFor();
    expect(await page.locator('.content > section.panel > h2').allInnerTexts()).toEqual([
      'How Corvelle looks',
      'Ask an AI, without giving it your data',
      'Unlocking on this device',
      'What this app can reach',
      'Feedback',
    ]);
    const look = panel('How Corvelle looks');
    await look.getByRole('button', { name: 'Dark' }).click();
    await look.getByRole('button', { name: 'Larger text' }).click();
    await look.getByLabel(/Quiet names/).check();
    expect(await page.getByRole('tab').nth(3).innerText()).toBe('Reports');
    await page.reload();
    await page.getByRole('tab', { name: 'Privacy' }).click();
    await expect.poll(() => look.getByRole('button', { name: 'Dark' }).getAttribute('aria-pressed')).toBe('true');
    expect(await look.getByRole('button', { name: 'Larger text' }).getAttribute('aria-pressed')).toBe('true');
    expect(await look.getByRole('button', { name: 'Light' }).getAttribute('aria-pressed')).toBe('false');
    expect(await look.getByLabel(/Quiet names/).isChecked()).toBe(true);
    expect(await page.evaluate(() => [document.documentElement.dataset.theme, document.documentElement.dataset.size])).toEqual(['dark', 'large']);
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem('vault-look')))!)).toEqual({
      theme: 'dark', large: true, quiet: true, asked: true, askedQuiet: true,
    });
    await panel('What this app can reach').waitFor();
    await shot(page, 'privacy-dark-large');
  });

  it('hand-off: sends trimmed words, shows blocked lines or the text, and copies', async () => {
    const { state } = await openPrivacy();
    const p = panel('Ask an AI');
    state.answers.handoff_summary = { text: '', blocked: [[3, 'a name from your accounts'], [7, 'a blocked word']] };
    await p.getByLabel('From').fill('2024-01-01');
    await p.getByLabel('Also block these words').fill(' Ruth ,, Maple Street , ');
    await p.getByRole('button', { name: 'Make summary' }).click();
    await expect.poll(() => p.locator('.bad[role=alert] li').allInnerTexts()).toEqual([
      'Line 3: a name from your accounts',
      'Line 7: a blocked word',
    ]);
    expect(await p.locator('.bad p').innerText()).toBe(
      'Not made: the privacy check found something that could identify you. Nothing was shown.',
    );
    expect(await p.locator('textarea').count()).toBe(0);
    expect(calls('handoff_summary')[0]).toEqual({ from: '2024-01-01', to: null, extra: ['Ruth', 'Maple Street'] });

    const lines = Array.from({ length: 40 }, (_, i) => `Line ${i + 1}: Groceries 120.00`);
    state.answers.handoff_summary = { text: lines.join('\n'), blocked: [] };
    await p.getByRole('button', { name: 'Make summary' }).click();
    const area = p.getByLabel('Summary to review');
    await expect.poll(() => area.getAttribute('rows')).toBe('24');
    expect(await p.locator('.bad').count()).toBe(0);
    state.answers.handoff_summary = { text: 'a\nb\nc', blocked: [] };
    await p.getByRole('button', { name: 'Make summary' }).click();
    await expect.poll(() => area.getAttribute('rows')).toBe('4');
    // the headless browser refuses the clipboard: the old copy command stands in
    await p.getByRole('button', { name: 'Copy' }).click();
    await expect.poll(() => p.locator('.notice[role=status]').innerText()).toBe('Copied. Paste it where you choose.');

    state.failing.handoff_summary = '"2024-13-01" isn\'t a date';
    await p.getByRole('button', { name: 'Make summary' }).click();
    await expect.poll(() => p.locator('.notice').innerText()).toBe('"2024-13-01" isn\'t a date');
    expect(await p.locator('textarea').count()).toBe(0);
  });

  it('device unlock: the keychain texts, turning it on and off, and a refused check', async () => {
    const { state } = await openPrivacy();
    const p = panel('Unlocking on this device');
    await expect.poll(() => p.locator('p.muted').innerText()).toBe(
      "Unlock with this device's keychain instead of typing your passphrase. Your desktop keychain keeps the key. Your passphrase still works. Only turn this on for a computer that's yours alone.",
    );
    await p.getByRole('button', { name: "Unlock with this device's keychain" }).click();
    await expect.poll(() => p.locator('p.muted').innerText()).toBe(
      "this device's keychain can unlock Corvelle on this device. Your desktop keychain keeps the key. Your passphrase still works, and is what you'll need on a new device.",
    );
    state.failing.disable_keychain = "This computer didn't confirm it's you. Use your passphrase, or try again.";
    await p.getByRole('button', { name: "Stop using this device's keychain" }).click();
    await expect.poll(() => p.locator('p.bad[role=alert]').innerText()).toBe(
      "This computer didn't confirm it's you. Use your passphrase, or try again.",
    );
    expect(await p.getByRole('button').isEnabled()).toBe(true);
    expect(tab.session.commands().filter((c) => c === 'keychain_status')).toHaveLength(1);
  });

  it('a failed keychain status shows the fallback kind with unlocking off', async () => {
    const { page } = await openPrivacy({}, undefined, { keychain_status: 'the keychain isn\'t available: no Secret Service' });
    const p = panel('Unlocking on this device');
    await expect.poll(() => p.getByRole('button').innerText()).toBe("Unlock with this device's keychain");
    expect(await page.locator('.bad').count()).toBe(0);
  });

  it('reach: the filter line, the check that ends blocked, and the licences once', async () => {
    const { page } = await openPrivacy();
    const p = page.locator('#check-yourself');
    await p.waitFor();
    expect(await p.locator('p').first().innerText()).toBe('Nothing. This version is built not to connect to anything.');
    expect(await p.locator('p.muted').first().innerText()).toBe(ENFORCED);
    expect(await p.locator('p.small.muted').first().innerText()).toBe(
      'Checked just now: Linux is refusing this copy of Corvelle any internet connection.',
    );
    expect(await p.locator('.warn').count()).toBe(0);
    expect(await p.locator('ul.plain-list li').allInnerTexts()).toEqual(NEVER.map((n) => `✓ ${n}`));
    expect(await p.locator('h3 + ul li').nth(1).innerText()).toBe(
      'No network: press Check now; the app tries to reach the internet and reports that it was blocked. Corvelle\'s start-up network filter is listed as "Seccomp: 2" in its process status (/proc/<pid>/status).',
    );
    expect(await p.getByText('Corvelle 0.1.0 on Linux.').count()).toBe(1);

    await p.getByRole('button', { name: 'Check now' }).click();
    await expect
      .poll(() => p.locator('[role=status]').innerText())
      .toMatch(/^Blocked: the app couldn't reach the internet \(\d{1,2}:\d{2}:\d{2}\s?[AP]M\)\.$/);
    // the policy's refusal is what the check shows; it is the only complaint
    // (the policy's report comes as an event of its own, which may follow the refused fetch)
    await expect.poll(() => tab.session.problems.some((x) => /policy violation/.test(x))).toBe(true);
    expect(tab.session.problems.every((x) => /connect-src|reach-check|Content Security Policy|Failed to fetch/i.test(x))).toBe(true);
    tab.session.problems.length = 0;

    let loads = 0;
    page.on('request', (r) => {
      if (r.url().includes('third-party-licenses')) loads++;
    });
    const details = p.locator('details');
    // Told as a button that says whether it is expanded, and opened and closed from the keyboard.
    const summary = details.getByRole('button', { name: 'Third-party licences' });
    expect(await summary.getAttribute('aria-expanded')).toBe('false');
    await summary.focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => summary.getAttribute('aria-expanded')).toBe('true');
    await page.keyboard.press('Space');
    await expect.poll(() => details.getAttribute('open')).toBe(null);
    // The state told follows the closing: the details' toggle event comes after it, in a task of its own.
    await expect.poll(() => summary.getAttribute('aria-expanded')).toBe('false');
    await details.locator('summary').click();
    await expect.poll(() => summary.getAttribute('aria-expanded')).toBe('true');
    await expect.poll(() => details.locator('pre.licences').innerText()).toMatch(/^Corvelle: third-party licences/);
    // The list the keyboard scrolls is named, as every control here.
    expect(await namesAsTold(page)).toEqual([]);
    await details.locator('summary').click();
    await details.locator('summary').click();
    await page.waitForTimeout(200);
    expect(loads).toBe(1);
    await shot(page, 'privacy-reach');
  });

  it('reach: the warning when the filter is off, and a list that could not be loaded is not retried', async () => {
    const { page } = await openPrivacy({ reach_info: reach(false) });
    let loads = 0;
    await page.route(/third-party-licenses/, (r) => {
      loads++;
      return r.abort('failed');
    });
    const p = page.locator('#check-yourself');
    await expect.poll(() => p.locator('p.warn').innerText()).toBe(
      "Corvelle couldn't turn off its internet access on this computer, so only its own settings keep it offline. Restarting Corvelle tries again.",
    );
    expect(await p.getByText('Checked just now').count()).toBe(0);
    const details = p.locator('details');
    await details.locator('summary').click();
    await expect.poll(() => details.locator('pre.licences').innerText()).toBe("The list couldn't be loaded.");
    await details.locator('summary').click();
    await details.locator('summary').click();
    await page.waitForTimeout(200);
    expect(loads).toBe(1);
    tab.session.problems.length = 0;
  });

  it('leaves the reach panel out when reach_info fails, and mails feedback', async () => {
    const { page, state } = await openPrivacy({}, undefined, { reach_info: 'no' });
    const p = panel('Feedback');
    await p.locator('p', { hasText: ABOUT }).waitFor();
    expect(await page.locator('#check-yourself').count()).toBe(0);
    state.failing.feedback_mail = "couldn't open your email app (xdg-open: not found)";
    await p.getByRole('button', { name: 'Send feedback…' }).click();
    await expect.poll(() => p.locator('[role=status]').innerText()).toBe("couldn't open your email app (xdg-open: not found)");
    expect(calls('feedback_mail')).toEqual([{ subject: 'Corvelle feedback', body: `${ABOUT}\n\n(Write your feedback here.)` }]);
    await p.getByRole('button', { name: 'No email opened? Copy the message' }).click();
    await expect
      .poll(() => p.locator('[role=status]').innerText())
      .toMatch(/^(Copied\. Paste it into a new email in whatever email you use\.|Couldn't copy here; use Save as a file instead, or select the text above and copy it\.)$/);
  });
});

// The window says when it has the keyboard back (Alt+Tab, a desktop dialog closed): a text field
// (a date's too) is told to the window and keeps its focus, its text and its caret; any other
// control takes its focus anew, which a screen reader names.
describe('back from another window', () => {
  it('tells a text field and a date where they stand, and focuses a button anew', async () => {
    const { page } = await openPrivacy();
    const hand = panel('Ask an AI, without giving it your data');
    const told = () => calls('announce').map((p) => String(p.text));
    const focusins = () =>
      page.evaluate(() => {
        const w = window as unknown as { focusins?: number };
        if (w.focusins === undefined) {
          w.focusins = 0;
          document.addEventListener('focusin', () => w.focusins!++);
        }
        return w.focusins;
      });
    const words = hand.getByLabel('Also block these words');
    await words.click();
    await page.keyboard.type('rent, bank');
    await page.keyboard.press('ArrowLeft');
    await focusins();
    const before = told().length;
    await tab.session.emit('focus-back', null);
    await expect.poll(() => told().slice(before)).toEqual(['Also block these words entry rent, bank.']);
    expect(await focusins()).toBe(0);
    expect(await words.evaluate((e) => [e === document.activeElement, (e as HTMLInputElement).selectionStart])).toEqual([true, 9]);

    // A date is a text field: told by its name and the date it holds, its caret where it was.
    const from = hand.getByLabel('From');
    await from.click();
    await page.keyboard.type('09/12/2026');
    await page.keyboard.press('ArrowLeft');
    const focused = await focusins();
    const beforeDate = told().length;
    await tab.session.emit('focus-back', null);
    await expect.poll(() => told().slice(beforeDate)).toEqual(['From entry 09/12/2026.']);
    expect(await focusins()).toBe(focused);
    expect(await from.evaluate((e) => [e === document.activeElement, (e as HTMLInputElement).selectionStart])).toEqual([true, 9]);

    const make = hand.getByRole('button', { name: 'Make summary' });
    await make.focus();
    const n = await focusins();
    const beforeButton = told().length;
    await tab.session.emit('focus-back', null);
    await expect.poll(focusins).toBe(n + 1);
    expect(await make.evaluate((b) => b === document.activeElement)).toBe(true);
    await page.waitForTimeout(700);
    expect(told().slice(beforeButton)).toEqual([]);
  });
});

describe('crash banner', () => {
  const REPORTS = [
    { id: 'crash-1700000000.txt', text: 'Corvelle stopped unexpectedly.\nCorvelle 0.1.0 on linux (x86_64)\nWhere: old.cpp:1\nWhat: old\n' },
    { id: 'crash-1800000000.txt', text: 'Corvelle stopped unexpectedly.\nCorvelle 0.1.0 on linux (x86_64)\nWhere: store.cpp:88\nWhat: index # is out of range\n' },
  ];

  it('shows the newest of two reports on every tab and deletes all 2', async () => {
    let left = [...REPORTS];
    const { page, state } = await openPrivacy({
      crash_reports: () => left,
      delete_crash_report: (p: { id: string }) => {
        left = left.filter((r) => r.id !== p.id);
        return null;
      },
    });
    const banner = page.locator('section.warn[role=alert]');
    await expect.poll(() => banner.locator('pre.report').innerText()).toContain('Where: store.cpp:88');
    expect(await banner.locator('b').innerText()).toBe('Corvelle stopped unexpectedly last time.');
    await page.getByRole('tab', { name: 'Statements' }).click();
    expect(await banner.count()).toBe(1);
    await shot(page, 'crash-banner');
    expect(await namesAsTold(page)).toEqual([]);
    await banner.getByRole('button', { name: 'Send it from my email…' }).click();
    expect(calls('feedback_mail')).toEqual([{ subject: 'Corvelle crash report', body: REPORTS[1].text }]);
    await expect.poll(() => banner.locator('[role=status]').innerText()).toBe(
      'Your email app should have opened. Nothing is sent until you send it.',
    );

    // a failed deletion stops there and leaves the banner
    state.failing.delete_crash_report = 'No such file or directory';
    await banner.getByRole('button', { name: 'Delete all 2 reports' }).click();
    await page.waitForTimeout(200);
    expect(calls('delete_crash_report')).toEqual([{ id: REPORTS[0].id }]);
    expect(await banner.count()).toBe(1);
    delete state.failing.delete_crash_report;
    await banner.getByRole('button', { name: 'Delete all 2 reports' }).click();
    await expect.poll(() => banner.count()).toBe(0);
    expect(calls('delete_crash_report').map((p) => p.id)).toEqual([REPORTS[0].id, REPORTS[0].id, REPORTS[1].id]);
    expect(tab.session.commands().filter((c) => c === 'crash_reports')).toHaveLength(2);
  });

  it('says "Delete it" for one report', async () => {
    const { page } = await openPrivacy({ crash_reports: [REPORTS[0]] });
    await expect.poll(() => page.locator('section.warn button.ghost').last().innerText()).toBe('Delete it');
  });
});
