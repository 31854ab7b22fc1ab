// A page's notice: how it looks is decided in one place from what the back end answered, never from the words of the
// text. A reply with success is a success; a reply without success or a rejected call is an error, unless the
// failure's kind says otherwise (work that was stopped is info). A notice the page gives before any call (a form it
// will not send) is a warning; work under way is info. A notice that stays until the user closes it (an error) has a
// close button. Beside it: the text of a call that failed, and the crash report of a rejection that nothing handles.
import { X } from "lucide-react";
import type { ReactNode } from "react";

import { sendCrashReport } from "./crashReporter";
import type { ApiOutcome, ErrorKind, Rejection } from "../ipc/call";

export type NoticeTone = "success" | "error" | "warning" | "info";

/** The tone of a rejection of each kind the back end names. */
const KIND_TONES: Record<ErrorKind, NoticeTone> = {
  invalid_input: "error",
  not_found: "error",
  locked: "error",
  database: "error",
  outside_service: "error",
  session_expired: "error",
  rate_limited: "error",
  already_exists: "error",
  cancelled: "info",
};

/** The tone of the notice that reports `outcome`. */
export function toneOf(outcome: ApiOutcome<unknown>): NoticeTone {
  if (outcome.kind === "ok") return "success";
  if (outcome.errorKind) return KIND_TONES[outcome.errorKind];
  return "error";
}

/** The classes of a notice box of `tone`. */
export const noticeClass = (tone: NoticeTone): string => `notice notice-${tone}`;

/** The role of a notice box: an error interrupts assistive technology, the others wait their turn. */
export const noticeRole = (tone: NoticeTone): "alert" | "status" => (tone === "error" ? "alert" : "status");

export const TEXT_DISMISS_NOTICE = "Đóng thông báo";

interface NoticeProps {
  tone: NoticeTone;
  className?: string;
  /** Given for a notice that stays until the user closes it: a close button calls it. */
  onDismiss?: () => void;
  children: ReactNode;
}

/** A notice box of `tone`; `className` adds a class of its own beside the tone's. */
export function Notice({ tone, className, onDismiss, children }: NoticeProps) {
  return (
    <div className={className ? `${noticeClass(tone)} ${className}` : noticeClass(tone)} role={noticeRole(tone)}>
      {onDismiss && (
        <button
          type="button"
          className="icon-button small notice-close"
          aria-label={TEXT_DISMISS_NOTICE}
          title={TEXT_DISMISS_NOTICE}
          onClick={onDismiss}
        >
          <X size={14} aria-hidden="true" />
        </button>
      )}
      {children}
    </div>
  );
}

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
