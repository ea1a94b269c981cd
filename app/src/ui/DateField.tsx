// A date field that takes a date typed by keys, with or without a screen reader.
//
// A web view's own date field is split into parts (month, day, year) that are not text fields to
// a screen reader: Debian 12's reader takes the digits typed there for its own commands (1 to 6
// move by headings), and they never reach the date. This field is a text field: the reader types
// into it and echoes what is typed, and names it by its label and what it holds, as any other.
// It reads a date typed as it shows dates (month/day/year) or as 2026-06-01, and hands on the day
// written YYYY-MM-DD, as the service reads it. A text that reads as no day is handed on as typed
// (so that what sends it can refuse it), and once the user leaves the field or presses Enter it
// is refused by the field in words that say how a date is typed (and said, after Enter).
//
// A month field (`kind="month"`) is the same field for a month, as the web view's own month field
// is split into parts the same way. It reads a month typed as it shows months (month/year) or as
// 2026-06, and hands it on written YYYY-MM.
//
// The mouse keeps its calendar: the button beside the field opens the web view's own date (or
// month) picker, of a date field kept out of sight, out of the Tab walk and out of the
// accessibility tree: the keys have the text field.
import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import {
  DAY_FORM,
  isWrittenDay,
  isWrittenMonth,
  MONTH_FORM,
  typedDay,
  typedDayLabel,
  typedMonth,
  typedMonthLabel,
} from '../formats/dates';
import { announce } from './announce';
import { Icon } from './Icon';
import { keyOf } from './keys';

/** The words beside a date that did not read. */
export const NOT_A_DATE = `Not a date. ${DAY_FORM}`;

/** The words beside a month that did not read. */
export const NOT_A_MONTH = `Not a month. ${MONTH_FORM}`;

/** What a field of each kind reads, shows, refuses and opens for the mouse. */
const KINDS = {
  day: { read: typedDay, show: typedDayLabel, written: isWrittenDay, refusal: NOT_A_DATE, form: 'mm/dd/yyyy', picker: 'date' },
  month: { read: typedMonth, show: typedMonthLabel, written: isWrittenMonth, refusal: NOT_A_MONTH, form: 'mm/yyyy', picker: 'month' },
} as const;


/** Whether a pointer is pressed on the page now. */
let pressing = false;
let following = false;

function followPresses(): void {
  if (following) return;
  following = true;
  const set = (now: boolean) => () => {
    pressing = now;
  };
  window.addEventListener('pointerdown', set(true), true);
  window.addEventListener('pointerup', set(false), true);
  window.addEventListener('pointercancel', set(false), true);
}

/**
 * Runs `go` now, or, while the pointer is pressed, once the press has ended and its click been
 * handled: a refusal shown as the field is left for a button pressed below it would push that
 * button down a line before the press ends, and the click would be lost.
 */
function afterPress(go: () => void): void {
  if (!pressing) return go();
  window.addEventListener('pointerup', () => setTimeout(go, 0), { once: true, capture: true });
}

export interface DateFieldProps {
  /** A day (the default) or a month. */
  kind?: keyof typeof KINDS;
  /** The day written YYYY-MM-DD (a month YYYY-MM), "" for none, or a text typed here that read
   *  as none. */
  value: string;
  /** Given what the field now holds, in the same terms as `value`, at each key. */
  onChange: (value: string) => void;
  /** The field's name (given by `Labelled`). */
  'aria-label'?: string;
}

export function DateField({ kind = 'day', value, onChange, 'aria-label': name }: DateFieldProps) {
  const { read, show, written, refusal, form, picker: pickerType } = KINDS[kind];
  const [text, setText] = useState(() => show(value));
  const [refused, setRefused] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const picker = useRef<HTMLInputElement>(null);
  const errorId = useId();
  useEffect(followPresses, []);

  // A value changed from outside (another day chosen, the editor opened anew) is shown; one the
  // typed text already reads as leaves the text as typed.
  const typed = useRef(text);
  typed.current = text;
  useEffect(() => {
    if (read(typed.current) === value) return;
    setText(show(value));
    setRefused(false);
  }, [value]);

  const reads = (t: string) => t.trim() === '' || written(read(t));
  const shownRefused = refused && !reads(text);

  // The refusal goes in above the field and moves the field, and all below it, down by its lines:
  // a field reached by keys often lies at the bottom edge of the view, and the focus would leave
  // the view (the web view does not follow it). The focus is brought back into sight, and the
  // refusal with it where the focus is in this field.
  const refusalLine = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    if (!shownRefused) return;
    const at = document.activeElement;
    if (at === field.current) refusalLine.current?.scrollIntoView({ block: 'nearest' });
    if (at instanceof HTMLElement && at !== document.body) at.scrollIntoView({ block: 'nearest' });
  }, [shownRefused]);

  /** The text looked at as a whole: a date that reads is shown as the field shows dates, one the
   *  page did not take is put back to the page's, and one that reads as no day is refused. */
  const settle = (): boolean => {
    if (!reads(text)) {
      setRefused(true);
      return false;
    }
    setText(show(value));
    return true;
  };

  const latestSettle = useRef(settle);
  latestSettle.current = settle;

  // Enter asks for the date to be read where the user is: a refusal is said as well as shown.
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (keyOf(e) === 'Enter' && !settle()) announce(refusal);
  };

  const openCalendar = () => {
    const p = picker.current;
    if (!p) return;
    p.value = written(value) ? value : '';
    try {
      p.showPicker();
    } catch {
      // No picker to be had (the web view refused it): the field still takes a typed date.
      field.current?.focus();
    }
  };

  return (
    <span className="datefield">
      {/* Above the field, under its label: the field stays level with the fields beside it. */}
      {shownRefused && (
        <span className="bad datefield-refused" id={errorId} ref={refusalLine}>
          {refusal}
        </span>
      )}
      <span className="datefield-line">
        <input
          ref={field}
          type="text"
          inputMode="numeric"
          autoComplete="off"
          spellCheck={false}
          placeholder={form}
          aria-label={name}
          aria-invalid={shownRefused || undefined}
          aria-describedby={shownRefused ? errorId : undefined}
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            onChange(read(e.target.value));
          }}
          onBlur={() => afterPress(() => latestSettle.current())}
          onKeyDown={onKeyDown}
        />
        <button
          type="button"
          className="ghost calendar"
          tabIndex={-1}
          aria-hidden="true"
          title="Choose on a calendar"
          // The focus stays in the text field, where typing goes on.
          onMouseDown={(e) => e.preventDefault()}
          onClick={openCalendar}
        >
          <Icon name="cal" size={16} />
        </button>
        <input
          ref={picker}
          className="datefield-picker"
          type={pickerType}
          tabIndex={-1}
          aria-hidden="true"
          onChange={(e) => {
            const day = e.target.value;
            if (!written(day)) return;
            setText(show(day));
            setRefused(false);
            onChange(day);
            field.current?.focus({ preventScroll: true });
          }}
        />
      </span>
    </span>
  );
}
