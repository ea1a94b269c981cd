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
