// What the accounting page's tabs share: the notice function they receive, how a failed call becomes a notice, the
// empty cell, and the date defaults of the local calendar.
import type { ApiOutcome } from "../../ipc/call";
import { localDateISO } from "../../shared/format";

export type Notify = (text: string) => void;

export interface TabProps {
  mst: string;
  notify: Notify;
}

/** A column without data. */
export const EMPTY_CELL = "—";

export const TEXT_NOT_IN_BUILD = "Chức năng này chưa có trong phiên bản này của Sokara.";

/**
 * The text of a call that did not succeed: the back end's error or the action's fallback; for a rejected call its
 * text, or `rejectedFallback` (the action's fallback unless given).
 */
export function failureOf(
  outcome: Exclude<ApiOutcome<unknown>, { kind: "ok" }>,
  fallback: string,
  rejectedFallback = fallback,
): string {
  if (outcome.kind === "rejected") return outcome.unavailable ? TEXT_NOT_IN_BUILD : outcome.error || rejectedFallback;
  return outcome.error || fallback;
}

export const today = (): string => localDateISO();

/** The first day of the current local month, "YYYY-MM-01". */
export const firstOfMonth = (): string => `${localDateISO().slice(0, 8)}01`;

/** A text, or the empty-cell mark when there is none. */
export const orEmpty = (v: string | null | undefined): string => (v && v.trim() ? v : EMPTY_CELL);
