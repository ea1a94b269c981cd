// The user's merchant rules: a clearer name or another category for every row whose description
// holds a text. The service checks and keeps them, with an undo history; the page sends them as
// typed.
import { useEffect, useState } from 'react';
import { budgetApi } from '../client';
import { budgetCategories } from '../formats';
import { StatusLine } from './StatusLine';
import type { MerchantRule, MerchantRules, Message } from './records';

const unchanged = <span className="muted">(unchanged)</span>;

export function MerchantRulesPanel({ onChanged }: { onChanged: () => void }) {
  const [record, setRecord] = useState<MerchantRules | null>(null);
  const [editor, setEditor] = useState<MerchantRule[] | null>(null);
  const [message, setMessage] = useState<Message | null>(null);

  // Loaded once: later reloads of the screen don't change the rules, and each save or undo
  // answers the stored record.
  useEffect(() => {
    budgetApi.rules().then(setRecord, () => setRecord(null));
  }, []);

  if (!record) return null;

  const setRule = (i: number, r: MerchantRule) => setEditor(editor!.map((x, j) => (j === i ? r : x)));

  const save = async () => {
    try {
      setRecord(await budgetApi.saveRules(editor!));
    } catch (e) {
      setMessage({ ok: false, text: String(e) });
      return;
    }
    setEditor(null);
    setMessage({ ok: true, text: 'Rules saved and applied to every statement.' });
    onChanged();
  };

  const undo = async () => {
    let answer: MerchantRules | null;
    try {
      answer = await budgetApi.undoRules();
    } catch (e) {
      setMessage({ ok: false, text: String(e) });
      return;
    }
    if (answer === null) return;
    setRecord(answer);
    setMessage({ ok: true, text: 'The last change to your rules was undone.' });
    onChanged();
  };

  return (
    <section className="panel">
      <h2>Merchant rules</h2>
      <p className="small muted">
        Give a merchant a clearer name or a different category once; it applies to every statement, now and later. The first
        rule that matches wins.
      </p>
      {editor ? (
        <div className="editor">
          {editor.map((r, i) => (
            <fieldset key={i}>
              <div className="fields">
                <label>
                  When the description contains
                  <input type="text" value={r.match} onChange={(e) => setRule(i, { ...r, match: e.target.value })} />
                </label>
                <label>
                  Show as
                  <input
                    type="text"
                    placeholder="(unchanged)"
                    value={r.name}
                    onChange={(e) => setRule(i, { ...r, name: e.target.value })}
                  />
                </label>
                <label>
                  Category
                  <select value={r.category} onChange={(e) => setRule(i, { ...r, category: e.target.value })}>
                    <option value="">(unchanged)</option>
                    {budgetCategories.map((c) => (
                      <option key={c}>{c}</option>
                    ))}
                  </select>
                </label>
              </div>
              <div className="actions">
                <button type="button" className="ghost" onClick={() => setEditor(editor.filter((_, j) => j !== i))}>
                  Remove
                </button>
              </div>
            </fieldset>
          ))}
          <div className="actions">
            <button type="button" className="ghost" onClick={() => setEditor([...editor, { match: '', name: '', category: '' }])}>
              Add a rule
            </button>
          </div>
          <div className="actions">
            <button type="button" onClick={save}>
              Save rules
            </button>
            <button
              type="button"
              className="ghost"
              onClick={() => {
                setEditor(null);
                setMessage(null);
              }}
            >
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
            <button type="button" onClick={() => setEditor(record.rules.map((r) => ({ ...r })))}>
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
