// An amount of money in the shared money format, in a span that a class may colour.
import { formatMoney } from "../../shared/format";

export function Money({ value, className }: { value: number; className?: string }) {
  return <span className={className ? `money ${className}` : "money"}>{formatMoney(value)}</span>;
}
