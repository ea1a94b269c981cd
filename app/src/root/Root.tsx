// The top of the page: the lock screen or the main shell as the first status says, and the stopped
// screen for good once the shell says part of the program stopped. The page asks for the first
// status before it draws anything and hands the answer in, so the first frame is already the
// screen it calls for rather than an empty page that asks and draws again.
//
//   loading --status--> locked <--status--> open
//      \                  |                 /
//       `---- "vault-stopped" (any state) --> stopped (never left)
import { useCallback, useEffect, useRef, useState } from 'react';
import { sayLockScreenDrawn } from '../bridge';
import { listenTo, vaultApi } from '../client';
import { LockScreen, PASSPHRASE_FIELD, type Lost } from '../lock/LockScreen';
import { LOOK_KEY, takeStoredLook } from '../look';
import { MainShell } from '../shell/MainShell';
import { tellArrival, wordsOf } from '../ui/announce';
import { giveFocusUnsaid, giveFocusWhen } from '../ui/fieldReturn';
import { backFromOutOfSight, focusAgain, windowIsBack } from '../ui/focus';
import type { Status } from '../wire';
import { startTestRun } from './testRun';

export const IDLE_NOTICE = 'Locked after 5 minutes without activity.';

/** The mark the window's shell puts after the page's address when it starts the page afresh
 *  after an idle lock (it does so on every lock, so nothing of the session stays behind). */
export const IDLE_LOCK_MARK = '#idle-locked';

/** The idle-lock notice when this load of the page follows an idle lock; the mark is taken out
 *  of the address, so a later reload does not show it again. */
export function takeIdleLockNotice(): string {
  if (window.location.hash !== IDLE_LOCK_MARK) return '';
  window.history.replaceState(null, '', window.location.pathname + window.location.search);
  return IDLE_NOTICE;
}

/** The mark the window's shell puts after the page's address when it starts the page afresh
 *  after the user locked the records (Lock, Hide now). */
export const USER_LOCK_MARK = '#locked';

/** Whether this load of the page follows the user's lock; the mark is taken out of the address. */
function takeUserLockMark(): boolean {
  if (window.location.hash !== USER_LOCK_MARK) return false;
  window.history.replaceState(null, '', window.location.pathname + window.location.search);
  return true;
}

/** Tells the window where the user is after locking the records, once the lock screen's field
 *  has the focus: the field, in its label's words. Debian 12's reader follows the focus the page
 *  gives the field without a word (`giveFocus`); a reader that speaks the focus names the field
 *  itself. */
function tellLockScreenField(): void {
  const field = document.getElementById(PASSPHRASE_FIELD);
  const label = field instanceof HTMLInputElement ? field.labels?.[0] : undefined;
  if (label && field === document.activeElement) tellArrival(wordsOf(label));
}

/** The mark after the address of a page the window's shell starts out of sight, to show in an
 *  instant at the next lock. Such a page shows the lock screen whatever the records' state until
 *  the shell shows it and says so ("page-shown"); it is told nothing of the records before. */
export const STANDBY_MARK = '#standby';

/** Whether this load of the page waits on standby. */
function onStandby(): boolean {
  return window.location.hash === STANDBY_MARK;
}

/** A page on standby lies beneath the shown one: a screen reader must not find a second lock
 *  screen there, so its content is hidden from assistive technology until it is shown. */
function hideFromAssistiveTech(hidden: boolean) {
  const root = document.getElementById('root');
  if (!root) return;
  if (hidden) root.setAttribute('aria-hidden', 'true');
  else root.removeAttribute('aria-hidden');
}

/** Resolves once the fonts the page now shows are loaded. A font face is fetched only once laid
 *  out text uses it (the larger text's font, the first time it is shown), so the page is laid out
 *  first: the fonts' promise then waits for those it asked for. */
function fontsLoaded(): Promise<unknown> {
  void document.body.offsetHeight;
  return document.fonts.ready;
}

function twoFrames(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}

/** How long a page shown from standby waits for the window's focus before it says it is drawn.
 *  The window gives its view the focus as it shows the page, but the focus may reach the page
 *  after the event that says it is shown, later still on a busy machine; a window that is not the
 *  active one gives none at all, and nobody is looking at it then. */
const FOCUS_WAIT_MS = 1000;

/** Resolves once the page has the window's focus, or after `ms` without it. */
function focusArrives(ms: number): Promise<void> {
  if (document.hasFocus()) return Promise.resolve();
  return new Promise((resolve) => {
    const done = () => {
      window.removeEventListener('focus', done);
      clearTimeout(timer);
      resolve();
    };
    const timer = setTimeout(done, ms);
    window.addEventListener('focus', done);
  });
}

export function StoppedScreen() {
  return (
    <main className="stopped card" role="alert">
      <h1>Part of Corvelle stopped</h1>
      <p>
        Your statements are safe on this computer, but this window can't reach them any more. Quit Corvelle and open it
        again, then unlock as usual.
      </p>
    </main>
  );
}

function lostOf(s: Status | null): Lost {
  return { missing: !!s?.missing, elsewhere: s?.found_elsewhere ?? [] };
}

export interface RootProps {
  /** The first status answer; null when it failed, which leaves the page in its loading state:
   *  there is nothing to offer. */
  first: Status | null;
}

export function Root({ first }: RootProps) {
  const [unlocked, setUnlocked] = useState<boolean | null>(first ? !!first.unlocked && !onStandby() : null);
  const [exists, setExists] = useState(!!first?.exists);
  const [dir, setDir] = useState(first?.dir ?? '');
  const [lost, setLost] = useState<Lost>(() => lostOf(first));
  const [notice, setNotice] = useState(takeIdleLockNotice);
  // Whether the lock screen follows the user's lock: a page started afresh at that lock, or this
  // page locked (a page kept across locks). It then says where the user is.
  const [lockedByUser, setLockedByUser] = useState(takeUserLockMark);
  const [stopped, setStopped] = useState(false);
  // On standby until the shell shows this page: its lock screen takes no focus meanwhile.
  const [waiting, setWaiting] = useState(onStandby);
  // Set when the shell shows this page from standby: it keeps the page out of sight until the
  // page says its lock screen is drawn again, as shown (the notice, the look, the focus).
  const [shownFromStandby, setShownFromStandby] = useState(false);
  // Whether this page's first screen is the lock screen, and whether the window was told it is
  // drawn.
  const [lockScreenFirst] = useState(() => first !== null && (!first.unlocked || onStandby()));
  const told = useRef(false);

  const refresh = useCallback(async () => {
    const s = await vaultApi.status();
    setExists(!!s.exists);
    setUnlocked(!!s.unlocked);
    setDir(s.dir ?? '');
    setLost(lostOf(s));
  }, []);

  // The window is told once the first screen, the lock screen, is drawn with its fonts: a page on
  // standby may be shown at a lock from then on (and only at a lock), and a page started afresh
  // at a lock is shown then, not before.
  const lockScreenShown = unlocked === false && !stopped;
  useEffect(() => {
    if (!lockScreenFirst || !lockScreenShown || told.current) return;
    told.current = true;
    fontsLoaded().then(twoFrames).then(sayLockScreenDrawn).catch(() => {});
  }, [lockScreenFirst, lockScreenShown]);

  // Shown from standby, the lock screen is drawn again with what the shell said as it showed the
  // page; the window is told once that frame is drawn, with the field's focus when the window has
  // the focus to give, and is seen from then on: never the lock screen as it waited, without the
  // idle notice or the focus.
  useEffect(() => {
    if (!shownFromStandby) return;
    focusArrives(FOCUS_WAIT_MS)
      .then(fontsLoaded)
      .then(twoFrames)
      .then(sayLockScreenDrawn)
      .catch(() => {});
  }, [shownFromStandby]);

  useEffect(() => {
    // A test build's unattended run, if the shell asks for one; the program asks for none. (A page
    // on standby asks only what its lock screen needs.)
    if (!onStandby()) startTestRun().catch(() => {});
    else hideFromAssistiveTech(true);
    let gone = false;
    const stops: (() => void)[] = [];
    const keep = (stop: () => void) => (gone ? stop() : stops.push(stop));
    // The window has the keyboard back: the focused control is told again.
    listenTo('focus-back', () => {
      windowIsBack();
      focusAgain();
    })
      .then(keep)
      .catch(() => {});
    listenTo('vault-locked', () => {
      setNotice(IDLE_NOTICE);
      setLockedByUser(false);
      refresh().catch(() => {});
    })
      .then(keep)
      .catch(() => {});
    // The look another page of the window changes is followed while this one waits, so that it
    // is drawn in it when shown.
    const onStorage = (e: StorageEvent) => {
      if (onStandby() && (e.key === LOOK_KEY || e.key === null)) takeStoredLook();
    };
    window.addEventListener('storage', onStorage);
    stops.push(() => window.removeEventListener('storage', onStorage));
    // Shown from standby at a lock, this page goes on as the window's first page would: the look
    // as stored now (the questions answered meanwhile stay answered), the idle notice after an
    // idle lock, the records' state asked again, the field takes the focus and the lock screen
    // asks anew what it asks as it is shown (the device unlock). The shell tells it before it is
    // seen, and shows it once it says it is drawn so.
    listenTo('page-shown', (payload) => {
      if (onStandby()) window.history.replaceState(null, '', window.location.pathname + window.location.search);
      const shown = payload as { idle?: boolean; away?: boolean } | null;
      const idle = !!shown?.idle;
      const field = document.getElementById(PASSPHRASE_FIELD);
      hideFromAssistiveTech(false);
      if (shown?.away) {
        // Hidden as it locked (Hide now): the field takes the focus once the user brings the
        // window back, however long that takes: the web view reports a focus given while the
        // window is out of sight, which Debian 12's reader says, with nothing of it in sight.
        // Back, the window tells the page so, which tells where the user is, as after any return
        // ('focus-back'); a key typed first moves the focus there at once.
        if (field) giveFocusWhen(field, backFromOutOfSight, undefined, giveFocusUnsaid);
      } else {
        // Once the page has the window's focus, which puts the caret back where the focus is: that
        // caret, after the field had the focus, would reach Debian 12's reader as a second move,
        // and it would name the field as well as hear it told. (A key typed first moves the focus
        // there at once.) Where the user now is, after Lock, is told to the window; after an idle
        // lock, its notice is said instead.
        const windowFocus = focusArrives(FOCUS_WAIT_MS).then(() => new Promise((go) => setTimeout(go, 0)));
        if (field) giveFocusWhen(field, windowFocus, () => !idle && tellLockScreenField());
      }
      takeStoredLook();
      setNotice(idle ? IDLE_NOTICE : '');
      setWaiting(false);
      setShownFromStandby(true);
      refresh().catch(() => {});
    })
      .then(keep)
      .catch(() => {});
    listenTo('vault-stopped', () => setStopped(true))
      .then(keep)
      .catch(() => {});
    return () => {
      gone = true;
      stops.forEach((stop) => stop());
    };
  }, [refresh]);

  const onLock = useCallback(async () => {
    await vaultApi.lock();
    setLockedByUser(true);
    await refresh();
    setNotice('');
  }, [refresh]);

  const onUnlocked = useCallback(() => {
    setNotice('');
    setLockedByUser(false);
    refresh().catch(() => {});
  }, [refresh]);

  if (stopped) return <StoppedScreen />;
  if (unlocked === null) return null;
  if (unlocked) return <MainShell onLock={onLock} />;
  return (
    <LockScreen
      exists={exists}
      dir={dir}
      lost={lost}
      notice={notice}
      onUnlocked={onUnlocked}
      waiting={waiting}
      onFieldFocused={lockedByUser ? tellLockScreenField : undefined}
    />
  );
}
