// The one date field of the front end: the date is shown and typed as dd/mm/yyyy whatever the machine's locale, and
// travels as "YYYY-MM-DD". A calendar button opens the field's calendar. While the typed text is not a whole day of
// the calendar, or is a day outside the field's bounds (`min`, `max`), the field reports "" (so a form's own check
// refuses it, and nothing shows a date the form will not send) and is marked invalid with the reason; the text the
// user typed is kept, never replaced under the cursor.
import { CalendarDays } from "lucide-react";
import { useCallback, useEffect, useId, useRef, useState } from "react";

import { Calendar } from "./Calendar";
import { formatDateVN, parseDateVN } from "./format";

export const DATE_PLACEHOLDER = "dd/mm/yyyy";
export const TEXT_PICK_DATE = "Chọn ngày";
export const TEXT_NOT_A_DATE = "Ngày không hợp lệ, nhập theo dd/mm/yyyy";

/** Why a day is outside the bounds, or "" when it is inside. */
export function outOfBounds(iso: string, min?: string, max?: string): string {
  if ((!min || iso >= min) && (!max || iso <= max)) return "";
  if (min && max) return `Chọn ngày từ ${formatDateVN(min)} đến ${formatDateVN(max)}`;
  return min ? `Chọn ngày từ ${formatDateVN(min)} trở đi` : `Chọn ngày đến ${formatDateVN(max ?? "")} là muộn nhất`;
}

interface Props {
  /** "YYYY-MM-DD", or "" for none. */
  value: string;
  onChange: (value: string) => void;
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
  const [text, setText] = useState(() => formatDateVN(value));
  // The value this field last reported: a new value from outside replaces the text, our own echo does not.
  const reported = useRef(value);
  const [calendarOpen, setCalendarOpen] = useState(false);
  const closeCalendar = useCallback(() => setCalendarOpen(false), []);
  const ownId = useId();
  const reasonId = useId();

  useEffect(() => {
    if (value === reported.current) return;
    reported.current = value;
    setText(formatDateVN(value));
  }, [value]);

  const report = (iso: string) => {
    if (iso === reported.current) return;
    reported.current = iso;
    onChange(iso);
  };

  /** What the form may take from a text: the day, or "" when it is no day or outside the bounds. */
  const accepted = (next: string) => {
    const iso = parseDateVN(next);
    return iso && !outOfBounds(iso, min, max) ? iso : "";
  };
  const type = (next: string) => {
    setText(next);
    report(accepted(next));
  };

  const parsed = parseDateVN(text);
  const reason = text.trim() === "" ? "" : parsed === null ? TEXT_NOT_A_DATE : outOfBounds(parsed, min, max);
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
          value={parsed ?? reported.current}
          min={min}
          max={max}
          onClose={closeCalendar}
          onPick={(iso) => {
            setCalendarOpen(false);
            setText(formatDateVN(iso));
            report(iso);
          }}
        />
      )}
    </span>
  );
}
