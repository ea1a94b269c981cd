// The Budget tab: the dashboard, this week, and the panels that edit the plan, split lines,
// keep merchant rules and show bills and trends. Every visit loads afresh; the plan and the week
// are loaded together, the plan first.
//
// Plan saves from the panels go one at a time, each applied to the newest plan the page knows
// and followed by a reload, so two panels saving close together both keep their change.
//
// Every saved change (the plan, the rules, a split) is counted: the panels that ask for their own
// figures (bills, trends, the lines to split) ask again, since the change may move their money
// too (a rule or a split moves spending between categories; the plan says whose rows count).
import { useCallback, useEffect, useRef, useState } from 'react';
import { budgetApi } from '../client';
import { dayLabel } from '../formats/dates';
import { useCommand } from '../useCommand';
import type { Plan, Week } from '../wire';
import { focusedNow, returnTo, statusIn, useFocusAfter } from '../ui/focus';
import { DateField } from '../ui/DateField';
import { Fault } from '../ui/Fault';
import { Icon } from '../ui/Icon';
import { reveal } from '../ui/reveal';
import { BillsPanel, TrendsPanel } from './BillsTrends';
import { BudgetDashboard } from './Dashboard';
import { GoalsPanel } from './Goals';
import { MerchantRulesPanel } from './MerchantRules';
import { PayoffPanel } from './Payoff';
import { isDay, limitProblems } from './planChecks';
import { copyOf, IncomePanel, LimitsPanel, suggestedLimits } from './PlanEditor';
import { SplitPanel } from './Splits';
import { WeekView } from './WeekView';
import { KEPT_ON_ESCAPE } from '../ui/escapeKeeps';

export interface BudgetScreenProps {
  onAddStatements?: () => void;
  onSeeStatements?: () => void;
}

// The merchant rules, where the uncategorized lines are sorted: brought into view with the focus.
const scrollToRules = () => {
  const rules = document.getElementById('rules');
  if (rules) reveal(rules);
};

export function BudgetScreen({ onAddStatements, onSeeStatements }: BudgetScreenProps) {
  const [plan, setPlan] = useState<Plan | null>(null);
  const [editor, setEditor] = useState<Plan | null>(null);
  const [week, setWeek] = useState<Week | null>(null);
  const [day, setDay] = useState('');
  const [changes, setChanges] = useState(0);
  const { message, setMessage, run } = useCommand();
  const latest = useRef<Plan | null>(null);
  const saving = useRef<Promise<unknown>>(Promise.resolve());
  const limitsPanel = useRef<HTMLElement>(null);
  const opener = useRef<HTMLElement | null>(null);
  const focusAfter = useFocusAfter();

  const load = useCallback(
    (chosen: string) =>
      run(async () => {
        const p = await budgetApi.plan();
        latest.current = p;
        setPlan(p);
        setWeek(await budgetApi.week(chosen === '' ? null : chosen));
      }),
    [run],
  );

  useEffect(() => {
    load(day);
  }, [day, load]);

  const reload = useCallback(() => load(day), [day, load]);

  /** After a saved change: the screen loads again, and so do the panels counting the changes. */
  const changed = useCallback(() => {
    setChanges((n) => n + 1);
    reload();
  }, [reload]);

  /** Saves a change to the plan and reloads; rejects with the service's text when it refuses. */
  const savePlan = useCallback(
    (change: (p: Plan) => Plan): Promise<void> => {
      const step = saving.current.then(async () => {
        const sent = change(latest.current!);
        const stored = await budgetApi.save(sent);
        latest.current = stored && typeof stored === 'object' && Array.isArray(stored.limits) ? stored : sent;
      });
      saving.current = step.catch(() => {});
      return step.then(() => {
        changed();
      });
    },
    [changed],
  );

  const saveLimits = async (copy: Plan) => {
    setMessage(null);
    // An amount the service can't read is named here, and the editor stays as typed.
    const problems = limitProblems(copy.limits);
    if (problems !== '') {
      setMessage({ ok: false, text: problems });
      return;
    }
    // The editor shows limits and the income kept apart; the rest of the plan is taken as stored
    // now, so a save made meanwhile by another panel is kept.
    const { limits, separate_income } = copy;
    await run(
      () => savePlan((p) => ({ ...p, limits, separate_income })),
      () => {
        setEditor(null);
        focusAfter(() => statusIn(limitsPanel.current));
        return 'Budget saved.';
      },
    );
  };

  const openEditor = (copy: Plan) => {
    opener.current = focusedNow();
    setEditor(copy);
  };

  const cancelLimits = () => {
    setEditor(null);
    setMessage(null);
    focusAfter(() => returnTo(opener.current));
  };

  const setIncludeTheirs = (include: boolean) => {
    savePlan((p) => ({ ...p, include_theirs: include })).catch(() => {});
  };

  if (!plan) {
    if (message && !message.ok) {
      return (
        <section className="panel">
          <h2>Budget</h2>
          <p className="bad">{message.text}</p>
        </section>
      );
    }
    return null;
  }

  return (
    <>
      <Fault name="The summary at the top" where="Budget: dashboard">
        <BudgetDashboard
          plan={plan}
          week={week}
          onAddStatements={onAddStatements}
          onSeeStatements={onSeeStatements}
          setIncludeTheirs={setIncludeTheirs}
          onSort={scrollToRules}
        />
      </Fault>
      <Fault name="This week" where="Budget: this week">
        <section className="panel">
          <h2>
            This week
            {week && !week.no_data && (
              <span className="x">
                {dayLabel(week.start)} – {dayLabel(week.end)}
              </span>
            )}
          </h2>
          {plan.limits.length === 0 && !editor && (
            <>
              <p className="muted">No limits yet.</p>
              <div className="actions">
                <button type="button" className="ghost" onClick={() => openEditor({ ...copyOf(plan), limits: copyOf(suggestedLimits) })}>
                  Start from suggested limits
                </button>
                <button type="button" className="ghost" onClick={() => openEditor(copyOf(plan))}>
                  Set my own
                </button>
              </div>
            </>
          )}
          <div className="actions">
            <label className="inline asof">
              <Icon name="cal" size={16} /> Look at another day{' '}
              <DateField
                aria-label="Look at another day"
                value={day || week?.end || ''}
                // A day is looked at once it reads whole; what reads as no day yet is left to the field,
                // an emptied one too: the day looked at stays while another is typed ("Back to the
                // latest" goes back), and nothing put back into the field mixes with the keys.
                onChange={(typed) => {
                  if (isDay(typed)) setDay(typed);
                }}
              />
            </label>
            {day !== '' && (
              <button
                type="button"
                className="ghost"
                onClick={(e) => {
                  // The button goes with the chosen day; the day's field stays beside it.
                  const field = e.currentTarget.parentElement?.querySelector('input');
                  setDay('');
                  focusAfter(() => field);
                }}
              >
                Back to the latest
              </button>
            )}
          </div>
          {week && <WeekView week={week} onSort={scrollToRules} />}
        </section>
      </Fault>
      <Fault name="Income your budget is built on" where="Budget: income">
        <IncomePanel plan={plan} save={savePlan} />
      </Fault>
      <Fault name="Goals" where="Budget: goals">
        <GoalsPanel plan={plan} save={savePlan} />
      </Fault>
      <Fault name="Debt payoff plan" where="Budget: debt payoff">
        <PayoffPanel plan={plan} save={savePlan} />
      </Fault>
      {week && !week.no_data && (
        <Fault name="Split a transaction" where="Budget: splits">
          <SplitPanel end={week.end} changes={changes} onChanged={changed} />
        </Fault>
      )}
      {/* Focused when the week's uncategorized lines are to be sorted: named as its heading is (its
          own words, not a reference to the heading, which comes only once the rules are loaded). */}
      <div id="rules" tabIndex={-1} role="region" aria-label="Merchant rules">
        <Fault name="Merchant rules" where="Budget: merchant rules">
          <MerchantRulesPanel onChanged={changed} />
        </Fault>
      </div>
      <Fault name="Bills and subscriptions" where="Budget: bills">
        <BillsPanel changes={changes} />
      </Fault>
      <Fault name="Trends" where="Budget: trends">
        <TrendsPanel changes={changes} />
      </Fault>
      <Fault name="Limits" where="Budget: limits">
        <LimitsPanel
          plan={plan}
          editor={editor}
          openEditor={openEditor}
          message={message}
          onSave={saveLimits}
          onCancel={cancelLimits}
          onKept={() => setMessage({ ok: true, text: KEPT_ON_ESCAPE })}
          panelRef={limitsPanel}
        />
      </Fault>
    </>
  );
}
