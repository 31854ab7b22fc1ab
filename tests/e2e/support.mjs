// Shared pieces of the end-to-end tests: the binary under test, fresh user folders, child processes, one run of the
// real window under Xvfb, and the one way a check waits for the page's state.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, "../..");
export const binary = process.env.SOKARA_BINARY || path.join(root, "build/src/main/sokara");
export const artifacts = process.env.SOKARA_ARTIFACTS || path.join(root, "test-artifacts");

/**
 * The moment every end-to-end run lives in (local time), so that no data or expectation follows the day the suite
 * runs on: the back end's clock starts there (SOKARA_TEST_NOW, also the window's page), the browser's clock too
 * (`launchChromium`), and the data of the tests is made around it. A Wednesday in the middle of a month.
 */
export const TEST_NOW = new Date(2026, 10, 18, 10, 0, 0);

const two = (n) => String(n).padStart(2, "0");
/** "YYYY-MM-DD" of a local date. */
export const isoDay = (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
/** "YYYY-MM-DDTHH:MM:SS" of a local moment, the form of SOKARA_TEST_NOW. */
export const isoMoment = (d) => `${isoDay(d)}T${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
/** The first and the last day of the month of `d`, "YYYY-MM-DD". */
export const monthOf = (d) => ({
  first: isoDay(new Date(d.getFullYear(), d.getMonth(), 1)),
  last: isoDay(new Date(d.getFullYear(), d.getMonth() + 1, 0)),
});

/**
 * How long a check waits for the page to come to the state it expects after an action: generous, for a loaded CI
 * machine, but bounded.
 */
export const PAGE_WAIT_MS = 20000;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Runs `check` (an async function that throws while the page is not yet as expected, an assertion) until it passes,
 * and resolves with what it returned. After `timeout` ms it fails with the last failure, saying how long it waited.
 * Every read of the page's state after a click, a key, a fill, a reload or a call's reply goes through here (or a
 * locator's `waitFor`): the page draws what an action changes a moment later, later still on a loaded machine.
 */
export async function eventually(check, { timeout = PAGE_WAIT_MS, interval = 50 } = {}) {
  const start = Date.now();
  for (;;) {
    try {
      return await check();
    } catch (error) {
      if (Date.now() - start >= timeout) {
        if (error instanceof Error) error.message = `still so after ${Date.now() - start} ms: ${error.message}`;
        throw error;
      }
    }
    await pause(interval);
  }
}

/** Waits until `read()` (a read of the page) deep-equals `expected`; resolves with it. `message` names the fact. */
export const expectEqual = (read, expected, message, options) =>
  eventually(async () => {
    const value = await read();
    assert.deepEqual(value, expected, message);
    return value;
  }, options);

/** Waits until the text `read()` gives matches `pattern`; resolves with it. */
export const expectMatch = (read, pattern, message, options) =>
  eventually(async () => {
    const text = await read();
    assert.match(text, pattern, message);
    return text;
  }, options);

/** Waits until `locator` finds exactly `count` elements. */
export const expectCount = (locator, count, message, options) => expectEqual(() => locator.count(), count, message, options);

/**
 * A fresh home with its own data, state and cache folders, whose Sokara lives at `now` (TEST_NOW unless a test
 * needs another day); `remove()` deletes it.
 */
export function freshHome(prefix, now = TEST_NOW) {
  const home = mkdtempSync(path.join(tmpdir(), `sokara-e2e-${prefix}-`));
  return {
    home,
    dataDir: path.join(home, "data", "com.sokara.app"),
    stateDir: path.join(home, "state", "com.sokara.app"),
    cacheDir: path.join(home, "cache", "com.sokara.app"),
    env: {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: path.join(home, "data"),
      XDG_STATE_HOME: path.join(home, "state"),
      XDG_CACHE_HOME: path.join(home, "cache"),
      XDG_CONFIG_HOME: path.join(home, "config"),
      SOKARA_TEST_NOW: isoMoment(now),
    },
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

/** Runs a program to its end (or kills it after `timeoutMs`); resolves with its exit code and output. */
export function run(program, args, { env, timeoutMs }) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    const timer = setTimeout(() => child.kill("SIGKILL"), timeoutMs);
    child.on("error", (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.on("close", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}

/** Starts a long-running child and resolves with it and its first line of standard output. */
export function startWithFirstLine(program, args, { env, timeoutMs }) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`no address line within ${timeoutMs} ms; stderr:\n${stderr}`));
    }, timeoutMs);
    child.stderr.on("data", (d) => (stderr += d));
    child.stdout.on("data", (d) => {
      stdout += d;
      const end = stdout.indexOf("\n");
      if (end >= 0) {
        clearTimeout(timer);
        resolve({ child, line: stdout.slice(0, end), stderr: () => stderr });
      }
    });
    child.on("error", (error) => {
      clearTimeout(timer);
      reject(error);
    });
  });
}

/** Sends SIGTERM and waits for the child to end (SIGKILL after `graceMs`). */
export function stop(child, graceMs = 5000) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill("SIGKILL"), graceMs);
    child.on("close", () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill("SIGTERM");
  });
}

/** Why the real window cannot run here (no Xvfb, or a build without the window), or null when it can. */
export function windowUnavailable() {
  if (spawnSync("sh", ["-c", "command -v xvfb-run"]).status !== 0) {
    return "không có xvfb-run (gói xvfb; scripts/install-deps.sh cài nó)";
  }
  // The window's code is the module beside the executable, which links WebKitGTK.
  const module = existsSync(binary) ? path.join(path.dirname(realpathSync(binary)), "libsokara_window.so") : "";
  const linked = module && existsSync(module) ? spawnSync("ldd", [module], { encoding: "utf8" }) : { status: 1 };
  if (linked.status !== 0 || !/libwebkit2gtk-4\.1/.test(linked.stdout)) {
    return "bản dựng này không có cửa sổ WebKitGTK (gói libwebkit2gtk-4.1-dev; scripts/install-deps.sh cài nó)";
  }
  return null;
}

// The waits a script run in the real window's page starts with: `sleep(ms)`; `until(what, test, ms)`, which
// resolves with the first truthy `test()` or fails naming `what` ("không thấy …") after `ms`; and
// `settled(read, expected, ms)`, which resolves with `await read()` once it equals `expected` (as JSON), or with its
// last value after `ms`, for the test to compare: what a script reports after an action is what the page came to.
export const WINDOW_SCRIPT_WAITS = String.raw`
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const until = async (what, test, ms = 20000) => {
  const end = Date.now() + ms;
  for (;;) {
    const found = test();
    if (found) return found;
    if (Date.now() > end) throw new Error("không thấy " + what);
    await sleep(50);
  }
};
const settled = async (read, expected, ms = 20000) => {
  const end = Date.now() + ms;
  for (;;) {
    const value = await read();
    if (JSON.stringify(value) === JSON.stringify(expected) || Date.now() > end) return value;
    await sleep(50);
  }
};
`;

/**
 * One test run of the real window under Xvfb with `env` (a user's folders and stand-ins, test-mode options); the
 * screenshot goes to the artifacts as `name`.png. Resolves with the report line, the screenshot's path and the
 * process's outcome.
 */
export async function windowRun(env, name) {
  mkdirSync(artifacts, { recursive: true });
  const shot = path.join(artifacts, `${name}.png`);
  rmSync(shot, { force: true });
  const runEnv = { ...env, SOKARA_WINDOW_SNAPSHOT: shot };
  delete runEnv.DISPLAY;
  delete runEnv.WAYLAND_DISPLAY;
  const result = await run("xvfb-run", ["-a", "-s", "-screen 0 1920x1080x24", binary], { env: runEnv, timeoutMs: 60000 });
  // The report is the last line that is a JSON object: a line the program prints of its own (a sync's sidecar status,
  // "GDT Sidecar Status: …") may come after it.
  const last = result.stdout
    .trim()
    .split("\n")
    .reverse()
    .find((line) => line.startsWith("{"));
  return { result, report: last ? JSON.parse(last) : null, shot };
}

/**
 * Runs `script` (a page script's text) in the real window under Xvfb for `user`, once the window has opened `open` and
 * shows `until`; the program must end well. Resolves with what the script returned (parsed) and the screenshot's path.
 */
export async function windowScript(user, standIns, { name, open, until, script }) {
  const file = path.join(user.home, `${name}-script.js`);
  writeFileSync(file, script);
  const env = {
    ...user.env,
    SOKARA_RESOURCE_DIR: standIns.resourceDir,
    SOKARA_WINDOW_SNAPSHOT_OPEN: open,
    SOKARA_WINDOW_SNAPSHOT_UNTIL: until,
    SOKARA_WINDOW_SNAPSHOT_SCRIPT: file,
  };
  const { result, report, shot } = await windowRun(env, name);
  assert.equal(result.code, 0, `sokara ended with ${result.code ?? result.signal}; stderr:\n${result.stderr}\n${result.stdout.slice(-2000)}`);
  return { seen: JSON.parse(report.script), picture: shot };
}
