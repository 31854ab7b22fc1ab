// The one date field of the front end: the date is shown and typed as dd/mm/yyyy whatever the machine's locale, and
// travels as "YYYY-MM-DD". A calendar button opens the field's calendar. The field reports a `DateEntry`: the day it
// shows, or, while the typed text is not a whole day of the calendar, is a day of a year the books do not hold
// (BOOK_YEARS) or is a day outside the field's bounds (`min`, `max`), no day and the reason, which the field shows under itself (in the flow of the page, never over another
// control) and which a form's `dateProblem` check gives back when it refuses to send. A blank field reports no day
// and no reason: the user's "none". The text the user typed is kept, never replaced under the cursor.
import { CalendarDays } from "lucide-react";
import { useCallback, useEffect, useId, useRef, useState } from "react";

import { Calendar } from "./Calendar";
import type { DateEntry } from "./dateEntry";
import { bookYearProblem, formatDateVN, parseDateVN } from "./format";

export const DATE_PLACEHOLDER = "dd/mm/yyyy";
export const TEXT_PICK_DATE = "Chọn ngày";
export const TEXT_NOT_A_DATE = "Ngày không hợp lệ, nhập theo dd/mm/yyyy";

/** Why a day is outside the bounds, or "" when it is inside. */
export function outOfBounds(iso: string, min?: string, max?: string): string {
  if ((!min || iso >= min) && (!max || iso <= max)) return "";
  if (min && max) return `Chọn ngày từ ${formatDateVN(min)} đến ${formatDateVN(max)}`;
  return min ? `Chọn ngày từ ${formatDateVN(min)} trở đi` : `Chọn ngày đến ${formatDateVN(max ?? "")} là muộn nhất`;
}

/** What a field's text gives the form: its day, or no day, why, and the text; a blank text is none without a reason. */
export function entryOf(text: string, min?: string, max?: string): DateEntry {
  if (text.trim() === "") return { iso: "", problem: "" };
  const iso = parseDateVN(text);
  if (iso === null) return { iso: "", problem: TEXT_NOT_A_DATE, text };
  const problem = bookYearProblem(iso) || outOfBounds(iso, min, max);
  return problem ? { iso: "", problem, text } : { iso, problem: "" };
}

// Two entries that are no day differ by their text too: "33/12" typed after "32/12" is reported, so a form's draft
// keeps the text now on screen, not the first one that was no day.
const sameEntry = (a: DateEntry, b: DateEntry) =>
  a.iso === b.iso && a.problem === b.problem && (!a.problem || (a.text ?? "") === (b.text ?? ""));
/** The text a field shows for an entry: the day as dd/mm/yyyy, or what was typed when it was no day. */
const shownText = (entry: DateEntry) => (entry.problem ? (entry.text ?? "") : formatDateVN(entry.iso));

interface Props {
  /** What the field holds; a value from outside that differs from the field's last report replaces its text. */
  value: DateEntry;
  onChange: (value: DateEntry) => void;
  /** The visible label is the caller's; this names the field for assistive technology when there is none. */
  ariaLabel?: string;
  id?: string;
  disabled?: boolean;
  required?: boolean;
  className?: string;
  /** The earliest and latest day the form takes, "YYYY-MM-DD". */
  min?: string;
  max?: string;
}

export function DateInput({ value, onChange, ariaLabel, id, disabled, required, className, min, max }: Props) {
  const [text, setText] = useState(() => shownText(value));
  // The entry this field last reported: a new value from outside replaces the text, our own echo does not.
  const reported = useRef<DateEntry>(value);
  const [calendarOpen, setCalendarOpen] = useState(false);
  const closeCalendar = useCallback(() => setCalendarOpen(false), []);
  const ownId = useId();
  const reasonId = useId();

  const report = (entry: DateEntry) => {
    if (sameEntry(entry, reported.current)) return;
    reported.current = entry;
    onChange(entry);
  };

  // A value from outside replaces the text; a day set from outside, and typed text whose bounds moved, are held to
  // the bounds as typing is.
  useEffect(() => {
    const fromOutside = !sameEntry(value, reported.current);
    const shown = fromOutside ? shownText(value) : text;
    if (fromOutside) {
      reported.current = value;
      setText(shown);
    }
    report(entryOf(shown, min, max));
    // The text is read as it stands when the value or a bound changes; typing reports by itself.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value.iso, value.problem, value.text, min, max]);

  const type = (next: string) => {
    setText(next);
    report(entryOf(next, min, max));
  };

  const parsed = parseDateVN(text);
  const reason = entryOf(text, min, max).problem;
  const invalid = reason !== "";

  return (
    <span className={`date-input${className ? ` ${className}` : ""}`}>
      <input
        id={id ?? ownId}
        type="text"
        inputMode="numeric"
        autoComplete="off"
        placeholder={DATE_PLACEHOLDER}
        value={text}
        disabled={disabled}
        required={required}
        aria-label={ariaLabel}
        aria-invalid={invalid || undefined}
        aria-describedby={invalid ? reasonId : undefined}
        title={invalid ? reason : undefined}
        onChange={(e) => type(e.target.value)}
        onBlur={() => {
          // A typed date is shown in its one form once the user leaves the field.
          const iso = parseDateVN(text);
          if (iso) setText(formatDateVN(iso));
        }}
      />
      <button
        type="button"
        className="icon-button small date-input-pick"
        title={TEXT_PICK_DATE}
        aria-label={TEXT_PICK_DATE}
        aria-expanded={calendarOpen}
        disabled={disabled}
        tabIndex={-1}
        // The calendar closes on a press outside it; this button opens and closes it itself.
        onMouseDown={(e) => e.stopPropagation()}
        onClick={() => setCalendarOpen((o) => !o)}
      >
        <CalendarDays size={14} aria-hidden="true" />
      </button>
      {invalid && (
        <span id={reasonId} className="date-input-reason" role="alert">
          {reason}
        </span>
      )}
      {calendarOpen && !disabled && (
        <Calendar
          value={parsed ?? reported.current.iso}
          min={min}
          max={max}
          onClose={closeCalendar}
          onPick={(iso) => {
            setCalendarOpen(false);
            setText(formatDateVN(iso));
            report({ iso, problem: "" });
          }}
        />
      )}
    </span>
  );
}
