// The user's merchant rules: a clearer name or another category for every row whose description
// holds a text. The service checks and keeps them, with an undo history; the page sends them as
// typed.
import { useEffect, useRef, useState } from 'react';
import { budgetApi } from '../client';
import { useCommand } from '../useCommand';
import { budgetCategories } from '../vocabulary';
import type { MerchantRule, MerchantRules } from '../wire';
import { focusedNow, returnTo, statusIn, useFocusAfter } from '../ui/focus';
import { StatusLine } from './StatusLine';
import { Labelled } from '../ui/Labelled';
import { differ, escapeKeeps, KEPT_ON_ESCAPE } from '../ui/escapeKeeps';

const unchanged = <span className="muted">(unchanged)</span>;

export function MerchantRulesPanel({ onChanged }: { onChanged: () => void }) {
  const [record, setRecord] = useState<MerchantRules | null>(null);
  const [editor, setEditor] = useState<MerchantRule[] | null>(null);
  const { message, setMessage, run } = useCommand();
  const panel = useRef<HTMLElement>(null);
  const opener = useRef<HTMLElement | null>(null);
  /** The rules as the editor opened with them. */
  const opened = useRef<MerchantRule[]>([]);
  const focusAfter = useFocusAfter();
  /** The first field of the rule at `i` in the open editor, else its "Add a rule" button. */
  const ruleOrAdd = (i: number) => () =>
    panel.current?.querySelectorAll('.editor fieldset')[i]?.querySelector<HTMLElement>('input, select') ??
    panel.current?.querySelector<HTMLElement>('.editor > .actions button');

  // Loaded once: later reloads of the screen don't change the rules, and each save or undo
  // answers the stored record.
  useEffect(() => {
    budgetApi.rules().then(setRecord, () => setRecord(null));
  }, []);

  if (!record) return null;

  const setRule = (i: number, r: MerchantRule) => setEditor(editor!.map((x, j) => (j === i ? r : x)));

  const open = () => {
    opener.current = focusedNow();
    opened.current = record.rules.map((r) => ({ ...r }));
    setEditor(opened.current.map((r) => ({ ...r })));
    focusAfter(ruleOrAdd(0));
  };

  const cancel = () => {
    setEditor(null);
    setMessage(null);
    focusAfter(() => returnTo(opener.current));
  };

  const save = () =>
    run(
      () => budgetApi.saveRules(editor!),
      (stored) => {
        setRecord(stored);
        setEditor(null);
        onChanged();
        focusAfter(() => statusIn(panel.current));
        return 'Rules saved and applied to every statement.';
      },
    );

  const undo = () =>
    run(budgetApi.undoRules, (answer) => {
      if (answer === null) return;
      setRecord(answer);
      onChanged();
      // With nothing left to undo the button goes: the note takes the focus.
      if (answer.history.length === 0) focusAfter(() => statusIn(panel.current));
      return 'The last change to your rules was undone.';
    });

  return (
    <section className="panel" ref={panel}>
      <h2>Merchant rules</h2>
      <p className="small muted">
        Give a merchant a clearer name or a different category once; it applies to every statement, now and later. The first
        rule that matches wins.
      </p>
      {editor ? (
        <div
          className="editor"
          onKeyDown={escapeKeeps(() => differ(editor, opened.current), cancel, () => setMessage({ ok: true, text: KEPT_ON_ESCAPE }))}
        >
          {editor.map((r, i) => (
            <fieldset key={i}>
              <div className="fields">
                <Labelled text="When the description contains">
                  <input type="text" value={r.match} onChange={(e) => setRule(i, { ...r, match: e.target.value })} />
                </Labelled>
                <Labelled text="Show as">
                  <input
                    type="text"
                    placeholder="(unchanged)"
                    value={r.name}
                    onChange={(e) => setRule(i, { ...r, name: e.target.value })}
                  />
                </Labelled>
                <Labelled text="Category">
                  <select value={r.category} onChange={(e) => setRule(i, { ...r, category: e.target.value })}>
                    <option value="">(unchanged)</option>
                    {budgetCategories.map((c) => (
                      <option key={c}>{c}</option>
                    ))}
                  </select>
                </Labelled>
              </div>
              <div className="actions">
                <button
                  type="button"
                  className="ghost"
                  onClick={() => {
                    setEditor(editor.filter((_, j) => j !== i));
                    focusAfter(ruleOrAdd(i));
                  }}
                >
                  Remove
                </button>
              </div>
            </fieldset>
          ))}
          <div className="actions">
            <button
              type="button"
              className="ghost"
              onClick={() => {
                setEditor([...editor, { match: '', name: '', category: '' }]);
                focusAfter(ruleOrAdd(editor.length));
              }}
            >
              Add a rule
            </button>
          </div>
          <div className="actions">
            <button type="button" onClick={save}>
              Save rules
            </button>
            <button type="button" className="ghost" onClick={cancel}>
              Cancel
            </button>
          </div>
        </div>
      ) : (
        <>
          {record.rules.length > 0 ? (
            <table>
              <thead>
                <tr>
                  <th>When the description contains</th>
                  <th>Show as</th>
                  <th>Category</th>
                </tr>
              </thead>
              <tbody>
                {record.rules.map((r, i) => (
                  <tr key={i}>
                    <td>
                      <code>{r.match}</code>
                    </td>
                    <td>{r.name || unchanged}</td>
                    <td>{r.category || unchanged}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          ) : (
            <p className="muted">No rules yet.</p>
          )}
          <div className="actions">
            <button type="button" onClick={open}>
              Edit rules
            </button>
            {record.history.length > 0 && (
              <button type="button" className="ghost" onClick={undo}>
                Undo last change
              </button>
            )}
          </div>
        </>
      )}
      <StatusLine message={message} />
    </section>
  );
}
