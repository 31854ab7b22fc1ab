// Typed calls into the back end, and the one place where a reply envelope is read.
//
// `call` and `callApi` take only command names of the generated command map with their declared argument keys, so a
// misspelt name or key fails the build, and they give the reply typed as the command's body returns it (the map's
// `CommandResults`): `callApi` reads the envelope {success, data, error, message} the same way for every page into
// an outcome whose `data` has the command's payload type. A rejection that the back end marks as "not in this build"
// (a stable code beside its text, never the text itself) is `unavailable`, so pages show an honest "not available
// yet" rather than an error; a rejection, or a failure inside the envelope, whose code names a kind of failure
// carries it as `errorKind` (the kinds are generated from the back end's with the command map).
//
// The call layer never logs arguments: they may hold passwords.
import {
  type ApiResponse,
  CODE_INVALID_ARGS,
  CODE_INVALID_VALUE,
  CODE_NOT_IN_THIS_BUILD,
  type CommandArgs,
  type CommandName,
  type CommandResults,
  ERROR_KINDS,
  type ErrorKind,
} from "./commands.generated";
import { invoke, invokeSettled } from "./index";

export { ERROR_KINDS, type ErrorKind };

/** The arguments of `C`; commands without arguments may be called without an object. */
type ArgsOf<C extends CommandName> = CommandArgs[C] extends Record<string, never>
  ? [args?: CommandArgs[C]]
  : Record<string, never> extends CommandArgs[C]
    ? [args?: CommandArgs[C]]
    : [args: CommandArgs[C]];

/** What a call of `C` resolves with. */
export type ResultOf<C extends CommandName> = CommandResults[C];

/** The payload under `data` of a command that answers in the envelope (unknown for any other). */
export type DataOf<C extends CommandName> = CommandResults[C] extends ApiResponse<infer D> ? D : unknown;

/** Calls the back-end command `cmd`; resolves with its value, rejects with a text. */
export function call<C extends CommandName>(cmd: C, ...args: ArgsOf<C>): Promise<ResultOf<C>> {
  return invoke<ResultOf<C>>(cmd, (args[0] ?? {}) as Record<string, unknown>);
}

/** Calls a shell service ("plugin:…"); resolves with its value, rejects with a text. */
export function callShell<T = unknown>(name: `plugin:${string}`, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(name, args);
}

const errorKindOf = (code: string | null): ErrorKind | undefined =>
  (ERROR_KINDS as readonly string[]).includes(code ?? "") ? (code as ErrorKind) : undefined;

/**
 * A rejected call as pages see it: its text (or the caller's fallback), whether it is not in this build, and the kind
 * of failure when the back end named one.
 */
export type Rejection = { kind: "rejected"; error: string; unavailable: boolean; errorKind?: ErrorKind };

/** A call of a shell service as a value: never rejects. */
export async function callShellSettled<T = unknown>(
  name: `plugin:${string}`,
  args: Record<string, unknown> = {},
): Promise<{ kind: "ok"; value: T } | Rejection> {
  const settled = await invokeSettled(name, args);
  if (settled.ok) return { kind: "ok", value: settled.value as T };
  return readRejection(settled.error, settled.code);
}

/** A reply envelope as pages see it after reading; a failure inside it carries its kind when the back end named one. */
export type ApiOutcome<T> =
  | { kind: "ok"; data: T | null; message: string | null }
  | { kind: "failed"; error: string; data: unknown; message: string | null; errorKind?: ErrorKind }
  | Rejection;

const text = (v: unknown): string => (typeof v === "string" ? v : "");

/**
 * Reads one reply: `success` true gives its data; anything else a failure with `error` or `fallback`, and the kind
 * that `code`, the code beside the reply, names.
 */
export function readApiReply<T>(reply: unknown, fallback = "", code: string | null = null): ApiOutcome<T> {
  const r = (reply !== null && typeof reply === "object" ? reply : {}) as Partial<ApiResponse<T>>;
  const message = text(r.message) || null;
  if (r.success === true) return { kind: "ok", data: r.data ?? null, message };
  const failed: ApiOutcome<T> = { kind: "failed", error: text(r.error) || fallback, data: r.data ?? null, message };
  const errorKind = errorKindOf(code);
  if (errorKind) failed.errorKind = errorKind;
  return failed;
}

/** Reads a rejection of a call from its text and the stable code beside it. */
export function readRejection(error: string, code: string | null, fallback = ""): Rejection {
  const rejection: Rejection = { kind: "rejected", error: error || fallback, unavailable: code === CODE_NOT_IN_THIS_BUILD };
  // The dispatcher's refusal of an argument is a value the caller gave.
  const errorKind = code === CODE_INVALID_ARGS || code === CODE_INVALID_VALUE ? "invalid_input" : errorKindOf(code);
  if (errorKind) rejection.errorKind = errorKind;
  return rejection;
}

/** Calls `cmd` and reads its envelope; never rejects. `fallback` stands in for an empty error text. */
export async function callApi<C extends CommandName>(
  cmd: C,
  args: CommandArgs[C],
  fallback = "",
): Promise<ApiOutcome<DataOf<C>>> {
  const settled = await invokeSettled(cmd, args as Record<string, unknown>);
  if (!settled.ok) return readRejection(settled.error, settled.code, fallback);
  return readApiReply<DataOf<C>>(settled.value, fallback, settled.code ?? null);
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
