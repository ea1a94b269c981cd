// One stored statement, beside the list or over it: its account, whether its rows lead from the
// opening to the closing balance, balances for an export that prints none, its warnings and its
// rows, with owner and use tags once it belongs to an account. Lists always show the stored
// values: a new choice appears only when the reload after a successful change brings it.
// Over the page it is a modal dialog: what it covers is out of reach until it is closed.
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type FormEvent, type RefObject } from 'react';
import { vaultApi } from '../client';
import { periodLabel } from '../formats/dates';
import { formatMoney } from '../formats/money';
import { ifLost, useFocusAfter, useModal } from '../ui/focus';
import { KEPT_ON_CLOSE } from '../ui/escapeKeeps';
import { keyOf } from '../ui/keys';
import { Labelled } from '../ui/Labelled';
import { ScrollBox } from '../ui/ScrollBox';
import { WIDE } from '../ui/width';
import { useCommand } from '../useCommand';
import type { Doc, Override, Summary, TaggedRow } from '../wire';

const OWNERS = ['mine', 'joint', 'theirs'];
const USES = ['personal', 'business'];

export interface StatementDetailProps {
  statement: Summary;
  doc: Doc;
  onChanged: () => Promise<void>;
  /** Closes the detail (its button and Escape). */
  onClose: () => void;
  /** Moves the focus into the detail when it opens, for a detail the user has just asked for. */
  takeFocus?: boolean;
}

/**
 * Whether the detail in `ref` lies over the page as a layer, as the style sheet places it (by the
 * window's width and the size of the text, both on the root element), followed as either changes.
 */
function useLiesOver(ref: RefObject<HTMLElement | null>): boolean {
  const [over, setOver] = useState(false);
  useLayoutEffect(() => {
    const measure = () => {
      const box = ref.current;
      setOver(box !== null && getComputedStyle(box).position === 'fixed');
    };
    measure();
    window.addEventListener('resize', measure);
    const look = new MutationObserver(measure);
    look.observe(document.documentElement, { attributes: true, attributeFilter: ['data-size', `data-${WIDE}`] });
    return () => {
      window.removeEventListener('resize', measure);
      look.disconnect();
    };
  }, [ref]);
  return over;
}

export function StatementDetail({ statement: s, doc, onChanged, onClose, takeFocus = false }: StatementDetailProps) {
  const [rows, setRows] = useState<TaggedRow[]>([]);
  const [opening, setOpening] = useState(s.opening ?? '');
  const [closing, setClosing] = useState(s.closing ?? '');
  // A refusal shows under the forms; a change's own note stays beside it until the next one.
  const { error, setMessage, run } = useCommand();
  const [notice, setNotice] = useState('');
  const [text, setText] = useState('');
  const [owner, setOwner] = useState('');
  const [use, setUse] = useState('');

  const box = useRef<HTMLElement>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  const over = useLiesOver(box);
  // Escape closes the detail as Close does while nothing typed in its forms is waiting to be
  // sent; then it keeps the detail open with what was typed, and says how to drop it.
  const sent = useRef({ balances: [s.opening ?? '', s.closing ?? ''], text: '' });
  const unsaved =
    opening !== sent.current.balances[0] || closing !== sent.current.balances[1] || (text !== '' && text !== sent.current.text);
  const keep = () => setMessage({ ok: false, text: KEPT_ON_CLOSE });
  useModal(box, over, { focusFirst: () => heading.current, onEscape: unsaved ? keep : onClose });
  useEffect(() => {
    if (!unsaved) return;
    const onKey = (e: KeyboardEvent) => {
      if (keyOf(e) !== 'Escape' || e.defaultPrevented) return;
      e.preventDefault();
      e.stopPropagation();
      keep();
    };
    document.addEventListener('keydown', onKey, true);
    return () => document.removeEventListener('keydown', onKey, true);
  }, [unsaved]);
  const noticeLine = useRef<HTMLParagraphElement>(null);
  const focusAfter = useFocusAfter();
  // Only when made: a reload that brings a new summary leaves the focus where the user put it.
  useEffect(() => {
    if (takeFocus) heading.current?.focus();
  }, []);

  const word = s.kind === 'card' ? 'owed' : 'balance';
  const assigned = doc.statement_account[s.id] ?? '';
  const undoable = [...doc.history].reverse().find((c) => c.undone !== true);

  const loadRows = useCallback(
    () =>
      run(
        () => vaultApi.taggedRows(s.id),
        (answer) => {
          setRows(Array.isArray(answer) ? answer : []);
        },
      ),
    [s.id, run],
  );

  // Each reload brings a new profiles document, and with it the rows' new tags.
  useEffect(() => {
    loadRows();
  }, [loadRows, doc]);

  const change = async (send: () => Promise<string | null>) => {
    setMessage(null);
    await run(send, (result) => {
      if (result !== null) setNotice(result);
      onChanged().catch(() => {});
      loadRows();
    });
  };

  const assign = (account: string) =>
    change(async () => {
      await vaultApi.assignStatement(s.id, account === '' ? null : account);
      return null;
    });

  const saveBalances = async (e: FormEvent) => {
    e.preventDefault();
    setMessage(null);
    const typed = [opening, closing];
    await run(
      () => vaultApi.setBalances(s.id, typed[0], typed[1]),
      () => {
        sent.current.balances = typed;
        onChanged().catch(() => {});
      },
    );
  };

  const tagByText = (e: FormEvent) => {
    e.preventDefault();
    const set: Override = {};
    if (owner) set.ownership = owner as Override['ownership'];
    if (use) set.purpose = use as Override['purpose'];
    const typed = text;
    change(async () => {
      const tagged = await vaultApi.bulkTag([], typed, set);
      sent.current.text = typed;
      return `Tagged ${tagged} rows.`;
    });
  };

  const tagRow = (rowId: string, set: Override) =>
    change(async () => {
      await vaultApi.bulkTag([rowId], null, set);
      return null;
    });
  // The same function for every drawing, so the rows are not drawn again for a key; it calls the
  // newest tagRow.
  const latestTagRow = useRef(tagRow);
  latestTagRow.current = tagRow;
  const onTag = useCallback((rowId: string, set: Override) => void latestTagRow.current(rowId, set), []);

  // With nothing left to undo the button turns off and loses the focus: the note takes it.
  const undo = () => {
    focusAfter(ifLost(() => noticeLine.current), { keepLooking: true });
    return change(async () => {
      const what = await vaultApi.undoTags();
      return what ? `Undone: ${what}` : 'Nothing to undo.';
    });
  };

  return (
    <aside
      className="detail"
      ref={box}
      // A press on its text gives the focus to the detail itself, not to the page.
      tabIndex={-1}
      aria-labelledby="detail-title"
      role={over ? 'dialog' : undefined}
      aria-modal={over ? true : undefined}
    >
      <div className="detail-head">
        <h2 id="detail-title" ref={heading} tabIndex={-1}>
          {s.file_name}
          {s.account !== '' && ` · account ${s.account}`}
        </h2>
        <button type="button" className="ghost" onClick={onClose}>
          Close
        </button>
      </div>
      <p className="muted">
        {periodLabel(s.period_start, s.period_end)} · {s.rows} rows · {s.format.toUpperCase()}
      </p>
      <label className="row">
        Account
        <select aria-label="Account" value={assigned} onChange={(e) => assign(e.target.value)}>
          <option value="">Not assigned</option>
          {doc.accounts.map((a) => (
            <option key={a.id} value={a.id}>
              {a.name}
            </option>
          ))}
        </select>
      </label>
      {s.check === 'reconciles' && (
        <p className="ok">
          Checked to the cent: opening {word} {formatMoney(s.opening)}, then the {s.rows} rows, gives the printed closing{' '}
          {word} {formatMoney(s.closing)}.
        </p>
      )}
      {s.check === 'gap' && (
        <p className="bad" role="alert">
          Doesn't add up. The rows give a closing {word} of {formatMoney(s.expected_closing)}, but the statement says{' '}
          {formatMoney(s.closing)}: a gap of {formatMoney(s.difference)} for {periodLabel(s.period_start, s.period_end)}.
        </p>
      )}
      {s.format !== 'pdf' && (
        <form className="balances" onSubmit={saveBalances}>
          <p className="muted">
            {s.check === 'not_checkable' && 'This export prints no balances. '}Type the opening and closing {word} from
            the statement for this period to check it.
          </p>
          <Labelled text="Opening ">
            <input type="text" inputMode="decimal" value={opening} onChange={(e) => setOpening(e.target.value)} />
          </Labelled>
          <Labelled text="Closing ">
            <input type="text" inputMode="decimal" value={closing} onChange={(e) => setClosing(e.target.value)} />
          </Labelled>
          <button type="submit">Check</button>
        </form>
      )}
      {s.warnings.length > 0 && (
        <ul className="warnings">
          {s.warnings.map((w, i) => (
            <li key={i}>{w}</li>
          ))}
        </ul>
      )}
      {assigned !== '' && (
        <form className="bulk" onSubmit={tagByText}>
          Tag every row containing
          <input
            type="text"
            placeholder="text in the description"
            aria-label="Text to match"
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
          <select aria-label="Owner" value={owner} onChange={(e) => setOwner(e.target.value)}>
            <option value="">owner…</option>
            {OWNERS.map((o) => (
              <option key={o}>{o}</option>
            ))}
          </select>
          <select aria-label="Use" value={use} onChange={(e) => setUse(e.target.value)}>
            <option value="">use…</option>
            {USES.map((u) => (
              <option key={u}>{u}</option>
            ))}
          </select>
          <button type="submit" disabled={text.trim() === '' || (owner === '' && use === '')}>
            Tag
          </button>
          <button type="button" className="ghost" disabled={!undoable} title={undoable?.what} onClick={undo}>
            Undo
          </button>
        </form>
      )}
      {notice && (
        <p className="notice" role="status" tabIndex={-1} ref={noticeLine}>
          {notice}
        </p>
      )}
      {error && (
        <p className="bad" role="alert">
          {error}
        </p>
      )}
      <StatementRows rows={rows} tagged={assigned !== ''} onTag={onTag} />
    </aside>
  );
}

/**
 * The statement's rows, drawn again only when they or their tags change: a key typed in one of the
 * detail's fields draws the fields, not the month's rows with their lists of tags.
 */
const StatementRows = memo(function StatementRows({
  rows,
  tagged,
  onTag,
}: {
  rows: TaggedRow[];
  tagged: boolean;
  onTag: (rowId: string, set: Override) => void;
}) {
  return (
    <ScrollBox label="Rows of this statement" sideways>
      <table>
        <thead>
          <tr>
            <th>Date</th>
            <th>Description</th>
            <th className="n">Amount</th>
            {tagged && <th>Owner</th>}
            {tagged && <th>Use</th>}
          </tr>
        </thead>
        <tbody>
          {rows.map((r) => (
            <tr key={r.row_id} className={r.overridden ? 'overridden' : undefined}>
              <td className="nowrap">{r.date}</td>
              <td>{r.description === '' && r.is_check ? 'Check' : r.description}</td>
              <td className="n">{formatMoney(r.amount)}</td>
              {tagged && (
                <td>
                  <select aria-label="Owner" value={r.ownership ?? ''} onChange={(e) => onTag(r.row_id, { ownership: e.target.value as Override['ownership'] })}>
                    {r.ownership === null && <option value="" hidden />}
                    {OWNERS.map((o) => (
                      <option key={o}>{o}</option>
                    ))}
                  </select>
                </td>
              )}
              {tagged && (
                <td>
                  <select aria-label="Use" value={r.purpose ?? ''} onChange={(e) => onTag(r.row_id, { purpose: e.target.value as Override['purpose'] })}>
                    {r.purpose === null && <option value="" hidden />}
                    {USES.map((u) => (
                      <option key={u}>{u}</option>
                    ))}
                  </select>
                </td>
              )}
            </tr>
          ))}
        </tbody>
      </table>
    </ScrollBox>
  );
});
