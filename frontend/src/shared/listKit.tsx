// The pieces the pages' lists share: a list read on show and on demand, the notice of a failed read with its retry,
// a table with the text of an empty list, a select over [value, label] pairs, the row's delete button and a row of
// choices.
import { RefreshCw, Trash2 } from "lucide-react";
import type { ReactNode } from "react";

import type { ApiOutcome } from "../ipc/call";
import { ActionButton, WORKING } from "./ActionButton";
import { Notice } from "./Notice";
import { type ListFailure, useRead } from "./useRead";

export type { ListFailure };

/** A column without data. */
export const EMPTY_CELL = "—";

export const TEXT_LIST_FAILED = "Không tải được danh sách";
export const TEXT_LIST_HELD = "Danh sách chưa được đọc lại";
export const TEXT_RETRY = "Thử lại";
export const listFailureText = (error: string) => `${TEXT_LIST_FAILED}: ${error}`;
/** Why a list was not read: the first of its fields that the read cannot use, with that field's reason. */
export const listHeldText = (reason: string) => `${TEXT_LIST_HELD} — ${reason}`;

const NO_ROWS: never[] = [];

/**
 * Rows read by `read` when the list is shown and whenever `read` changes (`useRead`): a read that does not succeed
 * keeps the rows shown and carries its error with a retry; a rejected one also goes to the crash reporter. While
 * `hold` names a reason (a date field of the list's filter that holds no usable day), nothing is read: the rows stay
 * and the reason stands above them as a warning.
 */
export function useRowList<T>(read: () => Promise<ApiOutcome<T[]>>, hold = "") {
  const r = useRead(read, { hold, failedText: TEXT_LIST_FAILED, heldText: listHeldText });
  const rows: T[] = r.data ?? NO_ROWS;
  return { rows, loading: r.loading, loaded: r.loaded, reload: r.reload, failure: r.failure };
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

/**
 * A select over [value, label] pairs; `label` names it for assistive technology, and the chosen option's label is its
 * tooltip (a select narrower than that label still shows it whole).
 */
export function OptionSelect({ label, value, options, onChange }: OptionSelectProps) {
  const chosen = options.find(([v]) => v === value)?.[1];
  return (
    <select aria-label={label} title={chosen} value={value} onChange={(e) => onChange(e.target.value)}>
      {options.map(([v, l]) => (
        <option key={v} value={v}>
          {l}
        </option>
      ))}
    </select>
  );
}

/**
 * The trash button of a row; `label` is read by assistive technology, `title` shown as the tooltip. While the delete
 * that `onClick` returns runs, the button spins and takes no second press.
 */
export function DeleteButton({ label, title, onClick }: { label: string; title?: string; onClick: () => Promise<unknown> }) {
  return (
    <ActionButton className="icon-button small" ariaLabel={label} title={title} working={WORKING.deleting} onAction={onClick}>
      <Trash2 size={14} />
    </ActionButton>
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
