// The parts of the Budget screen that edit the plan's limits and the income it is built on. The
// service refuses a plan it can't keep, with its own text, which is shown unchanged; the page
// checks only that each amount is one the service can read (planChecks.ts).
import { useEffect, useRef, useState, type RefObject } from 'react';
import { budgetApi } from '../client';
import { monthLabel } from '../formats/dates';
import { formatMoney } from '../formats/money';
import { useCommand, type Message } from '../useCommand';
import { budgetCategories, incomeTypes } from '../vocabulary';
import type { IncomeBaseline, IncomeMode, Limit, Plan } from '../wire';
import { cleanAmount, isNegative } from './decimal';
import { incomeProblem } from './planChecks';
import { statusIn, useFocusAfter } from '../ui/focus';
import { reveal } from '../ui/reveal';
import { ScrollBox } from '../ui/ScrollBox';
import { StatusLine } from './StatusLine';
import { Labelled } from '../ui/Labelled';
import { differ, escapeKeeps } from '../ui/escapeKeeps';

export const suggestedLimits: Limit[] = [
  { name: 'Shopping', categories: ['Shopping'], monthly: '700' },
  { name: 'Dining', categories: ['Dining'], monthly: '350' },
  { name: 'Other', categories: ['Personal', 'Subscriptions', 'Cash/ATM', 'Uncategorized'], monthly: '300' },
];

export const copyOf = <T,>(value: T): T => structuredClone(value);

/** The current month by the UTC clock, "YYYY-MM". */
const thisMonth = () => new Date().toISOString().slice(0, 7);

function LimitFields({
  limit,
  others,
  onChange,
  onRemove,
}: {
  limit: Limit;
  others: Limit[];
  onChange: (l: Limit) => void;
  onRemove: () => void;
}) {
  const taken = new Set(others.flatMap((o) => o.categories));
  const rollover = !!limit.rollover;
  const tick = (category: string, on: boolean) =>
    onChange({
      ...limit,
      categories: on ? [...limit.categories, category] : limit.categories.filter((c) => c !== category),
    });
  return (
    <fieldset>
      <div className="fields">
        <Labelled text="Name">
          <input type="text" value={limit.name} onChange={(e) => onChange({ ...limit, name: e.target.value })} />
        </Labelled>
        <Labelled text="Per month">
          <input
            type="text"
            inputMode="decimal"
            value={limit.monthly}
            onChange={(e) => onChange({ ...limit, monthly: cleanAmount(e.target.value) })}
          />
        </Labelled>
      </div>
      <div className="cats">
        {budgetCategories.map((c) => {
          const elsewhere = taken.has(c);
          return (
            <label key={c} className={elsewhere ? 'check muted' : 'check'} title={elsewhere ? 'Already in another limit' : undefined}>
              <input
                type="checkbox"
                checked={limit.categories.includes(c)}
                disabled={elsewhere}
                onChange={(e) => tick(c, e.target.checked)}
              />{' '}
              {c}
            </label>
          );
        })}
      </div>
      <label className="check">
        <input
          type="checkbox"
          checked={rollover}
          onChange={(e) =>
            onChange(
              e.target.checked
                ? { ...limit, rollover: true, rollover_since: limit.rollover_since ?? thisMonth() }
                : { ...limit, rollover: false, rollover_since: null },
            )
          }
        />{' '}
        <span>
          Roll over: what's unspent (or overspent) carries into next month
          {rollover && limit.rollover_since ? `, counting from ${limit.rollover_since}` : ''}
        </span>
      </label>
      <div className="actions">
        <button type="button" className="ghost" onClick={onRemove}>
          Remove this limit
        </button>
      </div>
    </fieldset>
  );
}

// What is typed here is the editor's own: a key draws the editor again, never the screen around
// it, whose panels over years of records cost more than a person's pace of typing leaves. The
// save is given the copy as drawn when it is pressed, which holds every key typed before.
export function LimitsEditor({
  start,
  onSave,
  onCancel,
  onKept,
}: {
  start: Plan;
  onSave: (copy: Plan) => void;
  onCancel: () => void;
  /** Escape in a changed editor: says that it was kept. */
  onKept: () => void;
}) {
  const [copy, onChange] = useState(start);
  // The editor mounts as it opens: what it opened with.
  const [opened] = useState(start);
  const setLimit = (i: number, l: Limit) => onChange({ ...copy, limits: copy.limits.map((x, j) => (j === i ? l : x)) });
  const separate = copy.separate_income ?? [];
  const box = useRef<HTMLDivElement>(null);
  const focusAfter = useFocusAfter();
  // A new limit appears above the button that adds it: typing goes on in its Name field.
  const addLimit = () => {
    const added = copy.limits.length;
    onChange({ ...copy, limits: [...copy.limits, { name: '', categories: [], monthly: '' }] });
    focusAfter(() => box.current?.querySelectorAll('fieldset')[added]?.querySelector<HTMLElement>('input'));
  };
  // The editor opens at the foot of a long screen, often far from the button that opened it:
  // bring it into view and start typing in its first field.
  useEffect(() => {
    const el = box.current;
    if (el) reveal(el.closest<HTMLElement>('section') ?? el, el.querySelector<HTMLElement>('input, button'));
  }, []);
  return (
    <div className="editor" ref={box} onKeyDown={escapeKeeps(() => differ(copy, opened), onCancel, onKept)}>
      {copy.limits.map((limit, i) => (
        <LimitFields
          key={i}
          limit={limit}
          others={copy.limits.filter((_, j) => j !== i)}
          onChange={(l) => setLimit(i, l)}
          onRemove={() => onChange({ ...copy, limits: copy.limits.filter((_, j) => j !== i) })}
        />
      ))}
      <div className="actions">
        <button type="button" className="ghost" onClick={addLimit}>
          Add a limit
        </button>
      </div>
      <fieldset>
        <legend>Keep these income lines out of budget income</legend>
        <div className="cats">
          {incomeTypes.map((t) => (
            <label key={t} className="check">
              <input
                type="checkbox"
                checked={separate.includes(t)}
                onChange={(e) =>
                  onChange({
                    ...copy,
                    separate_income: e.target.checked ? [...separate, t] : separate.filter((x) => x !== t),
                  })
                }
              />{' '}
              {t}
            </label>
          ))}
        </div>
      </fieldset>
      <div className="actions">
        <button type="button" onClick={() => onSave(copy)}>
          Save budget
        </button>
        <button type="button" className="ghost" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </div>
  );
}

export function LimitsPanel({
  plan,
  editor,
  openEditor,
  message,
  onSave,
  onCancel,
  onKept,
  panelRef,
}: {
  plan: Plan;
  /** The copy the open editor started from, or null while it is closed. */
  editor: Plan | null;
  /** Opens the editor on a copy of the plan, from the focused button. */
  openEditor: (p: Plan) => void;
  message: Message | null;
  onSave: (copy: Plan) => void;
  onCancel: () => void;
  onKept: () => void;
  panelRef?: RefObject<HTMLElement | null>;
}) {
  return (
    <section className="panel" ref={panelRef}>
      <h2>Limits</h2>
      {editor ? (
        <LimitsEditor start={editor} onSave={onSave} onCancel={onCancel} onKept={onKept} />
      ) : (
        <>
          {plan.limits.length > 0 && (
            <ScrollBox label="Limits" sideways>
              <table>
                <thead>
                  <tr>
                    <th>Limit</th>
                    <th>Categories</th>
                    <th className="num">Per month</th>
                  </tr>
                </thead>
                <tbody>
                  {plan.limits.map((l, i) => (
                    <tr key={i}>
                      <td>{l.name}</td>
                      <td>{l.categories.join(', ')}</td>
                      <td className="num">
                        {formatMoney(l.monthly)}
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </ScrollBox>
          )}
          {plan.separate_income.length > 0 && (
            <p className="muted">Kept out of budget income: {plan.separate_income.join(', ')}.</p>
          )}
          <div className="actions">
            <button type="button" onClick={() => openEditor(copyOf(plan))}>
              Edit limits
            </button>
          </div>
        </>
      )}
      <StatusLine message={message} />
    </section>
  );
}

const MODES: [IncomeMode, string][] = [
  ['fixed', 'An amount I set'],
  ['last_month', "Last month's income"],
  ['lowest_of_three', 'The lowest of the last 3 months (for income that changes)'],
];

export function IncomePanel({ plan, save }: { plan: Plan; save: (change: (p: Plan) => Plan) => Promise<void> }) {
  const [baseline, setBaseline] = useState<IncomeBaseline | null>(null);
  const [mode, setMode] = useState<IncomeMode>(plan.income_mode ?? 'fixed');
  const [amount, setAmount] = useState(plan.income_fixed ?? '');
  const { message, setMessage, run } = useCommand();
  const panel = useRef<HTMLElement>(null);
  const focusAfter = useFocusAfter();

  useEffect(() => {
    budgetApi.income().then(setBaseline, () => setBaseline(null));
  }, [plan]);

  const changed = mode !== (plan.income_mode ?? 'fixed') || (mode === 'fixed' && amount !== (plan.income_fixed ?? ''));
  const onSave = async () => {
    const fixed = mode === 'fixed' && amount !== '' ? amount : null;
    const problem = incomeProblem(fixed ?? '');
    if (problem !== '') {
      setMessage({ ok: false, text: problem });
      return;
    }
    await run(
      () => save((p) => ({ ...p, income_mode: mode, income_fixed: fixed })),
      () => {
        // The Save button goes once the plan holds the change: the note takes the focus.
        focusAfter(() => statusIn(panel.current));
        return 'Saved.';
      },
    );
  };

  return (
    <section className="panel" ref={panel}>
      <h2>Income your budget is built on</h2>
      <div className="editor">
        {MODES.map(([value, label]) => (
          <label key={value} className="check">
            <input type="radio" name="income-mode" value={value} checked={mode === value} onChange={() => setMode(value)} /> {label}
          </label>
        ))}
        {mode === 'fixed' && (
          <Labelled text="Each month" className="inline asof">
            <input type="text" inputMode="decimal" value={amount} onChange={(e) => setAmount(cleanAmount(e.target.value))} />
          </Labelled>
        )}
        {changed && (
          <div className="actions">
            <button type="button" onClick={onSave}>
              Save
            </button>
          </div>
        )}
      </div>
      {baseline && !changed && <Baseline baseline={baseline} separate={plan.separate_income} />}
      <StatusLine message={message} />
    </section>
  );
}

function Baseline({ baseline, separate }: { baseline: IncomeBaseline; separate: string[] }) {
  return (
    <>
      {baseline.months.length > 0 && (
        <p className="small muted">
          {baseline.months
            .map(([month, amount]) => `${monthLabel(month)}: ${amount === null ? 'no full statement' : formatMoney(amount)}`)
            .join(' · ')}
          {separate.length > 0 && ` (not counting ${separate.join(', ')})`}
        </p>
      )}
      {baseline.baseline === null ? (
        <p className="muted">{baseline.note}</p>
      ) : (
        <p>
          Built on {formatMoney(baseline.baseline)} a month. Your limits add up to {formatMoney(baseline.limits_total)}, leaving{' '}
          <b className={isNegative(baseline.after_limits) ? 'bad' : undefined}>{formatMoney(baseline.after_limits)}</b>.
        </p>
      )}
    </>
  );
}
