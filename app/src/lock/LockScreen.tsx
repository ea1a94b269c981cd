// The only screen while the records are locked: unlock them, create them on first run, or start
// fresh when earlier records are missing or lie elsewhere; open records from another folder or
// restore a backup. The page sets no rule on the passphrase itself: the meter and the hint
// advise, the service refuses, and its text is shown unchanged.
import { useLayoutEffect, useRef, useState, type FormEvent } from 'react';
import { vaultApi } from '../client';
import { deviceLabel } from '../formats/names';
import { useAnswer, useCommand } from '../useCommand';
import { EarlyAccessNote } from '../privacy/Licences';
import { ProductMark } from '../ui/Icon';
import { OpenFromFolder, RestoreFromBackup } from './Elsewhere';
import { NeutralNamesQuestion, TextSizeQuestion } from './LookQuestions';
import { StrengthMeter } from './StrengthMeter';
import { Labelled } from '../ui/Labelled';
import { announce } from '../ui/announce';
import { giveFocus, giveFocusUnsaid, giveFocusWhen } from '../ui/fieldReturn';
import { backFromOutOfSight } from '../ui/focus';

/** The passphrase field's id: a page shown from standby gives it the focus (Root). */
export const PASSPHRASE_FIELD = 'lock-passphrase';
const DIFFER = 'The two passphrases differ.';
// How long the field waits for frames to be drawn before it takes the focus all the same.
const FRAMES_WAIT_MS = 500;

export interface Lost {
  missing: boolean;
  elsewhere: string[];
}

export interface LockScreenProps {
  exists: boolean;
  dir: string;
  lost: Lost;
  notice: string;
  onUnlocked: () => void;
  /** Drawn in a page on standby, not shown yet: nothing takes the focus (the page gives the
   *  field the focus as it is shown). */
  waiting?: boolean;
  /** Called once the field has the focus the screen gives it as it is first shown. */
  onFieldFocused?: () => void;
}

/** The file manager's name as this platform's users know it. */
export function folderLinkText(userAgent: string): string {
  if (userAgent.includes('Windows')) return 'Show in File Explorer';
  if (userAgent.includes('Mac')) return 'Show in Finder';
  return 'Show the folder';
}

export function LockScreen({
  exists,
  dir,
  lost,
  notice,
  onUnlocked,
  waiting = false,
  onFieldFocused,
}: LockScreenProps) {
  const [passphrase, setPassphrase] = useState('');
  // Creating records asks twice: a typing mistake there would lock the household out for good.
  const [again, setAgain] = useState('');
  const [shown, setShown] = useState(false);
  const [tried, setTried] = useState(false);
  const [startFresh, setStartFresh] = useState(false);
  // The passphrase form's outcome and the device unlock's, each shown by its own control.
  const unlock = useCommand();
  const device = useCommand();
  const error = unlock.error;
  const [deviceKind, setDeviceKind] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);
  const elsewhere = !exists && (lost.missing || lost.elsewhere.length > 0);
  const differ = !exists && again !== passphrase && (again !== '' || tried);

  // The field has the focus as the screen is first shown (a screen drawn on standby is given it
  // by the page as it is shown). Where the screen then says where the user is (after the user's
  // lock), once two frames are drawn, when the page's accessible objects stand, so that a screen
  // reader hears of the caret and the focus in their usual order (or at the first key typed
  // before, which then reaches the field).
  useLayoutEffect(() => {
    if (waiting || !field.current) return;
    if (!onFieldFocused) {
      giveFocus(field.current);
      return;
    }
    // A window out of sight draws no frame. One hidden as it locked (Hide now) waits to be shown
    // again: a focus given meanwhile would be said with nothing in sight. The field takes the
    // focus as the page has the window's again, and the window's return tells where the user is,
    // as for a screen shown from standby.
    if (document.visibilityState === 'hidden') {
      giveFocusWhen(field.current, backFromOutOfSight, undefined, giveFocusUnsaid);
      return;
    }
    const framesDrawn = new Promise((drawn) => {
      requestAnimationFrame(() => requestAnimationFrame(drawn));
      setTimeout(drawn, FRAMES_WAIT_MS);
    });
    giveFocusWhen(field.current, framesDrawn, onFieldFocused);
  }, []);

  // Asked again as a screen drawn on standby is shown: the device unlock may have been turned on
  // or off, or the credential store changed, meanwhile.
  useAnswer(
    () => (exists ? vaultApi.keychainStatus() : null),
    (s) => setDeviceKind(s.enabled ? s.kind : null),
    undefined,
    [exists, waiting],
  );

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    device.setMessage(null);
    if (passphrase === '') {
      unlock.setMessage({ ok: false, text: exists ? 'Type your passphrase first.' : 'Choose a passphrase first.' });
      field.current?.focus();
      return;
    }
    if (!exists && again !== passphrase) {
      unlock.setMessage(null);
      setTried(true);
      // The mismatch, in no live region, is said here, to every reader, once; the focus stays
      // where it is (in the field, or on the button). Moved into the field, the focus would be
      // named by Debian 12's reader with the mismatch it describes in one order of the web
      // view's events and not at all in the other, so the words would be said once or twice.
      announce(DIFFER);
      return;
    }
    unlock.setMessage(null);
    const opened = await unlock.run(
      () => (exists ? vaultApi.unlock(passphrase) : vaultApi.createVault(passphrase, elsewhere && startFresh)),
      () => {
        setPassphrase('');
        setAgain('');
        onUnlocked();
      },
    );
    if (!opened) {
      if (exists) {
        // The wrong text stays selected, so typing the right one replaces it.
        requestAnimationFrame(() => {
          field.current?.focus();
          field.current?.select();
        });
      } else {
        // A refused new passphrase is chosen again from scratch, in both fields.
        setPassphrase('');
        setAgain('');
        setTried(false);
        requestAnimationFrame(() => field.current?.focus());
      }
    }
  };

  const unlockWithDevice = () => {
    unlock.setMessage(null);
    device.setMessage(null);
    device.run(vaultApi.unlockWithKeychain, onUnlocked);
  };

  // Once a question is answered, the next unanswered question's first button takes the focus,
  // else the passphrase field.
  const nextQuestionOrField = () =>
    requestAnimationFrame(() => {
      const next = document.querySelector<HTMLElement>('main.lock .sealed:not([data-answered]) button');
      (next ?? field.current)?.focus();
    });

  const fieldLabel = exists ? 'Passphrase' : 'Choose a passphrase for Corvelle';
  const buttonText = exists ? 'Unlock' : elsewhere ? 'Start fresh' : 'Get started';

  return (
    <main className="lock">
      <div className="wm">
        <ProductMark size={34} /> Corvelle
      </div>
      <p className="muted">Your statements, encrypted on this computer. Nothing here goes online.</p>
      <TextSizeQuestion onAnswered={nextQuestionOrField} />
      <NeutralNamesQuestion onAnswered={nextQuestionOrField} />
      {notice && (
        <p className="notice" role="status">
          {notice}
        </p>
      )}
      {elsewhere && (
        <div className="warn" role="alert">
          {lost.missing && (
            <p>
              <b>The records this app had open are no longer in their folder.</b> Corvelle hasn't deleted anything. If
              you moved the folder, put it back or open it below; or restore a backup.
            </p>
          )}
          {lost.elsewhere.map((folder) => (
            <p key={folder}>
              <b>Records from an earlier version of this app are at</b> <code>{folder}</code>. To use them, choose "Open
              records from another folder" below and pick that folder.
            </p>
          ))}
          <label className="check">
            <input type="checkbox" checked={startFresh} onChange={(e) => setStartFresh(e.target.checked)} />
            Start fresh instead. My other records aren't opened, moved or changed.
          </label>
        </div>
      )}
      <form onSubmit={submit} noValidate>
        <Labelled text={fieldLabel}>
          <input
            ref={field}
            id={PASSPHRASE_FIELD}
            type={shown ? 'text' : 'password'}
            autoComplete="off"
            value={passphrase}
            aria-invalid={error !== '' || undefined}
            aria-describedby={error !== '' ? 'lock-error' : undefined}
            onChange={(e) => setPassphrase(e.target.value)}
          />
        </Labelled>
        {error && (
          <p className="bad" id="lock-error" role="alert">
            {error}
          </p>
        )}
        {/* Its room is kept from the start, so that what follows stays put as the passphrase is typed. */}
        {!exists && <StrengthMeter passphrase={passphrase} />}
        {!exists && (
          <>
            <Labelled text="Type it again">
              <input
                id="lock-again"
                type={shown ? 'text' : 'password'}
                autoComplete="off"
                value={again}
                aria-invalid={differ || undefined}
                aria-describedby={differ ? 'lock-differ' : undefined}
                onChange={(e) => setAgain(e.target.value)}
              />
            </Labelled>
            {/* The mismatch's line keeps its room, unseen, so that what is under it stays put as it
                comes and goes. */}
            {differ ? (
              <p className="bad" id="lock-differ">
                {DIFFER}
              </p>
            ) : (
              <p className="room" aria-hidden="true">
                {DIFFER}
              </p>
            )}
            <label className="check">
              <input type="checkbox" checked={shown} onChange={(e) => setShown(e.target.checked)} /> Show the passphrase
            </label>
          </>
        )}
        <button type="submit" disabled={unlock.busy || (elsewhere && !startFresh)}>
          {buttonText}
        </button>
      </form>
      {dir !== '' && (
        <p className="muted small">
          Your records are in the Corvelle folder on this computer.{' '}
          <button type="button" className="link" onClick={() => vaultApi.revealFolder().catch(() => {})}>
            {folderLinkText(navigator.userAgent)}
          </button>
        </p>
      )}
      {!exists && <EarlyAccessNote />}
      {!exists && (
        <p className="muted small">
          At least 10 characters. A few unrelated words are easy to remember and hard to guess.
        </p>
      )}
      <p className="notice small">
        <b>There's no reset.</b> Nobody, including us, can open your records without the passphrase. The only way back
        from a forgotten one is a backup and its recovery code: once you're in, go to Backup and make a recovery code
        now.
      </p>
      {exists && deviceKind !== null && (
        <button type="button" className="ghost" onClick={unlockWithDevice}>
          Unlock with {deviceLabel(deviceKind)}
        </button>
      )}
      {device.error && (
        <p className="bad" role="alert">
          {device.error}
        </p>
      )}
      {!exists && <OpenFromFolder onOpened={onUnlocked} />}
      {!exists && <RestoreFromBackup onRestored={onUnlocked} />}
    </main>
  );
}
