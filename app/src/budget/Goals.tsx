// Savings and debt goals: the plan's goals with the service's progress for each, and their editor.
import { useEffect, useRef, useState } from 'react';
import { budgetApi } from '../client';
import { monthLabel } from '../formats/dates';
import { formatMoney } from '../formats/money';
import { useCommand } from '../useCommand';
import type { Goal, GoalProgress, Plan } from '../wire';
import { focusedNow, returnTo, statusIn, useFocusAfter } from '../ui/focus';
import { cleanAmount, parseDecimal, sign } from './decimal';
import { goalProblems, goalsToSend } from './planChecks';
import { StatusLine } from './StatusLine';
import { Labelled } from '../ui/Labelled';
import { DateField } from '../ui/DateField';
import { differ, escapeKeeps, KEPT_ON_ESCAPE } from '../ui/escapeKeeps';

type SavePlan = (change: (p: Plan) => Plan) => Promise<void>;

const percent = (part: number, whole: number) => Math.max(0, Math.min(100, whole > 0 ? (part / whole) * 100 : 0));

/** A used amount against a limit, with a marker where the pace stands. */
export function LimitBar({ used, pace, limit }: { used: number; pace: number; limit: number }) {
  return (
    <div className="limitbar" aria-hidden="true">
      <div className={used > pace ? 'fill over' : 'fill'} style={{ width: `${percent(used, limit)}%` }} />
      <div className="pace" style={{ left: `${percent(pace, limit)}%` }} />
    </div>
  );
}

function SavingsCells({ g }: { g: GoalProgress }) {
  const remaining = parseDecimal(g.remaining);
  return (
    <>
      <td>
        {g.saved === null ? (
          <span className="muted">{g.note}</span>
        ) : (
          <>
            {formatMoney(g.saved)} of {formatMoney(g.target)}
            <LimitBar used={Number(g.saved)} pace={Number(g.target)} limit={Number(g.target)} />
            <div className="small muted">
              as of {g.as_of}
              {g.recent_per_month !== null && `; recently ${formatMoney(g.recent_per_month)} a month`}
            </div>
          </>
        )}
      </td>
      <td>
        {remaining !== null && sign(remaining) > 0 ? (
          <>
            {formatMoney(g.per_month_needed)} a month for {g.months_left} {g.months_left === 1 ? 'month' : 'months'}
            {g.reached_at_pace && <div className="small muted">At the recent pace: {monthLabel(g.reached_at_pace)}</div>}
          </>
        ) : (
          'Reached'
        )}
      </td>
    </>
  );
}

function GoalFields({
  goal,
  accounts,
  onChange,
  onRemove,
}: {
  goal: Goal;
  accounts: string[];
  onChange: (g: Goal) => void;
  onRemove: () => void;
}) {
  return (
    <fieldset>
      <div className="fields">
        <Labelled text="Name">
          <input type="text" value={goal.name} onChange={(e) => onChange({ ...goal, name: e.target.value })} />
        </Labelled>
        <Labelled text="Kind">
          <select value={goal.kind} onChange={(e) => onChange({ ...goal, kind: e.target.value as Goal['kind'] })}>
            <option value="savings">Save up</option>
            <option value="debt">Be debt-free</option>
          </select>
        </Labelled>
        <Labelled text="By">
          <DateField value={goal.by} onChange={(by) => onChange({ ...goal, by })} />
        </Labelled>
        {goal.kind === 'savings' && (
          <>
            <Labelled text="Amount">
              <input
                type="text"
                inputMode="decimal"
                value={goal.target}
                onChange={(e) => onChange({ ...goal, target: cleanAmount(e.target.value) })}
              />
            </Labelled>
            <Labelled text="Saved in">
              <select value={goal.account} onChange={(e) => onChange({ ...goal, account: e.target.value })}>
                <option value="">(choose an account)</option>
                {accounts.map((a) => (
                  <option key={a} value={a}>
                    {a}
                  </option>
                ))}
              </select>
            </Labelled>
          </>
        )}
      </div>
      <div className="actions">
        <button type="button" className="ghost" onClick={onRemove}>
          Remove
        </button>
      </div>
    </fieldset>
  );
}

export function GoalsPanel({ plan, save }: { plan: Plan; save: SavePlan }) {
  const [progress, setProgress] = useState<GoalProgress[]>([]);
  const [accounts, setAccounts] = useState<string[]>([]);
  const [editor, setEditor] = useState<Goal[] | null>(null);
  const { message, setMessage, run } = useCommand();
  const panel = useRef<HTMLElement>(null);
  const opener = useRef<HTMLElement | null>(null);
  /** The goals as the editor opened with them. */
  const opened = useRef<Goal[]>([]);
  const focusAfter = useFocusAfter();
  /** The first field of the goal at `i` in the open editor, else its "Add a goal" button. */
  const goalOrAdd = (i: number) => () =>
    panel.current?.querySelectorAll('.editor fieldset')[i]?.querySelector<HTMLElement>('input, select') ??
    panel.current?.querySelector<HTMLElement>('.editor > .actions button');

  const open = () => {
    opener.current = focusedNow();
    opened.current = structuredClone(plan.goals ?? []);
    setEditor(structuredClone(opened.current));
    focusAfter(goalOrAdd(0));
  };

  const cancel = () => {
    setEditor(null);
    setMessage(null);
    focusAfter(() => returnTo(opener.current));
  };

  useEffect(() => {
    budgetApi.goals().then(setProgress, () => setProgress([]));
    budgetApi.goalAccounts().then(setAccounts, () => setAccounts([]));
  }, [plan]);

  const onSave = async () => {
    if (!editor) return;
    // A date or an amount the service can't read is named here, and everything stays as typed.
    const problems = goalProblems(editor);
    if (problems !== '') {
      setMessage({ ok: false, text: problems });
      return;
    }
    // A debt goal shows no amount, but the stored goal must read one: an untouched one goes as 0.
    const goals = goalsToSend(editor);
    await run(
      () => save((p) => ({ ...p, goals })),
      () => {
        setEditor(null);
        focusAfter(() => statusIn(panel.current));
        return 'Goals saved.';
      },
    );
  };

  return (
    <section className="panel" ref={panel}>
      <h2>Goals</h2>
      {editor ? (
        <div
          className="editor"
          onKeyDown={escapeKeeps(() => differ(editor, opened.current), cancel, () => setMessage({ ok: true, text: KEPT_ON_ESCAPE }))}
        >
          {editor.map((g, i) => (
            <GoalFields
              key={i}
              goal={g}
              accounts={accounts}
              onChange={(next) => setEditor(editor.map((x, j) => (j === i ? next : x)))}
              onRemove={() => {
                setEditor(editor.filter((_, j) => j !== i));
                focusAfter(goalOrAdd(i));
              }}
            />
          ))}
          <div className="actions">
            <button
              type="button"
              className="ghost"
              onClick={() => {
                setEditor([...editor, { name: '', kind: 'savings', target: '', by: '', account: '' }]);
                focusAfter(goalOrAdd(editor.length));
              }}
            >
              Add a goal
            </button>
          </div>
          <div className="actions">
            <button type="button" onClick={onSave}>
              Save goals
            </button>
            <button type="button" className="ghost" onClick={cancel}>
              Cancel
            </button>
          </div>
        </div>
      ) : (
        <>
          {progress.length === 0 ? (
            <p className="muted">No goals yet.</p>
          ) : (
            <table>
              <thead>
                <tr>
                  <th>Goal</th>
                  <th>Progress</th>
                  <th>Needed</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {progress.map((g, i) => (
                  <tr key={i}>
                    <td>
                      {g.name}
                      <div className="small muted">by {g.by}</div>
                    </td>
                    {g.kind === 'savings' ? (
                      <SavingsCells g={g} />
                    ) : (
                      <td colSpan={2}>
                        {g.debt_free ? (
                          `The payoff plan is debt-free in ${monthLabel(g.debt_free)}`
                        ) : (
                          <span className="muted">{g.note}</span>
                        )}
                      </td>
                    )}
                    <td>
                      {g.on_track !== null && (
                        <span className={g.on_track ? 'badge ok' : 'badge bad'}>{g.on_track ? 'On track' : 'Behind'}</span>
                      )}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          <div className="actions">
            <button type="button" onClick={open}>
              Edit goals
            </button>
          </div>
        </>
      )}
      <StatusLine message={message} />
    </section>
  );
}
