// The debt payoff plan: the debts as typed, both orders worked out by the service side by side,
// and the chosen order stored in the plan. Working it out stores nothing.
import { useRef, useState } from 'react';
import { budgetApi } from '../client';
import { monthLabel } from '../formats/dates';
import { formatMoney } from '../formats/money';
import { useCommand } from '../useCommand';
import type { Debt, PayoffPair, Plan, Strategy } from '../wire';
import { cleanDebtFigure } from './decimal';
import { comparison, minimumsTotal } from './figures';
import { debtProblems } from './planChecks';
import { StatusLine } from './StatusLine';
import { useFocusAfter } from '../ui/focus';
import { ScrollBox } from '../ui/ScrollBox';
import { Labelled } from '../ui/Labelled';

type SavePlan = (change: (p: Plan) => Plan) => Promise<void>;

const FIELDS: [keyof Debt, string][] = [
  ['balance', 'Balance'],
  ['apr', 'APR %'],
  ['minimum', 'Minimum'],
];

export function PayoffPanel({ plan, save }: { plan: Plan; save: SavePlan }) {
  const [debts, setDebts] = useState<Debt[]>(() => structuredClone(plan.debts ?? []));
  const [monthly, setMonthlyText] = useState(plan.debt_monthly ?? '');
  const [result, setResult] = useState<PayoffPair | null>(null);
  const { message, setMessage, run } = useCommand();
  const panel = useRef<HTMLElement>(null);
  const focusAfter = useFocusAfter();
  /** The first field of the debt at `i`, else the "Add a debt" button. */
  const debtOrAdd = (i: number) => () =>
    panel.current?.querySelectorAll('.editor fieldset')[i]?.querySelector<HTMLElement>('input') ??
    panel.current?.querySelector<HTMLElement>('.editor > .actions button');

  const changeDebts = (next: Debt[]) => {
    setDebts(next);
    setResult(null);
  };
  const setDebt = (i: number, d: Debt) => changeDebts(debts.map((x, j) => (j === i ? d : x)));

  const fill = () =>
    run(budgetApi.debtSuggestions, (found) => {
      if (found.length === 0) {
        setMessage({ ok: false, text: 'No card balances found in your statements.' });
        return;
      }
      const names = new Set(debts.map((d) => d.name));
      const added = found.filter((d) => !names.has(d.name) && names.add(d.name));
      if (added.length > 0) changeDebts([...debts, ...added]);
      return "Card balances added from your statements. Add each one's APR and minimum payment.";
    });

  /** Says which figure the service couldn't read, if one; the debts stay as typed. */
  const unreadable = () => {
    const problems = debtProblems(debts);
    if (problems !== '') setMessage({ ok: false, text: problems });
    return problems !== '';
  };

  const workOut = async () => {
    setMessage(null);
    if (unreadable()) {
      setResult(null);
      return;
    }
    if (!(await run(() => budgetApi.payoff(debts, monthly), setResult))) setResult(null);
  };

  const use = (strategy: Strategy) =>
    !unreadable() &&
    run(
      () => save((p) => ({ ...p, debts, debt_monthly: monthly === '' ? null : monthly, strategy })),
      () => `Saved: ${strategy} order.`,
    );

  const orders = result ? [result.snowball, result.avalanche] : [];
  return (
    <section className="panel" ref={panel}>
      <h2>Debt payoff plan</h2>
      <p className="small muted">
        Worked out from each debt's APR, month by month. It isn't advice; it shows what each order would do.
      </p>
      <div className="editor">
        {debts.map((d, i) => (
          <fieldset key={i}>
            <div className="fields">
              <Labelled text="Name">
                <input type="text" value={d.name} onChange={(e) => setDebt(i, { ...d, name: e.target.value })} />
              </Labelled>
              {FIELDS.map(([key, label]) => (
                <Labelled text={label} key={key}>
                  <input
                    type="text"
                    inputMode="decimal"
                    value={d[key]}
                    onChange={(e) => setDebt(i, { ...d, [key]: cleanDebtFigure(e.target.value) })}
                  />
                </Labelled>
              ))}
            </div>
            <div className="actions">
              <button
                type="button"
                className="ghost"
                onClick={() => {
                  changeDebts(debts.filter((_, j) => j !== i));
                  focusAfter(debtOrAdd(i));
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
              changeDebts([...debts, { name: '', balance: '', apr: '', minimum: '' }]);
              focusAfter(debtOrAdd(debts.length));
            }}
          >
            Add a debt
          </button>
          <button type="button" className="ghost" onClick={fill}>
            Fill in from my card statements
          </button>
        </div>
        {debts.length > 0 && (
          <>
            <label className="inline asof">
              Each month I can put
              <input
                aria-label="Each month I can put toward these debts"
                type="text"
                inputMode="decimal"
                value={monthly}
                onChange={(e) => {
                  setMonthlyText(cleanDebtFigure(e.target.value));
                  setResult(null);
                }}
              />{' '}
              toward these debts
              <span className="small muted"> (the minimums add up to {formatMoney(minimumsTotal(debts))})</span>
            </label>
            <div className="actions">
              <button type="button" disabled={monthly === ''} onClick={workOut}>
                Work it out
              </button>
            </div>
          </>
        )}
      </div>
      {result && (
        <>
          <ScrollBox label="Payoff plans side by side" sideways>
            <table>
              <thead>
                <tr>
                  <th />
                  <th>Snowball (smallest balance first)</th>
                  <th>Avalanche (highest APR first)</th>
                </tr>
              </thead>
              <tbody>
                <tr>
                  <td>Debt-free</td>
                  {orders.map((o, i) => (
                    <td key={i}>
                      {monthLabel(o.debt_free)} ({o.months} months)
                    </td>
                  ))}
                </tr>
                <tr>
                  <td>Interest paid</td>
                  {orders.map((o, i) => (
                    <td key={i}>
                      {formatMoney(o.total_interest)}
                    </td>
                  ))}
                </tr>
                {debts.map((d, i) => (
                  <tr key={i}>
                    <td>{d.name} paid off</td>
                    {orders.map((o, j) => (
                      <td key={j}>
                        {o.debts[i] ? monthLabel(o.debts[i].paid_off) : ''}
                      </td>
                    ))}
                  </tr>
                ))}
                <tr>
                  <td />
                  <td>
                    <button type="button" className="ghost" onClick={() => use('snowball')}>
                      Use snowball
                    </button>
                  </td>
                  <td>
                    <button type="button" className="ghost" onClick={() => use('avalanche')}>
                      Use avalanche
                    </button>
                  </td>
                </tr>
              </tbody>
            </table>
          </ScrollBox>
          <p className="small muted">{comparison(result)}</p>
        </>
      )}
      <StatusLine message={message} />
    </section>
  );
}
