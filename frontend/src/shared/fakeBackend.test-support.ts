// A back end in memory for unit tests: commands are functions the test sets, every call is recorded, and a name
// without a function answers as a command that is not in this build (its text and its code). Tests install it with
//   vi.mock(<path of ipc/index>, async () => (await import(<path of this file>)).fakeIpcModule());
import type { Settled } from "../ipc/index";

export type Handler = (args: Record<string, unknown>) => unknown;

/** A rejection carrying the stable code of what this build does not have. */
export class NotInThisBuild {
  readonly code = "not_in_this_build";
  constructor(readonly text: string) {}
}

export class FakeBackend {
  handlers = new Map<string, Handler>();
  calls: [string, Record<string, unknown>][] = [];

  async invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.calls.push([cmd, args]);
    const h = this.handlers.get(cmd);
    if (!h) throw new NotInThisBuild(`Lệnh ${cmd} chưa có trong phiên bản này của Sokara.`);
    return h(args);
  }

  /** The same call settled as a value, as the call layer's `invokeSettled` gives it. */
  async invokeSettled(cmd: string, args: Record<string, unknown> = {}): Promise<Settled> {
    try {
      return { ok: true, value: await this.invoke(cmd, args) };
    } catch (e) {
      if (e instanceof NotInThisBuild) return { ok: false, error: e.text, code: e.code };
      return { ok: false, error: typeof e === "string" ? e : e instanceof Error ? e.message : String(e), code: null };
    }
  }

  set(cmd: string, handler: Handler): void {
    this.handlers.set(cmd, handler);
  }

  /** The arguments of every call of `cmd`. */
  called(cmd: string): Record<string, unknown>[] {
    return this.calls.filter(([c]) => c === cmd).map(([, a]) => a);
  }

  names(): string[] {
    return this.calls.map(([c]) => c);
  }

  reset(): void {
    this.handlers.clear();
    this.calls.length = 0;
  }
}

/** An envelope of success. */
export const ok = (data: unknown) => ({ success: true, data, error: null, message: null });
/** An envelope of failure. */
export const fail = (error: string) => ({ success: false, data: null, error, message: null });

/** The one fake of a test file, which its `vi.mock` of the call layer answers from. */
export const backend = new FakeBackend();

/** The call layer's module over `backend`: `invoke` rejects with the text, `invokeSettled` keeps the code. */
export function fakeIpcModule() {
  return {
    CODE_NOT_IN_THIS_BUILD: "not_in_this_build",
    invoke: async (cmd: string, args?: Record<string, unknown>) => {
      try {
        return await backend.invoke(cmd, args);
      } catch (e) {
        throw e instanceof NotInThisBuild ? e.text : e;
      }
    },
    invokeSettled: (cmd: string, args?: Record<string, unknown>) => backend.invokeSettled(cmd, args),
  };
}
