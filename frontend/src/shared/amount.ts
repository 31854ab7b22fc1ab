// What an amount field does with a keystroke, and the one check a form makes of its amount fields before it sends
// anything. The reading itself (which texts are a number) is `readAmount` of the shared formats.
import { amountDigits, amountWellFormed, formatMoney, onlyAmountCharacters, readAmount } from "./format";

export const TEXT_AMOUNT_REQUIRED = "Chưa nhập số";
export const TEXT_AMOUNT_NOT_POSITIVE = "Phải lớn hơn 0";

/** One amount field of a form: the label the user sees, what it holds, and what it must be to be sent. */
export interface AmountCheck {
  label: string;
  text: string;
  /** Blank stops the form; otherwise a blank field is sent as the form decides (none, or 0). */
  required?: boolean;
  /** 0 stops the form too. */
  positive?: boolean;
}

/**
 * Why the form cannot send its amounts, as "{label}: {reason}" for the first field that stops it (its text is no
 * number, or it is required and blank, or it must be above 0 and is not); "" when every field can be sent.
 */
export function amountProblem(fields: readonly AmountCheck[]): string {
  for (const { label, text, required, positive } of fields) {
    const { amount, problem } = readAmount(text);
    if (problem) return `${label}: ${problem}`;
    if (amount === null && required) return `${label}: ${TEXT_AMOUNT_REQUIRED}`;
    if (amount !== null && positive && amount <= 0) return `${label}: ${TEXT_AMOUNT_NOT_POSITIVE}`;
  }
  return "";
}

/** How many digits stand before position `at` of `text`. */
const digitsBefore = (text: string, at: number) => (text.slice(0, at).match(/\d/g) ?? []).length;

/** The position just after the `count`-th digit of `text` (0 when `count` is 0). */
function afterDigits(text: string, count: number): number {
  if (count <= 0) return 0;
  let seen = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] >= "0" && text[i] <= "9" && ++seen === count) return i + 1;
  }
  return text.length;
}

/** The group separators of a text, in order: an edit that keeps them only added or removed digits. */
const separatorsOf = (text: string) => text.replace(/\d/g, "");

/**
 * The field's text after an edit turned `before` into `typed`, with the caret at `caret`: the digits grouped again
 * when the text is well formed, or when it was and the edit only added or removed digits, its separators left as they
 * were (typing on at the end of "1.234" gives "12.345"); otherwise the text as typed, which the field then says it
 * cannot read (a paste of "1.5" is never taken for 15). Leading zeros go ("007" is 7). The caret stays after the same
 * digit.
 */
export function editAmount(before: string, typed: string, caret: number): { text: string; caret: number } {
  const digitEdit = amountWellFormed(before) && separatorsOf(typed) === separatorsOf(before);
  if (!onlyAmountCharacters(typed) || !(amountWellFormed(typed) || digitEdit)) return { text: typed, caret };
  const all = amountDigits(typed);
  const digits = all.replace(/^0+(?=\d)/, "");
  if (!Number.isSafeInteger(Number(digits))) return { text: typed, caret };
  const text = digits === "" ? "" : formatMoney(Number(digits));
  const dropped = all.length - digits.length;
  return { text, caret: afterDigits(text, Math.max(0, digitsBefore(typed, caret) - dropped)) };
}

/** The text a field shows once the user leaves it: a readable amount in its one grouped form, else as typed. */
export function tidyAmount(text: string): string {
  const { amount } = readAmount(text);
  return amount === null ? text : formatMoney(amount);
}
