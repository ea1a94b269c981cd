// Opening records from another folder and restoring a backup: each form stays open once asked for
// until Escape closes it, and the shell itself asks for the folder or file. A cancelled dialog
// changes nothing but the passphrase field, which every submit empties.
import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import { vaultApi } from '../client';
import { useFocusAfter } from '../ui/focus';
import { keyOf } from '../ui/keys';
import { useCommand } from '../useCommand';
import { Labelled } from '../ui/Labelled';

/**
 * Open or closed, for a form behind a button: the form takes the focus when it opens, and Escape
 * closes it and gives the focus back to the button.
 */
function useOpenForm() {
  const [open, setOpen] = useState(false);
  const [moved, setMoved] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const form = useRef<HTMLFormElement>(null);
  useEffect(() => {
    if (!moved) return;
    setMoved(false);
    if (open) form.current?.querySelector('input')?.focus();
    else button.current?.focus();
  }, [moved, open]);
  const change = (to: boolean) => {
    setOpen(to);
    setMoved(true);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (keyOf(e) === 'Escape') change(false);
  };
  // A submit empties the passphrase field, which turns the submit button off: the focus goes to
  // the field, where the passphrase is typed again if the records aren't opened.
  const passField = useRef<HTMLInputElement>(null);
  const focusAfter = useFocusAfter();
  const focusPassphrase = () => focusAfter(() => passField.current);
  return { open, show: () => change(true), button, form, onKeyDown, passField, focusPassphrase };
}

export function OpenFromFolder({ onOpened }: { onOpened: () => void }) {
  const { open, show, button, form, onKeyDown, passField, focusPassphrase } = useOpenForm();
  const [passphrase, setPassphrase] = useState('');
  const { error, setMessage, run } = useCommand();
  if (!open) {
    return (
      <p>
        <button type="button" className="ghost" ref={button} onClick={show}>
          Open records from another folder…
        </button>
      </p>
    );
  }
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setMessage(null);
    // The typed passphrase is not kept on the page once it has been sent, whatever the answer.
    const sent = passphrase;
    setPassphrase('');
    focusPassphrase();
    await run(
      () => vaultApi.openExistingVault(sent),
      (opened) => {
        if (opened) onOpened();
      },
    );
  };
  return (
    <form className="restore" ref={form} onSubmit={submit} onKeyDown={onKeyDown}>
      <h3>Open records from another folder</h3>
      <p className="muted small">
        Choose the Corvelle folder that holds them (it has the records file in it). Corvelle copies it here; the original
        folder isn't changed.
      </p>
      <Labelled text="The passphrase for those records ">
        <input
          ref={passField}
          type="password"
          autoComplete="off"
          value={passphrase}
          onChange={(e) => setPassphrase(e.target.value)}
        />
      </Labelled>
      <button type="submit" disabled={passphrase === ''}>
        Choose folder and open
      </button>
      {error && (
        <p className="bad" role="alert">
          {error}
        </p>
      )}
    </form>
  );
}

export function RestoreFromBackup({ onRestored }: { onRestored: () => void }) {
  const { open, show, button, form, onKeyDown, passField, focusPassphrase } = useOpenForm();
  const [code, setCode] = useState('');
  const [passphrase, setPassphrase] = useState('');
  const { error, setMessage, run } = useCommand();
  if (!open) {
    return (
      <p>
        <button type="button" className="ghost" ref={button} onClick={show}>
          Restore from a backup…
        </button>
      </p>
    );
  }
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setMessage(null);
    const sent = passphrase;
    setPassphrase('');
    focusPassphrase();
    await run(
      () => vaultApi.restoreBackup(code, sent),
      (restored) => {
        if (restored) onRestored();
      },
    );
  };
  return (
    <form className="restore" ref={form} onSubmit={submit} onKeyDown={onKeyDown}>
      <h3>Restore from a backup</h3>
      <Labelled text="Recovery code ">
        <input
          type="text"
          autoComplete="off"
          placeholder="XXXXX-XXXXX-XXXXX-XXXXX-XXXXX"
          value={code}
          onChange={(e) => setCode(e.target.value)}
        />
      </Labelled>
      <Labelled text="New passphrase for this device ">
        <input
          ref={passField}
          type="password"
          autoComplete="off"
          value={passphrase}
          onChange={(e) => setPassphrase(e.target.value)}
        />
      </Labelled>
      <button type="submit" disabled={code.trim() === '' || passphrase === ''}>
        Choose backup file and restore
      </button>
      {error && (
        <p className="bad" role="alert">
          {error}
        </p>
      )}
    </form>
  );
}
