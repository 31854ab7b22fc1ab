// The one date field of the front end: the date is shown and typed as dd/mm/yyyy whatever the machine's locale, and
// travels as "YYYY-MM-DD". A calendar button opens the browser's own picker where it has one. While the typed text
// is not a whole day of the calendar the field reports "" (so a form's own check refuses it) and is marked invalid;
// the text the user typed is kept, never replaced under the cursor.
import { CalendarDays } from "lucide-react";
import { useEffect, useId, useRef, useState } from "react";

import { formatDateVN, parseDateVN } from "./format";

export const DATE_PLACEHOLDER = "dd/mm/yyyy";
export const TEXT_PICK_DATE = "Chọn ngày";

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
}

type PickerInput = HTMLInputElement & { showPicker?: () => void };

export function DateInput({ value, onChange, ariaLabel, id, disabled, required, className }: Props) {
  const [text, setText] = useState(() => formatDateVN(value));
  // The value this field last reported: a new value from outside replaces the text, our own echo does not.
  const reported = useRef(value);
  const picker = useRef<PickerInput>(null);
  const ownId = useId();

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

  const type = (next: string) => {
    setText(next);
    report(parseDateVN(next) ?? "");
  };

  const invalid = text.trim() !== "" && parseDateVN(text) === null;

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
        disabled={disabled}
        tabIndex={-1}
        onClick={() => {
          const el = picker.current;
          if (!el) return;
          el.value = reported.current;
          try {
            el.showPicker?.();
          } catch {
            // No picker in this browser: the date is typed.
          }
        }}
      >
        <CalendarDays size={14} aria-hidden="true" />
      </button>
      <input
        ref={picker}
        className="date-input-native"
        type="date"
        tabIndex={-1}
        aria-hidden="true"
        onChange={(e) => {
          const iso = e.target.value;
          if (!/^\d{4}-\d{2}-\d{2}$/.test(iso)) return;
          setText(formatDateVN(iso));
          report(iso);
        }}
      />
    </span>
  );
}
