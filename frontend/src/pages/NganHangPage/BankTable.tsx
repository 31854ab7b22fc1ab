// The tables of the bank page: a header row whose money columns are right-aligned, scrolling sideways in a narrow
// window, and one row spanning every column when there is nothing to show.
import type { ReactNode } from "react";

interface Props {
  headers: readonly string[];
  /** The positions of the columns that hold money. */
  money?: readonly number[];
  /** Shown in one row over every column instead of the rows, when not null. */
  empty: ReactNode | null;
  className?: string;
  children?: ReactNode;
}

export function BankTable({ headers, money = [], empty, className, children }: Props) {
  return (
    <div className="bank-table-scroll">
      <table className={className ? `table bank-table ${className}` : "table bank-table"}>
        <thead>
          <tr>
            {headers.map((h, i) => (
              <th key={h} className={money.includes(i) ? "num" : undefined}>
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {empty !== null ? (
            <tr>
              <td colSpan={headers.length} className="bank-empty">
                {empty}
              </td>
            </tr>
          ) : (
            children
          )}
        </tbody>
      </table>
    </div>
  );
}
