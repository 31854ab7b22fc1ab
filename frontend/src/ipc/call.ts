// Typed calls into the back end, and the one place where a reply envelope is read.
//
// `call` takes only command names of the generated command map with their declared argument keys, so a misspelt
// name or key fails the build. `callApi` reads the reply envelope {success, data, error, message} the same way for
// every page: success, a failure with its text (or the caller's fallback), or a rejected call with its text. A
// rejection that says the command or the shell service is not in this build is marked `unavailable`, so pages show
// an honest "not available yet" rather than an error.
//
// The call layer never logs arguments: they may hold passwords.
import type { CommandArgs, CommandName } from "./commands.generated";
import { invoke } from "./index";
import { errorText, obj, str } from "../shared/text";

/** The arguments of `C`; commands without arguments may be called without an object. */
type ArgsOf<C extends CommandName> = CommandArgs[C] extends Record<string, never>
  ? [args?: CommandArgs[C]]
  : Record<string, never> extends CommandArgs[C]
    ? [args?: CommandArgs[C]]
    : [args: CommandArgs[C]];

/** Calls the back-end command `cmd`; resolves with its JSON value, rejects with a text. */
export function call<C extends CommandName>(cmd: C, ...args: ArgsOf<C>): Promise<unknown> {
  return invoke(cmd, (args[0] ?? {}) as Record<string, unknown>);
}

/** Calls a shell service ("plugin:…"); resolves with its value, rejects with a text. */
export function callShell<T = unknown>(name: `plugin:${string}`, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(name, args);
}

/** A reply envelope as pages see it after reading. */
export type ApiOutcome<T> =
  | { kind: "ok"; data: T | null; message: string | null }
  | { kind: "failed"; error: string; data: unknown; message: string | null }
  | { kind: "rejected"; error: string; unavailable: boolean };

const NOT_IN_THIS_BUILD = "chưa có trong phiên bản này";
const SHELL_SERVICE_MISSING = /^Command plugin:\S+ (not allowed by ACL|not found)$/;

/** Whether a rejection says the command or shell service is not part of this build. */
export function isUnavailable(text: string): boolean {
  return text.includes(NOT_IN_THIS_BUILD) || SHELL_SERVICE_MISSING.test(text.trim());
}

/** Reads one reply: `success` true gives its data; anything else a failure with `error` or `fallback`. */
export function readApiReply<T>(reply: unknown, fallback = ""): ApiOutcome<T> {
  const r = obj(reply);
  const message = str(r.message) || null;
  if (r.success === true) return { kind: "ok", data: (r.data ?? null) as T | null, message };
  return { kind: "failed", error: str(r.error) || fallback, data: r.data ?? null, message };
}

/** Reads a rejection of a call. */
export function readRejection(
  e: unknown,
  fallback = "",
): { kind: "rejected"; error: string; unavailable: boolean } {
  const text = errorText(e);
  return { kind: "rejected", error: text || fallback, unavailable: isUnavailable(text) };
}

/** Calls `cmd` and reads its envelope; never rejects. `fallback` stands in for an empty error text. */
export async function callApi<T = unknown, C extends CommandName = CommandName>(
  cmd: C,
  args: CommandArgs[C],
  fallback = "",
): Promise<ApiOutcome<T>> {
  let reply: unknown;
  try {
    reply = await invoke(cmd, args as Record<string, unknown>);
  } catch (e) {
    return readRejection(e, fallback);
  }
  return readApiReply<T>(reply, fallback);
}

/** The failure text of an outcome that is not "ok". */
export function failureText(outcome: ApiOutcome<unknown>, fallback = ""): string {
  return outcome.kind === "ok" ? "" : outcome.error || fallback;
}

/** Sends an event from the page to every window (the shell's event service). */
export function emit(event: string, payload?: unknown): Promise<unknown> {
  return callShell("plugin:event|emit", { event, payload: payload ?? null });
}

/** Sends an event from the page to the window labelled `target`. */
export function emitTo(target: string, event: string, payload?: unknown): Promise<unknown> {
  return callShell("plugin:event|emit_to", { target: { kind: "AnyLabel", label: target }, event, payload: payload ?? null });
}
