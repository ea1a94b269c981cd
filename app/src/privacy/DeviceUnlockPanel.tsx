// Turning unlocking with this device on or off. The status is asked once; a successful change
// flips what is shown without asking again.
import { useRef, useState } from 'react';
import { vaultApi } from '../client';
import { deviceLabel } from '../formats/names';
import { ifLost, useFocusAfter } from '../ui/focus';
import { useAnswer, useCommand } from '../useCommand';
import type { KeychainStatus } from '../wire';

function howSentence(kind: string): string {
  return kind === 'hello'
    ? 'Windows Credential Manager keeps the key, and Corvelle asks Windows Hello (your PIN, face or fingerprint) before using it.'
    : 'Your desktop keychain keeps the key.';
}

export function DeviceUnlockPanel() {
  const [status, setStatus] = useState<KeychainStatus | null>(null);
  const { error, busy, setMessage, run } = useCommand();
  const button = useRef<HTMLButtonElement>(null);
  // The button is off while the change is under way, which takes the focus from it: it gets it
  // back once the change is made or refused.
  const focusAfter = useFocusAfter();

  useAnswer(vaultApi.keychainStatus, setStatus, () => setStatus({ enabled: false, kind: 'keychain' }));

  if (status === null) return null;
  const label = deviceLabel(status.kind);
  const how = howSentence(status.kind);

  const toggle = () => {
    setMessage(null);
    focusAfter(ifLost(() => (button.current?.disabled ? null : button.current)), { keepLooking: true });
    run(status.enabled ? vaultApi.disableKeychain : vaultApi.enableKeychain, () => {
      setStatus({ ...status, enabled: !status.enabled });
    });
  };

  return (
    <section className="panel">
      <h2>Unlocking on this device</h2>
      <p className="muted">
        {status.enabled
          ? `${label} can unlock Corvelle on this device. ${how} Your passphrase still works, and is what you'll need on a new device.`
          : `Unlock with ${label} instead of typing your passphrase. ${how} Your passphrase still works. Only turn this on for a computer that's yours alone.`}
      </p>
      <button type="button" className="ghost" ref={button} disabled={busy} onClick={toggle}>
        {status.enabled ? `Stop using ${label}` : `Unlock with ${label}`}
      </button>
      {error && (
        <p className="bad" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
