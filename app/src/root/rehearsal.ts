// A page on standby has drawn only the lock screen. Shown at a lock, in a web process of its own,
// the unlock after it would be the first time that process runs the main screens' scripts, matches
// their styles, shapes their text and draws their glyphs, which makes that unlock slower than one
// in a page that had shown them before. So the page on standby draws the main shell's Statements
// screen a few times beforehand, out of sight, from made-up statements that this module answers
// in place of the shell, returns to the lock screen and types made-up text in its field. No
// command reaches the shell meanwhile (the shell tells a page on standby nothing of the records
// anyway), and the shell shows the page only once it says it is back on the lock screen.
import { answerInPlaceOfShell, type Payload } from '../client';
import type { Doc, Month, Summary } from '../wire';

const ACCOUNT = 'sample';

function statement(month: number): Summary {
  const mm = String(month).padStart(2, '0');
  const check = month === 3 ? 'gap' : month % 4 === 0 ? 'not_checkable' : 'reconciles';
  return {
    id: `sample-${mm}`,
    file_name: `statement-2025-${mm}.csv`,
    format: 'csv',
    kind: 'checking',
    account: '1234',
    period_start: `2025-${mm}-01`,
    period_end: `2025-${mm}-28`,
    opening: check === 'not_checkable' ? null : `${1000 + month * 17}.25`,
    closing: check === 'not_checkable' ? null : `${1100 + month * 23}.80`,
    money_in: `${2450 + month}.00`,
    money_out: `-${2300 + month * 11}.45`,
    rows: 28 + month,
    check,
    difference: check === 'gap' ? '-12.40' : null,
    expected_closing: check === 'gap' ? '1157.40' : null,
    warnings: [],
  };
}

const STATEMENTS: Summary[] = Array.from({ length: 12 }, (_, i) => statement(i + 1)).filter((s) => s.id !== 'sample-07');

const MONTHS: Month[] = Array.from({ length: 12 }, (_, i) => {
  const month = `2025-${String(i + 1).padStart(2, '0')}`;
  const missing = i === 6 ? [ACCOUNT] : [];
  return { month, checked: missing.length === 0, gaps: i === 2 ? [ACCOUNT] : [], missing, known_gap: false };
});

const DOC: Doc = {
  profiles: [{ id: 'me', kind: 'me', label: 'Me', people: ['Me'] }],
  accounts: [{ id: ACCOUNT, name: 'Everyday checking', account_type: 'checking', profile: 'me', last4: '1234' }],
  statement_account: Object.fromEntries(STATEMENTS.map((s) => [s.id, ACCOUNT])),
  history: [],
};

const ANSWERS: Record<string, unknown> = {
  statements: STATEMENTS,
  months: MONTHS,
  profiles: DOC,
  is_test_build: false,
};

/** The main shell asks for the profiles last as it loads the records. */
const LAST_ASKED = 'profiles';

/** How many times the main screens are drawn: the page's scripts are compiled to faster code
 *  only once they have run a few times. */
const ROUNDS = 3;

/** Made-up text typed into the lock screen's passphrase field. */
const TYPED = 'made up words typed 1234 once';

function twoFrames(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}

/** Has the made-up records answer every command in place of the shell; resolves once the main
 *  shell has asked for the last of them. */
function answerFromSamples(): Promise<void> {
  return new Promise((asked) =>
    answerInPlaceOfShell((name: string, _payload: Payload) => {
      if (name === LAST_ASKED) setTimeout(asked, 0);
      return name in ANSWERS
        ? Promise.resolve(structuredClone(ANSWERS[name]))
        : Promise.reject(new Error('the page is not shown'));
    }),
  );
}

/** Types made-up text into the lock screen's first passphrase field and takes it out again, so
 *  that the field's editing and the lock screen's re-render on each key have run before the
 *  user types. */
function typeInTheField(): void {
  const field = document.querySelector<HTMLInputElement>('input[type="password"]');
  if (!field) return;
  field.focus();
  for (const char of TYPED) document.execCommand('insertText', false, char);
  field.select();
  document.execCommand('delete');
}

export interface Rehearsal {
  /** Whether it ran to its end, back on the lock screen. */
  done: Promise<boolean>;
  /** Ends it at once: the shell answers again and the lock screen is shown. */
  stop: () => void;
}

/** Draws the main shell from the made-up records (`showMain(true)`) and the lock screen again,
 *  several times, then types in the lock screen's field. */
export function rehearse(showMain: (shown: boolean) => void): Rehearsal {
  let stopped = false;
  const stop = () => {
    if (stopped) return;
    stopped = true;
    answerInPlaceOfShell(null);
    showMain(false);
  };
  const done = (async () => {
    for (let round = 0; round < ROUNDS && !stopped; round++) {
      const asked = answerFromSamples();
      showMain(true);
      await asked;
      await twoFrames();
      answerInPlaceOfShell(null);
      showMain(false);
      await twoFrames();
    }
    if (!stopped) typeInTheField();
    await twoFrames();
    return !stopped;
  })();
  return { done, stop };
}
