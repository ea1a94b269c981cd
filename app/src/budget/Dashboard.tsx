// The top of the Budget screen: what is safe to spend until payday, the bills due before it, the
// charges worth a second look, and the limits of the month so far. Every figure comes from the
// service; the page only picks, compares and words them.
import { useEffect, useState } from 'react';
import { budgetApi } from '../client';
import { dayLabel, ordinal, weekdayLabel } from '../formats/dates';
import { formatMoney } from '../formats/money';
import type { LimitRow, OddCharge, Plan, SafeToSpend, Week } from '../wire';
import { ifLost, useFocusAfter } from '../ui/focus';
import { Fault } from '../ui/Fault';
import { Icon } from '../ui/Icon';
import { absText, isNegative, parseDecimal, turned } from './decimal';
import { dominantBill, flagText, splitBillName } from './figures';
import { Uncategorized } from './WeekView';

export interface DashboardProps {
  plan: Plan;
  week: Week | null;
  onAddStatements?: () => void;
  onSeeStatements?: () => void;
  setIncludeTheirs: (include: boolean) => void;
  onSort: () => void;
}

function secondCharge(odd: OddCharge[], billName: string): OddCharge | undefined {
  const name = billName.toLowerCase();
  return odd.find((o) => o.merchant.toLowerCase() === name && o.flags.some((f) => f.startsWith('A second charge')));
}

function paydayNote(safe: SafeToSpend): string {
  const p = safe.payday!;
  // The service leaves the days out when the pay comes every so many days rather than on them.
  const days = p.days_of_month ?? [];
  const when =
    days.length > 0
      ? `, on the ${days.map(ordinal).join(' and ')} of each month`
      : `, every ${p.every_days} days`;
  return `A plain sum of your own figures, not advice. Payday is worked out from ${p.from}${when}.`;
}

function SafeCard({ safe, onAddStatements, onSeeStatements }: { safe: SafeToSpend | null } & Pick<DashboardProps, 'onAddStatements' | 'onSeeStatements'>) {
  if (safe?.stale) {
    return (
      <section className="card hero-card">
        <div className="hero stale">
          <div>
            <h2 className="lead">Your statements end {dayLabel(safe.as_of)}. Add newer ones to see where you stand.</h2>
            {onAddStatements && (
              <div className="next">
                <button type="button" onClick={onAddStatements}>
                  <Icon name="plus" size={16} stroke={2.2} /> Add newer statements
                </button>
              </div>
            )}
            {safe.safe !== null && safe.payday && (
              <p className="plain secondary">
                If none of these bills has been paid yet: <b className="num">{formatMoney(safe.safe)}</b> by payday (
                {weekdayLabel(safe.payday.date)}). Bills of <b>{formatMoney(safe.bills_total)}</b> are due, and your limits
                have <b>{formatMoney(safe.money_left)}</b> left.
              </p>
            )}
            {safe.safe === null && safe.note !== '' && <p className="muted">{safe.note}</p>}
          </div>
        </div>
      </section>
    );
  }
  if (!safe || safe.safe === null || !safe.payday) {
    return (
      <section className="card hero-card">
        <h2>Safe to spend until payday</h2>
        <p className="muted">{safe?.note || 'Add statements and set some limits to see this.'}</p>
      </section>
    );
  }
  const negative = isNegative(safe.safe);
  const payday = weekdayLabel(safe.payday.date);
  const top = dominantBill(safe.bills_due, safe.bills_total);
  return (
    <section className="card hero-card">
      <div className="hero">
        <div>
          <div className="lbl">Safe to spend until payday, {payday}</div>
          <div className={negative ? 'fig neg' : 'fig'}>{formatMoney(safe.safe)}</div>
          {negative ? (
            <div className="state neg">
              <Icon name="warn" /> Short before payday
            </div>
          ) : (
            <div className="state pos">
              <Icon name="check" stroke={2.4} /> Covers the bills
            </div>
          )}
          <p className="plain">
            {negative ? (
              <>
                If these bills are still unpaid, you'll be <b>{formatMoney(turned(safe.safe))}</b> short by payday ({payday}).
              </>
            ) : (
              <>
                You can spend up to <b>{formatMoney(safe.safe)}</b> before payday ({payday}) and still cover these bills.
              </>
            )}{' '}
            Bills of <b>{formatMoney(safe.bills_total)}</b> are due, and your limits have <b>{formatMoney(safe.money_left)}</b>{' '}
            left.
          </p>
          {top && (
            <p className="driver">
              <Icon name="info" />
              <span>
                Most of this is {splitBillName(top[0]).name}, <b>{formatMoney(top[2])}</b>, due {dayLabel(top[1])}.
              </span>
            </p>
          )}
          {safe.overspent.length > 0 && (
            <p className="over-line">
              <Icon name="warn" /> Already over this month, not counted above:{' '}
              {safe.overspent.map(([name, amount]) => `${name} ${formatMoney(amount)}`).join(', ')}
            </p>
          )}
          <div className="next">
            {negative && onSeeStatements && (
              <button type="button" className="ghost" onClick={onSeeStatements}>
                See which bills have cleared
              </button>
            )}
          </div>
        </div>
        <div className="work" role="group" aria-label="How it's worked out">
          <table>
            <tbody>
              <tr>
                <td>Left in limits</td>
                <td className="num">{formatMoney(safe.money_left)}</td>
              </tr>
              <tr>
                <td>Bills before payday</td>
                <td className="num">{formatMoney(turned(safe.bills_total))}</td>
              </tr>
              <tr>
                <td className="t">Safe to spend</td>
                <td className="num t">{formatMoney(safe.safe)}</td>
              </tr>
            </tbody>
          </table>
          <p className="note">{paydayNote(safe)}</p>
        </div>
      </div>
    </section>
  );
}

function limitFigures(row: LimitRow) {
  const left = Number(row.left_this_month);
  const over = left < 0;
  // Number('') is 0, so an empty month limit falls back to the monthly amount too.
  const monthLimit = Number(row.month_limit);
  const limitText = Number.isFinite(monthLimit) && monthLimit !== 0 ? row.month_limit : row.monthly;
  const limit = Number(limitText);
  const used = limit > 0 ? Math.max(0, Math.min(100, (Number(row.month_to_date) / limit) * 100)) : 100;
  return { over, limitText, used, carried: parseDecimal(row.carried_in) };
}

function LimitTile({ row }: { row: LimitRow }) {
  const { over, limitText, used, carried } = limitFigures(row);
  const warn = over || row.over_pace;
  const carriedSign = carried && carried.units !== 0n ? (carried.units > 0n ? '+' : '\u2212') : null;
  return (
    <div className={over ? 'lim over' : 'lim'}>
      <span className="nm">{row.name}</span>
      <span className="v">
        <span className="vi">
          <Icon name={over ? 'warn' : 'check'} size={18} stroke={2.2} />
        </span>{' '}
        {formatMoney(absText(row.left_this_month))} <small>{over ? 'over' : 'left'}</small>
      </span>
      <div className="bar" aria-hidden="true">
        <div className="fill" style={{ width: `${used}%` }} />
      </div>
      <span className="st">
        <Icon name={warn ? 'warn' : 'check'} size={15} /> {over ? 'Over limit' : row.over_pace ? 'Ahead of pace' : 'On pace'}
      </span>
      <span className="more">
        {formatMoney(row.month_to_date)} of {formatMoney(limitText)} spent
        {carriedSign && ` (${carriedSign}${formatMoney(absText(row.carried_in))} from last month)`}
      </span>
    </div>
  );
}

function BillsDue({ safe, odd }: { safe: SafeToSpend; odd: OddCharge[] }) {
  const n = safe.bills_due.length;
  const top = dominantBill(safe.bills_due, safe.bills_total);
  return (
    <section className="card">
      <h2>
        Bills before payday<span className="x">{n} {n === 1 ? 'bill' : 'bills'}</span>
      </h2>
      {n === 0 ? (
        <p className="muted">None due between your last statement and payday.</p>
      ) : (
        <>
          {safe.bills_due.map(([fullName, day, amount], i) => {
            const { name, account } = splitBillName(fullName);
            const twice = secondCharge(odd, name);
            return (
              <div key={i} className={top && top[0] === fullName ? 'bill big' : 'bill'}>
                <span className="d">{dayLabel(day)}</span>
                <span>
                  {name}
                  {account !== null && <span className="acct">{account}</span>}
                </span>
                <span className="num">{formatMoney(amount)}</span>
                {twice && <span className="once">Charged twice on {dayLabel(twice.date)}: counted once here.</span>}
              </div>
            );
          })}
          <div className="bill tot">
            <span />
            <span>Total</span>
            <span className="num">{formatMoney(safe.bills_total)}</span>
          </div>
        </>
      )}
    </section>
  );
}

function WorthALook({ odd, overspent }: { odd: OddCharge[]; overspent: [string, string][] }) {
  return (
    <section className={odd.length > 0 || overspent.length > 0 ? 'card look' : 'card'}>
      <h2>
        <Icon name="eye" size={18} /> Worth a look<span className="x sub">noticed, not a problem</span>
      </h2>
      {odd.length === 0 && <p className="muted">No new or unusual charges.</p>}
      {overspent.length > 0 && <p>Over limit this month: {overspent.map(([name]) => name).join(', ')} (see Limits).</p>}
      {odd.map((o) => (
        <p key={o.row_id}>
          <b>
            {o.merchant}, {formatMoney(absText(o.amount))}
          </b>
          , {dayLabel(o.date)}: {o.flags.map(flagText).join('; ')}.
        </p>
      ))}
      <p className="small muted">Worked out on this computer from your statements alone.</p>
    </section>
  );
}

export function BudgetDashboard({ plan, week, onAddStatements, onSeeStatements, setIncludeTheirs, onSort }: DashboardProps) {
  const [safe, setSafe] = useState<SafeToSpend | null>(null);
  const [odd, setOdd] = useState<OddCharge[]>([]);
  const focusAfter = useFocusAfter();
  // Each of the two links gives way to the other once the plan and its figures are reloaded,
  // and the focus goes to the one that comes.
  const countTheirs = (include: boolean) => {
    setIncludeTheirs(include);
    const words = include ? 'Leave them out' : 'Count them too';
    focusAfter(
      ifLost(() => [...document.querySelectorAll<HTMLElement>('button.link')].find((b) => b.textContent === words)),
      { keepLooking: true },
    );
  };

  // Asked again with every new plan record, which every load of the screen brings.
  useEffect(() => {
    budgetApi.safe().then(
      // A list the answer leaves out reads as empty.
      (a) => setSafe({ ...a, overspent: a.overspent ?? [], bills_due: a.bills_due ?? [] }),
      () => setSafe(null),
    );
    budgetApi.odd().then(setOdd, () => setOdd([]));
  }, [plan]);

  const showLimits = week !== null && !week.no_data && week.limits.length > 0;
  // Left out of the answer when no account is someone else's.
  const leftOut = safe?.left_out ?? [];
  return (
    <div className="grid2">
      <div className="col">
        <Fault name="Safe to spend" where="Budget: safe to spend">
          <SafeCard safe={safe} onAddStatements={onAddStatements} onSeeStatements={onSeeStatements} />
        </Fault>
        {leftOut.length > 0 && (
          <p className="small muted">
            Not counted here: {leftOut.join(', ')}, marked as theirs.{' '}
            <button type="button" className="link" onClick={() => countTheirs(true)}>
              Count them too
            </button>
          </p>
        )}
        {plan.include_theirs && (
          <p className="small muted">
            Accounts marked as theirs are counted here.{' '}
            <button type="button" className="link" onClick={() => countTheirs(false)}>
              Leave them out
            </button>
          </p>
        )}
        {showLimits && (
          <Fault name="Limits this month" where="Budget: limits this month">
            <section className="card">
              <h2>
                Limits this month<span className="x">Week of {dayLabel(week.start)}</span>
              </h2>
              <div className="lims">
                {week.limits.map((row, i) => (
                  <LimitTile key={i} row={row} />
                ))}
              </div>
              {week.uncategorized > 0 && (
                <p className="small">
                  <Uncategorized count={week.uncategorized} amount={week.uncategorized_amount} />{' '}
                  <button type="button" className="link" onClick={onSort}>
                    Sort
                  </button>
                </p>
              )}
            </section>
          </Fault>
        )}
      </div>
      <div className="col">
        {safe?.payday && (
          <Fault name="Bills before payday" where="Budget: bills before payday">
            <BillsDue safe={safe} odd={odd} />
          </Fault>
        )}
        <Fault name="Worth a look" where="Budget: worth a look">
          <WorthALook odd={odd} overspent={safe?.overspent ?? []} />
        </Fault>
      </div>
    </div>
  );
}
