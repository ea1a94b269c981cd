// Three steps to a backup that can be opened again: make the recovery code, save the encrypted
// file, copy it off the computer; and the two plain exports of all statements. The recovery code
// is the only way into a backup, so it is on screen exactly once: ticking the box (or leaving the
// tab) forgets it, and the records already hold the key it opens.
//
// A screen reader that reads this page only by what has the focus says the code when the code
// itself has it: so the code is a stop of the Tab key, between the card's words and "Print", and
// takes the focus as it appears. Such a reader says its name and then its description, which is
// the code spelled out (spelledCode), kept out of sight and out of print: the code as shown stays
// the one text a reader that reads by character goes through. The code is a region of its own:
// Debian 12's reader says nothing as a paragraph takes the focus, and a region (unlike a field,
// or a picture) leaves its text to be read as text. The spelled copy stays in the page alone,
// never in a message to the window, whose process outlives a lock.
import { useEffect, useRef, useState } from 'react';
import { vaultApi } from '../client';
import { tellArrival, wordsOf } from '../ui/announce';
import { useFocusAfter } from '../ui/focus';
import { useAnswer, useCommand } from '../useCommand';
import { spelledCode } from './spelled';

const SPELLED_ID = 'recovery-code-spelled';

export function BackupScreen() {
  const [setUp, setSetUp] = useState<boolean | null>(null);
  const [code, setCode] = useState<string | null>(null);
  const { message, setMessage, run } = useCommand();
  const cardWords = useRef<HTMLParagraphElement>(null);
  const codeText = useRef<HTMLParagraphElement>(null);
  const saveButton = useRef<HTMLButtonElement>(null);
  // Each step's button gives way to the next step, which takes the focus: the code once it is
  // made, then the backup's button once the code is put away.
  const focusAfter = useFocusAfter();

  useAnswer(
    vaultApi.backupStatus,
    (answer) => setSetUp(answer === true),
    () => setSetUp(false),
  );

  const createCode = () =>
    run(vaultApi.setupBackup, (made) => {
      setCode(made);
      focusAfter(() => codeText.current);
    });

  // What the card says of the code stands in no live region: a reader that reads by the focus
  // alone hears the code from the focus, and these words from the window.
  useEffect(() => {
    if (code !== null && cardWords.current) tellArrival(wordsOf(cardWords.current));
  }, [code]);

  const confirm = () => {
    setSetUp(true);
    setCode(null);
    focusAfter(() => saveButton.current);
  };

  const save = (what: string, saveFile: () => Promise<string | null>) => {
    setMessage(null);
    run(saveFile, (path) => (path === null ? 'Cancelled; nothing was saved.' : `${what} saved to ${path}`));
  };

  const done = setUp === true;
  return (
    <>
      <section className="card">
        <h2>
          Backup<span className="x">{done ? 'recovery code made' : 'not set up yet'}</span>
        </h2>
        <ol className="stepcards">
          <li className={done ? 'done' : undefined}>
            <span className="num" aria-hidden="true">
              {done ? '✓' : '1'}
            </span>
            <span>
              <b>Make a recovery code.</b> A backup opens only with it. It's also your way back if you forget your
              passphrase: there's no reset. You'll see it once: print it or write it down, and keep it apart from the
              backup.
            </span>
            <span className="act">
              {setUp === false && code === null && (
                <button type="button" onClick={createCode}>
                  Create recovery code
                </button>
              )}
              {done && <span className="state pos">Done</span>}
            </span>
          </li>
          {code !== null && (
            <li className="recovery">
              <p ref={cardWords}>
                <b>Your recovery code.</b> It won't be shown again, and Corvelle doesn't keep it.
              </p>
              <p
                className="code"
                ref={codeText}
                role="region"
                tabIndex={0}
                aria-label="Recovery code"
                aria-describedby={SPELLED_ID}
              >
                {code}
              </p>
              <span id={SPELLED_ID} hidden>
                {spelledCode(code)}
              </span>
              <div className="settings-row">
                <button type="button" className="ghost" onClick={() => window.print()}>
                  Print
                </button>
                <label className="row">
                  <input type="checkbox" checked={false} onChange={confirm} /> I've printed it or written it down
                </label>
              </div>
            </li>
          )}
          <li>
            <span className="num" aria-hidden="true">
              2
            </span>
            <span>
              <b>Save a backup</b>, an encrypted file. {!done && 'This waits until step 1 is done.'}
            </span>
            <span className="act">
              <button
                ref={saveButton}
                type="button"
                disabled={!done}
                title={done ? undefined : 'Create a recovery code first'}
                onClick={() => save('Backup', vaultApi.saveBackup)}
              >
                Save backup…
              </button>
            </span>
          </li>
          <li>
            <span className="num" aria-hidden="true">
              3
            </span>
            <span>
              <b>Copy the backup off this computer</b>, to a USB stick or another drive, so losing this computer doesn't
              lose your records.
            </span>
          </li>
        </ol>
        <p className="explain">
          To restore on a new computer: install Corvelle, choose "Restore from a backup" on its first screen, pick the
          backup file and type the recovery code.
        </p>
        {message && (
          <p className={message.ok ? 'ok' : 'bad'} role="status">
            {message.text}
          </p>
        )}
      </section>
      <section className="card">
        <h2>Export</h2>
        <p className="explain">Exports are plain files: anyone who has them can read them. The backup file is encrypted.</p>
        <div className="settings-row">
          <button type="button" className="ghost" onClick={() => save('CSV export', vaultApi.exportCsv)}>
            Export CSV…
          </button>
          <button type="button" className="ghost" onClick={() => save('PDF export', vaultApi.exportPdf)}>
            Export PDF…
          </button>
        </div>
      </section>
    </>
  );
}
