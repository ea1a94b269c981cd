// Splitting one spending line into two or more categories. The parts must add up to the line to
// the cent; the page compares them in whole cents so that what it calls adding up is exactly
// what the service will accept.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { budgetApi } from '../client';
import { formatMoney } from '../formats/money';
import { useCommand } from '../useCommand';
import { budgetCategories } from '../vocabulary';
import type { SpendingRow, SplitPart } from '../wire';
import { abs, cleanAmount, parseDecimal, to2, toText } from './decimal';
import { checkSplit } from './figures';
import { focusedNow, returnTo, statusIn, useFocusAfter } from '../ui/focus';
import { ScrollBox } from '../ui/ScrollBox';
import { StatusLine } from './StatusLine';
import { Labelled } from '../ui/Labelled';
import { differ, escapeKeeps, KEPT_ON_ESCAPE } from '../ui/escapeKeeps';

const SHOWN = 40;

function startingParts(row: SpendingRow): SplitPart[] {
  if (row.parts) return row.parts.map((p) => ({ ...p }));
  const amount = parseDecimal(row.amount);
  return [
    { category: row.category || 'Uncategorized', amount: amount ? toText(to2(abs(amount))) : '' },
    { category: 'Personal', amount: '0.00' },
  ];
}

const rowLabel = (row: SpendingRow) => row.label || row.description;

/** A line's button: its words on screen. Its name adds the line's words and amount, so that a
 *  screen reader, which meets the buttons one after another, tells each line's apart. */
const splitWord = (row: SpendingRow) => (row.parts ? 'Change split' : 'Split');

/** `changes` counts the saved changes of the Budget screen, this panel's own among them: the lines
 *  are loaded again after each (a rule renames and moves them, a plan may count other rows). */
export function SplitPanel({ end, changes, onChanged }: { end: string; changes: number; onChanged: () => void }) {
  const [rows, setRows] = useState<SpendingRow[]>([]);
  const [openId, setOpenId] = useState<string | null>(null);
  const [parts, setParts] = useState<SplitPart[]>([]);
  const { message, setMessage, run } = useCommand();
  const editorRef = useRef<HTMLDivElement | null>(null);
  const panel = useRef<HTMLElement>(null);
  const focusNext = useRef(false);
  const focusAfter = useFocusAfter();

  useEffect(() => {
    let live = true;
    budgetApi.spendingRows(`${end.slice(0, 8)}01`, end).then(
      (r) => live && setRows(r),
      () => live && setRows([]),
    );
    return () => {
      live = false;
    };
  }, [end, changes]);

  const open = rows.find((r) => r.row_id === openId) ?? null;

  useLayoutEffect(() => {
    if (!focusNext.current || !editorRef.current) return;
    focusNext.current = false;
    editorRef.current.scrollIntoView({ block: 'nearest' });
    editorRef.current.querySelector('select')?.focus();
  });

  // The button that opened the editor gets the focus back when it closes unsaved.
  const opener = useRef<HTMLElement | null>(null);
  const cancel = () => {
    setOpenId(null);
    focusAfter(() => returnTo(opener.current));
  };

  const start = (row: SpendingRow) => {
    opener.current = focusedNow();
    setMessage(null);
    setOpenId(row.row_id);
    setParts(startingParts(row));
    focusNext.current = true;
  };

  const afterChange = (text: string) => {
    setOpenId(null);
    setMessage({ ok: true, text });
    focusAfter(() => statusIn(panel.current));
    onChanged();
  };

  const send = async (sent: SplitPart[]) => {
    if (!open) return;
    if (await run(() => budgetApi.setSplit(open.row_id, sent))) {
      afterChange(sent.length === 0 ? 'Split removed.' : 'Split saved.');
    }
  };

  const undo = async () => {
    let undone = false;
    await run(budgetApi.undoSplits, (answer) => {
      if (answer === null) return;
      undone = true;
      return 'Last split change undone.';
    });
    if (!undone) return;
    onChanged();
  };

  const check = open ? checkSplit(open.amount, parts) : null;
  const setPart = (i: number, p: SplitPart) => setParts(parts.map((x, j) => (j === i ? p : x)));

  return (
    <section className="panel" ref={panel}>
      <h2>Split a transaction</h2>
      <p className="small muted">
        One line into two or more categories (a supermarket shop that was partly household goods, say). The parts must add
        up to the line exactly.
      </p>
      <ScrollBox label="Lines to split">
        <table>
          <thead>
            <tr>
              <th>Date</th>
              <th>Description</th>
              <th className="num">Amount</th>
              <th>Category</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {rows.slice(0, SHOWN).map((row) => (
              <tr key={row.row_id}>
                <td className="nowrap">{row.date}</td>
                <td>{rowLabel(row)}</td>
                <td className="num">{formatMoney(row.amount)}</td>
                <td>{row.parts ? row.parts.map((p) => `${p.category} ${formatMoney(p.amount)}`).join(' + ') : row.category}</td>
                <td>
                  <button
                    type="button"
                    className="ghost"
                    aria-label={`${splitWord(row)} ${rowLabel(row)} ${formatMoney(row.amount)}`}
                    onClick={() => start(row)}
                  >
                    {splitWord(row)}
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </ScrollBox>
      {open && check && (
        <div
          className="editor"
          role="group"
          aria-label="Split editor"
          ref={editorRef}
          onKeyDown={escapeKeeps(
            () => differ(parts, startingParts(open)),
            cancel,
            () => setMessage({ ok: true, text: KEPT_ON_ESCAPE }),
          )}
        >
          <p>
            <b>{rowLabel(open)}</b>, {open.date}: {formatMoney(open.amount)}
          </p>
          {parts.map((p, i) => (
            <fieldset key={i}>
              <div className="fields">
                <Labelled text="Category">
                  <select value={p.category} onChange={(e) => setPart(i, { ...p, category: e.target.value })}>
                    {budgetCategories.map((c) => (
                      <option key={c}>{c}</option>
                    ))}
                  </select>
                </Labelled>
                <Labelled text="Amount">
                  <input
                    type="text"
                    inputMode="decimal"
                    value={p.amount}
                    onChange={(e) => setPart(i, { ...p, amount: cleanAmount(e.target.value) })}
                  />
                </Labelled>
              </div>
              {parts.length > 2 && (
                <div className="actions">
                  <button
                    type="button"
                    className="ghost"
                    onClick={() => {
                      setParts(parts.filter((_, j) => j !== i));
                      // The part that moves up into its place, else the last one.
                      focusAfter(() => {
                        const sets = editorRef.current?.querySelectorAll('fieldset');
                        return sets?.[Math.min(i, sets.length - 1)]?.querySelector('select');
                      });
                    }}
                  >
                    Remove
                  </button>
                </div>
              )}
            </fieldset>
          ))}
          <p className={check.ok ? 'ok' : 'bad'}>{check.text}</p>
          <div className="actions">
            <button type="button" className="ghost" onClick={() => setParts([...parts, { category: 'Personal', amount: '0.00' }])}>
              Add a part
            </button>
            <button type="button" disabled={!check.ok} onClick={() => send(parts)}>
              Save split
            </button>
            {open.parts && (
              <button type="button" className="ghost" onClick={() => send([])}>
                Remove the split
              </button>
            )}
            <button type="button" className="ghost" onClick={cancel}>
              Cancel
            </button>
          </div>
        </div>
      )}
      <p>
        <button type="button" className="ghost" onClick={undo}>
          Undo last split change
        </button>
      </p>
      <StatusLine message={message} />
    </section>
  );
}
