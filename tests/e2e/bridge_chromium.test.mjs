// The loopback bridge in headless Chromium: the entry page loads from `sokara --serve`, its frame passes the
// connectivity check (a loopback stand-in) and shows the layout, a command and an event travel the bridge's HTTP
// carrier from inside the page, and the page's policy header holds: no inline script, no eval, WebAssembly allowed.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { launchChromium } from "./app_model.mjs";
import { startStandIns } from "./stand_ins.mjs";
import { artifacts, binary, expectMatch, freshHome, startWithFirstLine, stop } from "./support.mjs";

test("bridge in chromium: page, command, event and the policy header", async () => {
  const user = freshHome("bridge");
  const standIns = await startStandIns();
  const env = { ...user.env, SOKARA_TEST_EVENTS: "1", SOKARA_RESOURCE_DIR: standIns.resourceDir };
  const sokara = await startWithFirstLine(binary, ["--serve", "--port", "0"], { env, timeoutMs: 30000 });
  let browser;
  try {
    assert.match(sokara.line, /^http:\/\/127\.0\.0\.1:\d+\/\?k=[0-9a-f]{64}$/);
    browser = await launchChromium();
    const page = browser.page;

    // Visiting the printed address sets the token cookie and lands on the entry page.
    const response = await page.goto(sokara.line);
    assert.equal(response.status(), 200);
    assert.match(response.headers()["content-security-policy"] ?? "", /script-src 'self' 'wasm-unsafe-eval' blob:/);
    const frame = page.locator('[data-testid="app-frame"][data-state="online"]');
    await frame.waitFor({ timeout: 15000 });
    await expectMatch(() => frame.innerText(), /Tổng quan/);
    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, "bridge-chromium.png") });

    // A command as the call layer's HTTP carrier sends it, from the page's own origin with its cookie.
    const reply = await page.evaluate(async () => {
      const r = await fetch("/__ipc/invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        credentials: "same-origin",
        body: JSON.stringify({ cmd: "report_frontend_crash", args: { source: "e2e", message: "kiểm thử", stack: "" } }),
      });
      return { status: r.status, body: await r.text() };
    });
    assert.deepEqual(reply, { status: 200, body: '{"ok":true,"value":null}' });
    const crashLogs = path.join(user.dataDir, "crash_logs");
    const reports = existsSync(crashLogs) ? readdirSync(crashLogs).filter((f) => f.startsWith("crash-e2e-")) : [];
    assert.equal(reports.length, 1, `crash reports: ${reports}`);
    assert.match(readFileSync(path.join(crashLogs, reports[0]), "utf8"), /^=== e2e @ .* ===\nkiểm thử\n/);

    // An event, on the stream the call layer listens to.
    const ping = await page.evaluate(
      () =>
        new Promise((resolve, reject) => {
          const source = new EventSource("/__ipc/events");
          const timer = setTimeout(() => {
            source.close();
            reject(new Error("no test-ping within 5 s"));
          }, 5000);
          source.addEventListener("test-ping", (e) => {
            clearTimeout(timer);
            source.close();
            resolve(JSON.parse(e.data));
          });
        }),
    );
    assert.ok(Number.isInteger(ping.seq) && ping.seq >= 1, JSON.stringify(ping));

    // The policy header at work in the page.
    const policy = await page.evaluate(async () => {
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
      const inline = document.createElement("script");
      inline.textContent = "window.__inlineRan = true;";
      document.body.appendChild(inline);
      await new Promise((r) => setTimeout(r, 100));

      let evalResult;
      try {
        evalResult = String(eval("1 + 1"));
      } catch (e) {
        evalResult = e.name;
      }
      let functionResult;
      try {
        functionResult = String(new Function("return 2")());
      } catch (e) {
        functionResult = e.name;
      }
      // (func (export "add") (param i32 i32) (result i32) local.get 0 local.get 1 i32.add)
      const wasm = new Uint8Array([
        0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x07, 0x01, 0x60, 0x02, 0x7f, 0x7f, 0x01, 0x7f, 0x03,
        0x02, 0x01, 0x00, 0x07, 0x07, 0x01, 0x03, 0x61, 0x64, 0x64, 0x00, 0x00, 0x0a, 0x09, 0x01, 0x07, 0x00, 0x20,
        0x00, 0x20, 0x01, 0x6a, 0x0b,
      ]);
      let wasmResult;
      try {
        const module = await WebAssembly.compile(wasm);
        const instance = await WebAssembly.instantiate(module);
        wasmResult = instance.exports.add(2, 3);
      } catch (e) {
        wasmResult = e.name;
      }
      return { inlineRan: window.__inlineRan === true, violations, evalResult, functionResult, wasmResult };
    });
    assert.equal(policy.inlineRan, false, "an injected inline script ran");
    assert.ok(policy.violations.some((d) => d.startsWith("script-src")), JSON.stringify(policy.violations));
    assert.equal(policy.evalResult, "EvalError");
    assert.equal(policy.functionResult, "EvalError");
    assert.equal(policy.wasmResult, 5);
  } finally {
    await browser?.close();
    await stop(sokara.child);
    await standIns.close();
    user.remove();
  }
});
