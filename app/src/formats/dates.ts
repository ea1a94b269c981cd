// Months, days and periods as the page shows them, in US English.
const EN_DASH = '\u2013';

function localDate(text: string): Date | null {
  const m = /^(\d{4})-(\d{2})(?:-(\d{2}))?/.exec(text);
  if (!m) return null;
  return new Date(Number(m[1]), Number(m[2]) - 1, m[3] ? Number(m[3]) : 1);
}

/** "2024-03" → "Mar 2024". */
export function monthLabel(month: string): string {
  const d = localDate(month);
  if (!d) return month;
  return d.toLocaleDateString('en-US', { month: 'short', year: 'numeric' });
}

/** Two days as a range: "Mar 1 – Mar 31, 2024", the year on the start only when it differs. */
export function periodLabel(start: string | null | undefined, end: string | null | undefined): string {
  if (!start || !end) return EN_DASH;
  const s = localDate(start);
  const e = localDate(end);
  if (!s || !e) return EN_DASH;
  const endText = e.toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' });
  const startText =
    s.getFullYear() === e.getFullYear()
      ? s.toLocaleDateString('en-US', { month: 'short', day: 'numeric' })
      : s.toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' });
  return `${startText} ${EN_DASH} ${endText}`;
}

// Noon keeps the day the same whatever the time zone's daylight-saving shifts do.
function noon(day: string): Date {
  return new Date(`${day}T12:00:00`);
}

/** "2024-03-04" → "March 4, 2024": a whole day in words, as a screen reader is told it; a text
 *  that is no such day is given back as it is. */
export function longDayLabel(day: string): string {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(day)) return day;
  return noon(day).toLocaleDateString('en-US', { month: 'long', day: 'numeric', year: 'numeric' });
}

/** "2024-03-04" → "Mar 4". */
export function dayLabel(day: string): string {
  return noon(day).toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
}

/** "2024-03-04" → "Mon, Mar 4". */
export function weekdayLabel(day: string): string {
  return noon(day).toLocaleDateString('en-US', { weekday: 'short', month: 'short', day: 'numeric' });
}

/** 1 → "1st", 12 → "12th", 23 → "23rd". */
export function ordinal(n: number): string {
  const tens = n % 100;
  if (tens >= 11 && tens <= 13) return `${n}th`;
  switch (n % 10) {
    case 1:
      return `${n}st`;
    case 2:
      return `${n}nd`;
    case 3:
      return `${n}rd`;
    default:
      return `${n}th`;
  }
}

/** Whether `year`, `month` (1–12) and `day` make a day of the calendar, with the year written in
 *  four digits. */
function isCalendarDay(year: number, month: number, day: number): boolean {
  if (year < 1000 || month < 1 || month > 12 || day < 1) return false;
  const d = new Date(Date.UTC(year, month - 1, day));
  return d.getUTCFullYear() === year && d.getUTCMonth() === month - 1 && d.getUTCDate() === day;
}

/** Whether `text` is a day of the calendar written YYYY-MM-DD (the year from 1000 on). */
export function isWrittenDay(text: string): boolean {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  return m !== null && isCalendarDay(Number(m[1]), Number(m[2]), Number(m[3]));
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** "2026-06-01" → "06/01/2026": a day as a date field shows it and as it is typed there. A text
 *  that is no such day is given back as it is. */
export function typedDayLabel(day: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  return m ? `${m[2]}/${m[3]}/${m[1]}` : day;
}

/** How a date is typed, as told to someone whose date did not read. */
export const DAY_FORM = 'Type it as month/day/year, like 06/01/2026, or as 2026-06-01.';

/**
 * A date as typed into a date field, as the field hands it on: the day written YYYY-MM-DD when the
 * text reads as one (as the field shows dates, month/day/year, or as 2026-06-01, one-digit months
 * and days too), "" when nothing is typed, and otherwise the text as typed, which reads as no day.
 */
export function typedDay(text: string): string {
  const t = text.trim();
  if (t === '') return '';
  const us = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/.exec(t);
  const iso = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(t);
  const [year, month, day] = us
    ? [Number(us[3]), Number(us[1]), Number(us[2])]
    : iso
      ? [Number(iso[1]), Number(iso[2]), Number(iso[3])]
      : [0, 0, 0];
  return isCalendarDay(year, month, day) ? `${year}-${pad2(month)}-${pad2(day)}` : text;
}

/** Whether `text` is a month written YYYY-MM (the year from 1000 on), as the service reads one. */
export function isWrittenMonth(text: string): boolean {
  const m = /^(\d{4})-(\d{2})$/.exec(text);
  return m !== null && isCalendarDay(Number(m[1]), Number(m[2]), 1);
}

/** "2026-06" → "06/2026": a month as a month field shows it and as it is typed there. A text that
 *  is no such month is given back as it is. */
export function typedMonthLabel(month: string): string {
  const m = /^(\d{4})-(\d{2})$/.exec(month);
  return m ? `${m[2]}/${m[1]}` : month;
}

/** How a month is typed, as told to someone whose month did not read. */
export const MONTH_FORM = 'Type it as month/year, like 06/2026, or as 2026-06.';

/**
 * A month as typed into a month field, as the field hands it on: the month written YYYY-MM when
 * the text reads as one (as the field shows months, month/year, or as 2026-06, one-digit months
 * too), "" when nothing is typed, and otherwise the text as typed, which reads as no month.
 */
export function typedMonth(text: string): string {
  const t = text.trim();
  if (t === '') return '';
  const us = /^(\d{1,2})\/(\d{4})$/.exec(t);
  const iso = /^(\d{4})-(\d{1,2})$/.exec(t);
  const [year, month] = us ? [Number(us[2]), Number(us[1])] : iso ? [Number(iso[1]), Number(iso[2])] : [0, 0];
  return isCalendarDay(year, month, 1) ? `${year}-${pad2(month)}` : text;
}
