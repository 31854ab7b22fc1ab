// What a date field holds, and the one check a form makes of its date fields before it sends anything: a field
// whose text is no day the field takes stops the form with that field's own reason, and a required field left blank
// stops it too. A blank optional field is the user's "none".
import { useState } from "react";

import { formatDateVN } from "./format";

/** The day a date field shows as "YYYY-MM-DD" ("" when blank or not a day), and why its text is not one ("" if none). */
export interface DateEntry {
  iso: string;
  problem: string;
  /** What was typed, kept beside a problem so the field can show it again (a draft brought back). */
  text?: string;
}

/** The entry of a field that shows `iso` ("" for blank). */
export const dateEntry = (iso = ""): DateEntry => ({ iso, problem: "" });

export const TEXT_DATE_REQUIRED = "Chưa nhập ngày";

/** One date field of a form: the label the user sees beside it, what it holds, and whether it may be left blank. */
export interface DateCheck {
  label: string;
  entry: DateEntry;
  required?: boolean;
}

/**
 * Why the form cannot send its dates, as "{label}: {reason}" for the first field that stops it (its text is no day
 * it takes, or it is required and blank); "" when every field can be sent.
 */
export function dateProblem(fields: readonly DateCheck[]): string {
  for (const { label, entry, required } of fields) {
    if (entry.problem) return `${label}: ${entry.problem}`;
    if (required && !entry.iso) return `${label}: ${TEXT_DATE_REQUIRED}`;
  }
  return "";
}

/**
 * The check of a period's two required fields labelled as the pages label them; a start after the end stops it too
 * (such a period holds no day, so its report would only look empty).
 */
export function periodProblem(from: DateEntry, to: DateEntry, labels: readonly [string, string] = ["Từ ngày", "Đến ngày"]): string {
  const fields = dateProblem([
    { label: labels[0], entry: from, required: true },
    { label: labels[1], entry: to, required: true },
  ]);
  if (fields || from.iso <= to.iso) return fields;
  return `${labels[0]} ${formatDateVN(from.iso)} sau ${labels[1]} ${formatDateVN(to.iso)}: hãy chọn ${labels[0]} trước hoặc bằng ${labels[1]}`;
}

/** A period's two required date fields, from the days `from()` and `to()` at first. */
export function usePeriod(from: () => string, to: () => string, labels: readonly [string, string] = ["Từ ngày", "Đến ngày"]) {
  const [tu, setTu] = useState(() => dateEntry(from()));
  const [den, setDen] = useState(() => dateEntry(to()));
  return { tu, den, setTu, setDen, tuNgay: tu.iso, denNgay: den.iso, problem: periodProblem(tu, den, labels) };
}

/**
 * The entry of a field whose day is kept elsewhere (`iso`, a page's filter or form): the field's own last report
 * until the keeper sets another day than the one reported (a preset, a reset), then that day. So a text that is no
 * day stays on screen whether the keeper took the blank or kept its day. `report` is called with every report of the
 * field.
 */
export function useEntryOver(iso: string): [DateEntry, (entry: DateEntry) => void] {
  const [own, setOwn] = useState<{ entry: DateEntry; iso: string }>(() => ({ entry: dateEntry(iso), iso }));
  let entry = own.entry;
  if (iso !== own.iso) {
    // The keeper's day moved since the last render: to the day the field reported, or to one of its own.
    entry = iso === own.entry.iso ? own.entry : dateEntry(iso);
    setOwn({ entry, iso });
  }
  return [entry, (next) => setOwn({ entry: next, iso })];
}
