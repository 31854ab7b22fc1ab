// The page model of the Sokara front end for the end-to-end tests: every element is found by its visible
// Vietnamese label, as a user finds it. `startSession` gives a test its own Sokara bridge, stand-ins and browser page,
// so that every page's test file starts the same way.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

import { chromium } from "playwright-core";

import { startStandIns } from "./stand_ins.mjs";
import { binary, freshHome, run, startWithFirstLine, stop, TEST_NOW } from "./support.mjs";

const CHROMIUM = "/usr/bin/chromium";
const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/**
 * Moves the page's `Date` by `shift` ms, as the window does when Sokara's clock is moved: the page reads the test's
 * moment and time goes on at its own pace; timers and animation frames are left as they are.
 */
function moveClock(shift) {
  const Real = Date;
  const now = () => Real.now() + shift;
  function Moved(...a) {
    if (!new.target) return new Real(now()).toString();
    return a.length === 0 ? new Real(now()) : new Real(...a);
  }
  Moved.prototype = Real.prototype;
  Moved.now = now;
  Moved.parse = Real.parse;
  Moved.UTC = Real.UTC;
  globalThis.Date = Moved;
}

/**
 * Debian's Chromium with a fresh profile whose pages live at `now` (their clock starts there and goes on); `close()`
 * ends it and removes the profile.
 */
export async function launchChromium(contextOptions = {}, now = TEST_NOW) {
  const profile = mkdtempSync(path.join(tmpdir(), "sokara-e2e-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    chromiumSandbox: false,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1366, height: 860 },
    ...contextOptions,
  });
  await context.addInitScript(moveClock, now.getTime() - Date.now());
  const page = context.pages()[0] ?? (await context.newPage());
  return {
    context,
    page,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** The stable code beside a rejection of a command or shell service that this build does not have. */
export const NOT_IN_THIS_BUILD_CODE = "not_in_this_build";

/** The project's invoice generator beside the binary under test (bench/gen_invoices), or SOKARA_GEN_INVOICES. */
export const genInvoices = process.env.SOKARA_GEN_INVOICES || path.join(path.dirname(binary), "../../bench/gen_invoices");

/**
 * A `prepare` for startSession that fills the user's store by the invoice generator, given its arguments after
 * `--db`; once it ran, `company` is the company it made ({ mst, ten }).
 */
export function generatedCompany(args, { timeoutMs = 120000 } = {}) {
  const made = {
    company: null,
    prepare: async (user) => {
      mkdirSync(user.dataDir, { recursive: true });
      const done = await run(genInvoices, ["--db", path.join(user.dataDir, "sokara.db"), ...args], { env: user.env, timeoutMs });
      assert.equal(done.code, 0, done.stderr);
      const [mst, ten] = done.stdout.trim().split("\n")[0].split("\t");
      made.company = { mst, ten };
    },
  };
  return made;
}

/** Saves `company` ({ mst, ten }, as generatedCompany gives it) as the app's company. */
export async function saveCompany(app, company) {
  const saved = await app.invoke("luu_cau_hinh", { tenCty: company.ten, mst: company.mst, matKhau: "mk", thuMucLuu: null });
  assert.equal(saved.ok && saved.value.success, true, JSON.stringify(saved));
}

/** Saves `company` as the app's company, then reloads until the frame has selected it. */
export async function selectCompany(app, company, wait = { timeout: 20000 }) {
  await saveCompany(app, company);
  await app.page.reload();
  await app.selectedCompany(company.ten).waitFor(wait);
}

/**
 * One Sokara bridge (`sokara --serve`) over fresh user folders, its loopback stand-ins and a Chromium page on it,
 * all ended after the test `t`. `online` decides what the connectivity probe answers and `news` what the daily news
 * says; `assistantOptions` shape the assistant's backend (see startStandIns); `browser` passes options to the browser context (viewport, locale, timezoneId); `env` adds environment
 * variables for Sokara (SOKARA_TEST_SHELL, SOKARA_SIDECAR_SCENARIO, ...); `prepare(user)` runs before Sokara starts
 * (to fill the user's data folder, e.g. with generated invoices); `startTimeoutMs` bounds Sokara's start (its
 * integrity check reads the whole database); `now` is the moment Sokara and the browser live at (TEST_NOW).
 */
export async function startSession(
  t,
  {
    online = true,
    news,
    assistantOptions,
    browser: contextOptions = {},
    env: extraEnv = {},
    name = "e2e",
    prepare,
    startTimeoutMs = 30000,
    now = TEST_NOW,
  } = {},
) {
  const standIns = await startStandIns({ online, news, assistantOptions });
  const user = freshHome(name, now);
  if (prepare) await prepare(user);
  const env = { ...user.env, SOKARA_RESOURCE_DIR: standIns.resourceDir, ...extraEnv };
  const sokara = await startWithFirstLine(binary, ["--serve", "--port", "0"], { env, timeoutMs: startTimeoutMs });
  const browser = await launchChromium(contextOptions, now);
  t.after(async () => {
    await browser.close();
    await stop(sokara.child);
    await standIns.close();
    user.remove();
  });
  const app = new SokaraApp(browser.page);
  await app.open(sokara.line);
  return { app, standIns, user, address: sokara.line, stderr: sokara.stderr };
}

export class SokaraApp {
  constructor(page) {
    this.page = page;
  }

  /** Opens the address the bridge printed (it sets the token cookie). */
  async open(address) {
    const response = await this.page.goto(address);
    if (response.status() !== 200) throw new Error(`entry page answered ${response.status()}`);
  }

  /** Calls a command from the page's origin, as the call layer does; {ok, value} or {ok: false, error, code?}. */
  invoke(cmd, args = {}) {
    return this.page.evaluate(
      async ([cmd, args]) => {
        const r = await fetch("/__ipc/invoke", {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          credentials: "same-origin",
          body: JSON.stringify({ cmd, args }),
        });
        return r.ok ? r.json() : { ok: false, error: await r.text() };
      },
      [cmd, args],
    );
  }

  /**
   * Records every command the page sends from now on, as {cmd, args}, in the array it returns: a test checks what a
   * form sent, and that it sent nothing it showed as invalid.
   */
  recordCalls() {
    const calls = [];
    this.page.on("request", (request) => {
      if (request.method() !== "POST" || !request.url().endsWith("/__ipc/invoke")) return;
      try {
        calls.push(JSON.parse(request.postData() ?? "null"));
      } catch {
        // Not a call of the page's call layer.
      }
    });
    return calls;
  }

  /** The commands of `calls` ([name, args]) that this build does not have yet. */
  async missing(calls) {
    const out = [];
    for (const [cmd, args] of calls) {
      const reply = await this.invoke(cmd, args);
      if (!reply.ok && reply.code === NOT_IN_THIS_BUILD_CODE) out.push(cmd);
    }
    return out;
  }

  heading(name) {
    return this.page.getByRole("heading", { name, exact: true });
  }
  button(name) {
    return this.page.getByRole("button", { name, exact: true });
  }

  // The network gate.
  get offlineGate() {
    return this.heading("Chưa có kết nối Internet");
  }
  async retry() {
    await this.button("Thử lại").click();
  }

  // The layout.
  get sidebar() {
    return this.page.locator("aside.sidebar");
  }
  async openPage(label) {
    await this.sidebar.getByRole("button", { name: label, exact: true }).click();
  }
  /** The page area's current container (a new element after every remount). */
  get pageContainer() {
    return this.page.locator("main .page-container");
  }

  // The company switcher.
  get addCompanyButton() {
    return this.page.getByTitle("Thêm công ty", { exact: true });
  }
  /** The switcher showing the selected company. */
  selectedCompany(name) {
    return this.page.locator("header").getByRole("button", { name: new RegExp(name) });
  }
  async switchTo(fromName, toName) {
    await this.selectedCompany(fromName).click();
    await this.page.getByRole("option", { name: new RegExp(toName) }).click();
  }

  // The settings page and its dialog.
  get addDialog() {
    return this.page.getByRole("dialog", { name: "Thêm công ty mới" });
  }
  async fillCompany(mst, password) {
    await this.addDialog.getByLabel("Mã số thuế (tên đăng nhập GDT) *").fill(mst);
    await this.addDialog.getByLabel("Mật khẩu cổng GDT *").fill(password);
  }
  async saveCompany() {
    await this.addDialog.getByRole("button", { name: "Lưu cấu hình" }).click();
  }
  async testConnection() {
    await this.addDialog.getByRole("button", { name: "Kiểm tra kết nối" }).click();
  }
}
