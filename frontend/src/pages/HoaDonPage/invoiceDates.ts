// The calendar rules of the invoice pages, all on "YYYY-MM-DD" texts of the local calendar: month windows and the
// one-month window that a sync from the tax portal must keep. "Today" is a parameter so the rules can be checked
// against any day.
import { localDateISO } from "../../shared/format";

const ISO = /^(\d{4})-(\d{2})-(\d{2})$/;

/** "YYYY-MM-DD" as a local calendar date; null when a part is missing or zero. */
export function parseISODate(text: string): Date | null {
  const m = ISO.exec(text);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (!y || !mo || !d) return null;
  return new Date(y, mo - 1, d);
}

export const todayISO = (now: Date = new Date()): string => localDateISO(now);
export const monthStart = (now: Date = new Date()): string => localDateISO(new Date(now.getFullYear(), now.getMonth(), 1));
export const monthEnd = (now: Date = new Date()): string => localDateISO(new Date(now.getFullYear(), now.getMonth() + 1, 0));

/** The last day of the month of `iso`; "" when it does not parse. */
export function endOfMonthOf(iso: string): string {
  const d = parseISODate(iso);
  return d ? localDateISO(new Date(d.getFullYear(), d.getMonth() + 1, 0)) : "";
}

/** Both values set and in the same month. */
export const sameMonth = (a: string, b: string): boolean => a !== "" && b !== "" && a.slice(0, 7) === b.slice(0, 7);

/** First and last day of the month before the month of `now`. */
export function previousMonth(now: Date = new Date()): { from: string; to: string } {
  return {
    from: localDateISO(new Date(now.getFullYear(), now.getMonth() - 1, 1)),
    to: localDateISO(new Date(now.getFullYear(), now.getMonth(), 0)),
  };
}

/** The latest "to" date a sync starting at `from` may use: the end of its month, never after today. */
export function syncCap(from: string, today: string): string {
  const end = endOfMonthOf(from);
  return end !== "" && end < today ? end : today;
}

/** The sync window after the user picks `from`: the to date moves to the cap when it is empty or out of range. */
export function pickSyncFrom(from: string, to: string, today: string): { from: string; to: string } {
  if (!from) return { from, to };
  const cap = syncCap(from, today);
  const moved = to === "" || !sameMonth(from, to) || to < from || to > cap;
  return { from, to: moved ? cap : to };
}

/** Whether the sync window can be sent: both dates set, in order and in one month. */
export const syncWindowValid = (from: string, to: string): boolean => from !== "" && to !== "" && from <= to && sameMonth(from, to);

/** The "Theo bộ lọc tìm kiếm" preset: the local window, never past today; null when it spans two months. */
export function localPreset(localFrom: string, localTo: string, today: string): { from: string; to: string } | null {
  if (!sameMonth(localFrom, localTo)) return null;
  return { from: localFrom, to: localTo < today ? localTo : today };
}
