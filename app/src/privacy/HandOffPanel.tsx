// A de-identified money summary that the user reads and pastes into an AI tool by hand. The
// service makes it and runs the privacy checks; when any check finds something, it answers no
// text at all, and this panel shows only what was found and where.
import { useRef, useState } from 'react';
import { vaultApi } from '../client';
import { useCommand } from '../useCommand';
import { Labelled } from '../ui/Labelled';
import { DateField } from '../ui/DateField';
import { DAY_FORM, isWrittenDay } from '../formats/dates';

const MAX_ROWS = 24;

export function HandOffPanel() {
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [extra, setExtra] = useState('');
  const [text, setText] = useState('');
  const [blocked, setBlocked] = useState<[number, string][]>([]);
  const { message, setMessage, run } = useCommand();
  const notice = message?.text ?? '';
  const area = useRef<HTMLTextAreaElement | null>(null);

  const make = () => {
    // A date that reads as no day is refused beside its field; the summary waits for it.
    const unread = [
      ['From', from],
      ['To', to],
    ]
      .filter(([, typed]) => typed !== '' && !isWrittenDay(typed))
      .map(([name]) => `"${name}"`);
    if (unread.length > 0) {
      setText('');
      setBlocked([]);
      const verb = unread.length > 1 ? "aren't dates" : "isn't a date";
      setMessage({ ok: false, text: `${unread.join(' and ')} ${verb}. ${DAY_FORM}` });
      return;
    }
    setMessage(null);
    setText('');
    setBlocked([]);
    const words = extra
      .split(',')
      .map((w) => w.trim())
      .filter((w) => w !== '');
    run(
      () => vaultApi.handoff(from || null, to || null, words),
      (answer) => {
        setText(answer.text);
        setBlocked(answer.blocked);
      },
    );
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      // The clipboard refused: copy the selection the old way.
      area.current?.select();
      document.execCommand('copy');
    }
    setMessage({ ok: true, text: 'Copied. Paste it where you choose.' });
  };

  return (
    <section className="panel">
      <h2>Ask an AI, without giving it your data</h2>
      <p className="muted">
        Corvelle makes a summary of categories and totals: no names, merchants, account names or numbers. You read it,
        then copy it into any AI tool yourself. Corvelle has no AI connector and never sends it.
      </p>
      <div className="inline">
        <Labelled text="From">
          <DateField value={from} onChange={setFrom} />
        </Labelled>
        <Labelled text="To">
          <DateField value={to} onChange={setTo} />
        </Labelled>
        <Labelled text="Also block these words">
          <input type="text" placeholder="comma-separated" value={extra} onChange={(e) => setExtra(e.target.value)} />
        </Labelled>
        <button type="button" onClick={make}>
          Make summary
        </button>
      </div>
      {blocked.length > 0 && (
        <div className="bad" role="alert">
          <p>Not made: the privacy check found something that could identify you. Nothing was shown.</p>
          <ul>
            {blocked.map(([line, reason], i) => (
              <li key={i}>
                Line {line}: {reason}
              </li>
            ))}
          </ul>
        </div>
      )}
      {text !== '' && (
        <>
          <textarea
            ref={area}
            className="handoff"
            aria-label="Summary to review"
            readOnly
            rows={Math.min(text.split('\n').length + 1, MAX_ROWS)}
            value={text}
          />
          <p>
            <button type="button" onClick={copy}>
              Copy
            </button>{' '}
            <span className="muted">Read it first: what you paste is up to you.</span>
          </p>
        </>
      )}
      {notice && (
        <p className="notice" role="status">
          {notice}
        </p>
      )}
    </section>
  );
}
