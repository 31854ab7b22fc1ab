// The pieces the pages' lists share: a list read on show and on demand, its table with the text of an empty list or
// of a failed read with its retry, a select over [value, label] pairs, the row's delete button and a row of choices.
import { RefreshCw, Trash2 } from "lucide-react";
import { type ReactNode, useCallback, useEffect, useRef, useState } from "react";

import type { ApiOutcome } from "../ipc/call";
import { failureOf, Notice, reportUncaught } from "./Notice";

/** A column without data. */
export const EMPTY_CELL = "—";

export const TEXT_LIST_FAILED = "Không tải được danh sách";
export const TEXT_LIST_HELD = "Danh sách chưa được đọc lại";
export const TEXT_RETRY = "Thử lại";
export const listFailureText = (error: string) => `${TEXT_LIST_FAILED}: ${error}`;
/** Why a list was not read: the first of its fields that the read cannot use, with that field's reason. */
export const listHeldText = (reason: string) => `${TEXT_LIST_HELD} — ${reason}`;

/** A read that failed (with how to read again), or one that was not made because a field it needs is not usable. */
export interface ListFailure {
  text: string;
  retry?: () => void;
}

/**
 * Rows read by `read` when the list is shown and whenever `read` changes. A read answered without success shows an
 * empty list and the error; a rejected read keeps the rows shown, shows the error and goes to the crash reporter.
 * Either way the failure carries a retry. While `hold` names a reason (a date field of the list's filter that holds
 * no usable day), nothing is read: the rows stay and the reason stands above them as a warning.
 */
export function useRowList<T>(read: () => Promise<ApiOutcome<T[]>>, hold = "") {
  const [rows, setRows] = useState<T[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const holdRef = useRef(hold);
  holdRef.current = hold;
  const reload = useCallback(async () => {
    if (holdRef.current) return;
    setLoading(true);
    const outcome = await read();
    setLoading(false);
    if (outcome.kind === "ok") {
      setRows(outcome.data ?? []);
      setError("");
      return;
    }
    setError(listFailureText(failureOf(outcome, TEXT_LIST_FAILED)));
    if (outcome.kind === "rejected") reportUncaught(outcome);
    else setRows([]);
  }, [read]);
  useEffect(() => {
    if (!hold) void reload();
  }, [reload, hold]);
  const failure: ListFailure | null = hold
    ? { text: listHeldText(hold) }
    : error
      ? { text: error, retry: () => void reload() }
      : null;
  return { rows, loading, reload, failure };
}

/** The error of a failed read with its retry button; a read held back by a field is a warning without one. */
export function FailureNotice({ failure }: { failure: ListFailure }) {
  const retry = failure.retry;
  return (
    <Notice tone={retry ? "error" : "warning"} className="list-failure">
      <span>{failure.text}</span>
      {retry && (
        <button type="button" className="btn small" onClick={retry}>
          <RefreshCw size={14} /> {TEXT_RETRY}
        </button>
      )}
    </Notice>
  );
}

/** A column heading; `num` right-aligns an amount column. */
export type Column = string | { label: string; num: true };

interface ListTableProps<T> {
  columns: readonly Column[];
  /** Adds a last, unlabelled column for the row's buttons. */
  actions?: boolean;
  rows: readonly T[];
  empty: ReactNode;
  /** The last read failed: its error and retry stand above the rows, in place of the empty text. */
  failure?: ListFailure | null;
  /** One `<tr>` per row. */
  row: (r: T, i: number) => ReactNode;
}

export function ListTable<T>({ columns, actions, rows, empty, failure, row }: ListTableProps<T>) {
  return (
    <>
      {failure && <FailureNotice failure={failure} />}
      <table className="table">
        <thead>
          <tr>
            {columns.map((c) =>
              typeof c === "string" ? (
                <th key={c}>{c}</th>
              ) : (
                <th key={c.label} className="num">
                  {c.label}
                </th>
              ),
            )}
            {actions && <th />}
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <tr>
              <td colSpan={columns.length + (actions ? 1 : 0)} className="muted">
                {failure ? EMPTY_CELL : empty}
              </td>
            </tr>
          ) : (
            rows.map(row)
          )}
        </tbody>
      </table>
    </>
  );
}

interface OptionSelectProps {
  label: string;
  value: string;
  options: readonly (readonly [string, string])[];
  onChange: (value: string) => void;
}

/** A select over [value, label] pairs; `label` names it for assistive technology. */
export function OptionSelect({ label, value, options, onChange }: OptionSelectProps) {
  return (
    <select aria-label={label} value={value} onChange={(e) => onChange(e.target.value)}>
      {options.map(([v, l]) => (
        <option key={v} value={v}>
          {l}
        </option>
      ))}
    </select>
  );
}

/** The trash button of a row; `label` is read by assistive technology, `title` shown as the tooltip. */
export function DeleteButton({ label, title, onClick }: { label: string; title?: string; onClick: () => void }) {
  return (
    <button type="button" className="icon-button small" title={title} aria-label={label} onClick={onClick}>
      <Trash2 size={14} />
    </button>
  );
}

interface ChoiceButtonsProps<T extends string> {
  options: readonly (readonly [T, string])[];
  /** The chosen option, or null for none. */
  value: T | null;
  onChange: (value: T) => void;
  small?: boolean;
}

/** A row of buttons of which the chosen one is in the primary style and pressed. */
export function ChoiceButtons<T extends string>({ options, value, onChange, small }: ChoiceButtonsProps<T>) {
  return (
    <>
      {options.map(([id, label]) => (
        <button
          key={id}
          type="button"
          className={`btn${small ? " small" : ""}${value === id ? " btn-primary" : ""}`}
          aria-pressed={value === id}
          onClick={() => onChange(id)}
        >
          {label}
        </button>
      ))}
    </>
  );
}
