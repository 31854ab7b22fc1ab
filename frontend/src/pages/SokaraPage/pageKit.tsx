// What the accounting page's tabs share: the notice function they receive, how a failed call becomes a notice, the
// empty cell, and the date defaults of the local calendar.
import { sendCrashReport } from "../../frame/crashReporter";
import type { ApiOutcome, Rejection } from "../../ipc/call";
import { localDateISO } from "../../shared/format";
import type { NoticeTone } from "../../shared/noticeTone";

/** Shows the page's notice; the tone comes from what the call answered (`toneOf`), "warning" for a refused form. */
export type Notify = (text: string, tone: NoticeTone) => void;

export interface TabProps {
  mst: string;
  notify: Notify;
}

/** A column without data. */
export const EMPTY_CELL = "—";

/** A delete the back end did not carry out, when it says no more. */
export const TEXT_DELETE_FAILED = "Không xóa được";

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

/**
 * Files a crash report for a rejected call that no action of the page handles, as an unhandled rejection would; the
 * page goes on showing what it showed. A command missing from this build is not a crash.
 */
export function reportUncaught(rejection: Rejection): void {
  if (rejection.unavailable) return;
  void sendCrashReport({ source: "unhandledrejection", message: rejection.error || "Unhandled promise rejection", stack: null });
}

export const today = (): string => localDateISO();

/** The first day of the current local month, "YYYY-MM-01". */
export const firstOfMonth = (): string => `${localDateISO().slice(0, 8)}01`;

/** A text, or the empty-cell mark when there is none. */
export const orEmpty = (v: string | null | undefined): string => (v && v.trim() ? v : EMPTY_CELL);
