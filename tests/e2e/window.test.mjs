// The real desktop window under Xvfb: the entry page comes from the embedded files, its frame asks the back end
// over the window channel whether the machine is online (a loopback stand-in says yes) and shows the layout, and
// a screenshot of the web view is kept.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { startStandIns } from "./stand_ins.mjs";
import { freshHome, windowRun as runWindow, windowUnavailable } from "./support.mjs";

/** Width and height from a PNG's header. */
function pngSize(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], "not a PNG");
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

/** One test run of the real window under Xvfb that must end well; resolves with its report and screenshot. */
async function windowRun(user, standIns, name, extraEnv = {}) {
  const env = { ...user.env, SOKARA_RESOURCE_DIR: standIns.resourceDir, ...extraEnv };
  const { result, report, shot } = await runWindow(env, name);
  assert.equal(result.code, 0, `sokara ended with ${result.code ?? result.signal}; stderr:\n${result.stderr}`);
  return { report, shot };
}

test("window: at its minimum size (1024 x 680) the top bar fits", async () => {
  const user = freshHome("window-min");
  const standIns = await startStandIns();
  try {
    const { report, shot } = await windowRun(user, standIns, "window-1024x680", { SOKARA_WINDOW_SNAPSHOT_SIZE: "1024x680" });
    assert.equal(report.page.state, "online", JSON.stringify(report));
    assert.deepEqual(pngSize(readFileSync(shot)), { width: 1024, height: 680 });
    assert.equal(report.page.topbar.overflow <= 0, true, `the top bar overflows: ${JSON.stringify(report.page.topbar)}`);
  } finally {
    await standIns.close();
    user.remove();
  }
});

test("window: the frame online over the window channel, profile in the state folder, icon set, screenshot kept", async () => {
  const user = freshHome("window");
  const standIns = await startStandIns();
  try {
    const { report, shot } = await windowRun(user, standIns, "window");
    assert.equal(report.page.state, "online", JSON.stringify(report));
    assert.match(report.page.text, /Tổng quan/);
    assert.match(report.page.text, /Chưa cấu hình/);
    assert.deepEqual(pngSize(readFileSync(shot)), { width: 1280, height: 800 });

    assert.deepEqual(report.icon, { width: 32, height: 32 }, "the window carries the 32 x 32 icon");

    // The web view's profile (local storage, cookies) lives in the state folder, which survives a cache clean-up;
    // the data folder holds only the program's own files.
    assert.ok(existsSync(path.join(user.stateDir, "webview")), "no web view profile in the state folder");
    assert.ok(!existsSync(path.join(user.cacheDir, "webview")), "web view profile in the cache folder");
    assert.ok(!existsSync(path.join(user.dataDir, "webview")), "web view profile leaked into the data folder");
    assert.ok(existsSync(path.join(user.dataDir, "settings.json")));
    console.log(`window: shown ${report.shown_ms.toFixed(0)} ms, page loaded ${report.loaded_ms.toFixed(0)} ms, ` +
                `frame online ${report.ready_ms.toFixed(0)} ms after start; screenshot ${shot}`);
  } finally {
    await standIns.close();
    user.remove();
  }
});

// A data folder the program cannot write stops the start: the window says why, in Vietnamese, in place of the front
// end, and the program then ends with 1. Root writes into any folder by its modes, so for root the folder is made
// immutable (skipped where its file system has no such attribute).
test("window: a data folder that cannot be written is said on the window's page", async (t) => {
  const unavailable = windowUnavailable();
  if (unavailable) return t.skip(unavailable);
  const user = freshHome("window-read-only");
  const standIns = await startStandIns();
  mkdirSync(user.dataDir, { recursive: true });
  writeFileSync(path.join(user.dataDir, "settings.json"), '{"theme":"system"}\n');
  const root = process.getuid() === 0;
  const freeze = (on) =>
    root ? spawnSync("chattr", [on ? "+i" : "-i", user.dataDir]).status === 0 : (chmodSync(user.dataDir, on ? 0o500 : 0o700), true);
  try {
    if (!freeze(true)) return t.skip(`cannot make ${user.dataDir} immutable here`);
    const env = { ...user.env, SOKARA_RESOURCE_DIR: standIns.resourceDir };
    const { result, report } = await runWindow(env, "window-read-only");
    assert.equal(result.code, 1, `sokara ended with ${result.code ?? result.signal}; stderr:\n${result.stderr}`);
    assert.equal(report?.page?.state, "failed", result.stdout);
    assert.match(report.page.text, /Sokara không khởi động được/);
    assert.ok(
      report.page.text.includes(`Không thể khởi tạo database: thư mục dữ liệu ${user.dataDir} chỉ cho phép đọc`),
      report.page.text,
    );
  } finally {
    freeze(false);
    await standIns.close();
    user.remove();
  }
});
