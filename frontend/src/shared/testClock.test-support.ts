// The clock of every front-end test: `Date` reads a fixed moment when the tests start and goes on from there at its
// own pace, so no test's data or expectation follows the day the suite runs on. Timers are left as they are (a test
// may still fake them). Loaded before every test file (vite.config.ts, `setupFiles`).

/** The moment the tests live in (local time): a Wednesday in the middle of a month. */
export const TEST_NOW = new Date(2026, 10, 18, 10, 0, 0);

const Real = Date;
const shift = TEST_NOW.getTime() - Real.now();
const now = () => Real.now() + shift;

function Moved(this: unknown, ...args: unknown[]): Date | string {
  if (!new.target) return new Real(now()).toString();
  return args.length === 0 ? new Real(now()) : new Real(...(args as ConstructorParameters<DateConstructor>));
}
Moved.prototype = Real.prototype;
Moved.now = now;
Moved.parse = Real.parse;
Moved.UTC = Real.UTC;
globalThis.Date = Moved as unknown as DateConstructor;
