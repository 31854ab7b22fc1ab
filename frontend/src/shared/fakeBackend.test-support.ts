// A back end in memory for unit tests: commands are functions the test sets, every call is recorded, and a name
// without a function answers as a command that is not in this build. Tests install it with
// `vi.mock(<path of ipc/index>, () => fakeIpcModule(backend))`.
export type Handler = (args: Record<string, unknown>) => unknown;

export class FakeBackend {
  handlers = new Map<string, Handler>();
  calls: [string, Record<string, unknown>][] = [];

  async invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.calls.push([cmd, args]);
    const h = this.handlers.get(cmd);
    if (!h) throw `Lệnh ${cmd} chưa có trong phiên bản này của Sokara.`;
    return h(args);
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
