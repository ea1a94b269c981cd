// What the page checks in a plan before it sends it: only the fields that the service cannot even
// read when they are empty or not a number (an amount) or not a day (a goal's date). The service
// would refuse such a plan in its reader's words, which name no field a person typed in; these
// say which field of which goal, debt or limit, in the words of the editor. Everything the
// service checks in words of its own (names, accounts, amounts above zero, categories) is left
// to it.
import type { Debt, Goal, Limit } from '../wire';
import { parseDecimal } from './decimal';

// Exponent form too: the service reads it, so the page lets it through.
const EXPONENT = /^[+-]?(\d+\.?\d*|\.\d+)[eE][+-]?\d+$/;

/** Whether the service reads the text as an amount. */
export function isAmount(text: string): boolean {
  return parseDecimal(text) !== null || EXPONENT.test(text.trim());
}

/** Whether the text is a calendar day written YYYY-MM-DD. */
export function isDay(text: string): boolean {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return false;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const day = new Date(Date.UTC(y, mo - 1, d));
  return day.getUTCFullYear() === y && day.getUTCMonth() === mo - 1 && day.getUTCDate() === d;
}

/** "the goal 'Holiday'", or "the goal" while it has no name. */
const which = (kind: string, name: string) => (name.trim() === '' ? `the ${kind}` : `the ${kind} '${name}'`);

/** An amount field: "" when it reads, else the sentence that names it. */
function amountProblem(value: string, whose: string, field: string, missing: string): string {
  if (value.trim() === '') return `Give ${whose} ${missing}.`;
  return isAmount(value) ? '' : `The ${field} of ${whose} isn't a number.`;
}

/** A goal's date as its field hands it on (a day, "", or a text that reads as no day): "" when it
 *  reads, else the sentence that names it. */
function dateProblem(value: string, whose: string): string {
  if (value.trim() === '') return `Give ${whose} a date.`;
  return isDay(value) ? '' : `The date of ${whose} isn't a date.`;
}

const joined = (problems: string[]) => problems.filter((p) => p !== '').join(' ');

/** The goals as the editor holds them: "" when they can be sent. A debt goal's amount is not
 *  shown, and is sent as 0 when it doesn't read (see `goalsToSend`). */
export function goalProblems(goals: Goal[]): string {
  return joined(
    goals.flatMap((g) => {
      const whose = which('goal', g.name);
      return [
        dateProblem(g.by, whose),
        g.kind === 'savings' ? amountProblem(g.target, whose, 'amount', 'an amount') : '',
      ];
    }),
  );
}

/** The goals as sent: a debt goal's hidden amount that doesn't read goes as 0. */
export const goalsToSend = (goals: Goal[]): Goal[] =>
  goals.map((g) => (g.kind === 'debt' && !isAmount(g.target) ? { ...g, target: '0' } : g));

/** The debts: "" when they can be sent. The amount for each month is left to the service, which
 *  reads it itself for "Work it out" and says so in its words ("the monthly amount isn't a
 *  number"); only an amount it has read there can be saved with an order. */
export function debtProblems(debts: Debt[]): string {
  return joined(
    debts.flatMap((d) => {
      const whose = which('debt', d.name);
      return [
        amountProblem(d.balance, whose, 'balance', 'a balance'),
        amountProblem(d.apr, whose, 'APR', 'an APR'),
        amountProblem(d.minimum, whose, 'minimum payment', 'a minimum payment'),
      ];
    }),
  );
}

/** The limits: "" when they can be sent. */
export function limitProblems(limits: Limit[]): string {
  return joined(limits.map((l) => amountProblem(l.monthly, which('limit', l.name), 'amount per month', 'an amount per month')));
}

/** The income typed for each month ("" sends none): "" when it can be sent. */
export function incomeProblem(amount: string): string {
  return amount === '' || isAmount(amount) ? '' : "The income for each month isn't a number.";
}
