// Front-end crash reports: every uncaught error and unhandled rejection of the page goes to the back end through
// `report_frontend_crash`, with passwords, secrets and tokens masked first. A failing report is only logged, so it
// never causes another report.
import { call } from "../ipc/call";
import { errorText } from "./text";

// Member names whose text values are masked, in any letter case: the portal password in both spellings, raw
// portal replies, and anything named like a password, secret or token.
const SECRET_MEMBER =
  /("((?:[^"\\]|\\.)*?(?:password|passwd|mat_?khau|raw_json|secret|token)(?:[^"\\]|\\.)*?)"\s*:\s*)"(?:[^"\\]|\\.)*"/gi;
// The same names in query strings and form bodies.
const SECRET_PARAM = /\b([a-z_]*(?:password|passwd|mat_?khau|secret|token)[a-z_]*)=[^&\s"]+/gi;

/** Masks password-like values in a crash text: JSON members and "name=value" pairs. */
export function maskSecrets(text: string): string {
  return text.replace(SECRET_MEMBER, '$1"[REDACTED]"').replace(SECRET_PARAM, "$1=[REDACTED]");
}

export interface CrashReport {
  source: "window-error" | "unhandledrejection";
  message: string;
  stack: string | null;
}

/** The report of a window "error" event. */
export function reportOfError(event: { message?: string; error?: unknown }): CrashReport {
  const stack = event.error instanceof Error ? (event.error.stack ?? null) : null;
  return { source: "window-error", message: event.message || "Unknown window error", stack };
}

/** The report of an "unhandledrejection" event. */
export function reportOfRejection(reason: unknown): CrashReport {
  if (reason instanceof Error) return { source: "unhandledrejection", message: reason.message, stack: reason.stack ?? null };
  if (typeof reason === "string") return { source: "unhandledrejection", message: reason, stack: null };
  return { source: "unhandledrejection", message: "Unhandled promise rejection", stack: null };
}

/** Masks and sends one report; a failure is logged to the console only. */
export async function sendCrashReport(report: CrashReport): Promise<void> {
  try {
    await call("report_frontend_crash", {
      source: report.source,
      message: maskSecrets(report.message),
      stack: report.stack === null ? null : maskSecrets(report.stack),
    });
  } catch (e) {
    console.error("[crashReporter] failed to persist crash log", errorText(e));
  }
}

/** Installs the two window listeners; returns the function that removes them. */
export function installCrashHandlers(target: Window = window, send = sendCrashReport): () => void {
  const onError = (e: ErrorEvent) => void send(reportOfError(e));
  const onRejection = (e: PromiseRejectionEvent) => void send(reportOfRejection(e.reason));
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);
  return () => {
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onRejection);
  };
}
