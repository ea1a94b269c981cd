// The top of the page: nothing until the first status answer, then the lock screen or the main
// shell, and the stopped screen for good once the shell says part of the program stopped.
//
//   loading --status--> locked <--status--> open
//      \                  |                 /
//       `---- "vault-stopped" (any state) --> stopped (never left)
import { useCallback, useEffect, useState } from 'react';
import { listenTo, vaultApi } from '../client';
import { LockScreen, type Lost } from '../lock/LockScreen';
import { MainShell } from '../shell/MainShell';
import { startTestRun } from './testRun';

export const IDLE_NOTICE = 'Locked after 5 minutes without activity.';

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

export function Root() {
  const [unlocked, setUnlocked] = useState<boolean | null>(null);
  const [exists, setExists] = useState(false);
  const [dir, setDir] = useState('');
  const [lost, setLost] = useState<Lost>({ missing: false, elsewhere: [] });
  const [notice, setNotice] = useState('');
  const [stopped, setStopped] = useState(false);

  const refresh = useCallback(async () => {
    const s = await vaultApi.status();
    setExists(!!s.exists);
    setUnlocked(!!s.unlocked);
    setDir(s.dir ?? '');
    setLost({ missing: !!s.missing, elsewhere: s.found_elsewhere ?? [] });
  }, []);

  useEffect(() => {
    // A failed first status leaves the page in its loading state: there is nothing to offer.
    refresh().catch(() => {});
    // A test build's unattended run, if the shell asks for one; the program asks for none.
    startTestRun().catch(() => {});
    let gone = false;
    const stops: (() => void)[] = [];
    const keep = (stop: () => void) => (gone ? stop() : stops.push(stop));
    listenTo('vault-locked', () => {
      setNotice(IDLE_NOTICE);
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
    await refresh();
    setNotice('');
  }, [refresh]);

  const onUnlocked = useCallback(() => {
    setNotice('');
    refresh().catch(() => {});
  }, [refresh]);

  if (stopped) return <StoppedScreen />;
  if (unlocked === null) return null;
  if (unlocked) return <MainShell onLock={onLock} />;
  return <LockScreen exists={exists} dir={dir} lost={lost} notice={notice} onUnlocked={onUnlocked} />;
}
