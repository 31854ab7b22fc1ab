// The one amount field of the front end (money, and the whole counts a form asks for): a text field, never the
// browser's number field, whose reading of "150.000.000" depends on the machine's locale (some web views empty it).
// It reads what the shared formats read ("1.234.567", "1234567", "1 234 567"), groups the digits while they are
// typed, and shows the reason under itself, in the flow of the page, while its text is no number; a form's
// `amountProblem` check gives the same reason back when it refuses to send. The form keeps the text: a draft keeps
// what was typed, readable or not.
import { useId, useLayoutEffect, useRef } from "react";

import { editAmount, tidyAmount } from "./amount";
import { readAmount } from "./format";

interface Props {
  /** The text the field shows. */
  value: string;
  onChange: (text: string) => void;
  /** The visible label is the caller's; this names the field for assistive technology when there is none. */
  ariaLabel?: string;
  placeholder?: string;
  id?: string;
  disabled?: boolean;
  className?: string;
}

export function AmountField({ value, onChange, ariaLabel, placeholder, id, disabled, className }: Props) {
  const field = useRef<HTMLInputElement>(null);
  // Where the caret goes once the grouped text is on screen.
  const caret = useRef<number | null>(null);
  const reasonId = useId();

  useLayoutEffect(() => {
    const el = field.current;
    if (caret.current === null || !el) return;
    if (document.activeElement === el) el.setSelectionRange(caret.current, caret.current);
    caret.current = null;
  });

  const reason = readAmount(value).problem;
  return (
    <span className={`amount-field${className ? ` ${className}` : ""}`}>
      <input
        ref={field}
        id={id}
        type="text"
        inputMode="numeric"
        autoComplete="off"
        placeholder={placeholder}
        value={value}
        disabled={disabled}
        aria-label={ariaLabel}
        aria-invalid={reason ? true : undefined}
        aria-describedby={reason ? reasonId : undefined}
        title={reason || undefined}
        onFocus={(e) => {
          // A field that holds only the 0 it starts with is typed over.
          if (readAmount(e.target.value).amount === 0) e.target.select();
        }}
        onChange={(e) => {
          const edited = editAmount(value, e.target.value, e.target.selectionStart ?? e.target.value.length);
          caret.current = edited.caret;
          onChange(edited.text);
        }}
        onBlur={() => {
          const tidy = tidyAmount(value);
          if (tidy !== value) onChange(tidy);
        }}
      />
      {reason && (
        <span id={reasonId} className="amount-field-reason" role="alert">
          {reason}
        </span>
      )}
    </span>
  );
}
