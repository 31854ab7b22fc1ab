// Opt-in measurement of the sales page over a large store, in headless Chromium over the bridge: how long the page
// takes from opening to its first rows, and each next page, for the month the page opens on and for the whole store.
// Figures are printed, never asserted.
//
// SOKARA_BENCH_INVOICES_DB names the database (e.g. a million generated invoices). It is used in place, through a
// link in the test's data folder, and gains the company's configuration row: pass a copy. Skipped without it.
import assert from "node:assert/strict";
import { mkdirSync, symlinkSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { startSession } from "./app_model.mjs";
import { run } from "./support.mjs";

const WAIT = { timeout: 120000 };
const database = process.env.SOKARA_BENCH_INVOICES_DB;
const RUNS = Number(process.env.SOKARA_BENCH_RUNS || 5);
const NEXT_PAGES = 10;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const ms = (v) => `${v.toFixed(0)} ms`;

/** The company with the most sales invoices in the store, with their first and last dates and count. */
async function largestCompany(file) {
  const sql =
    "SELECT mst_cty, MIN(ngay_hd), MAX(ngay_hd), COUNT(*) FROM hoa_don WHERE chieu = 'ban_ra' AND ngay_hd IS NOT NULL " +
    "GROUP BY mst_cty ORDER BY 4 DESC LIMIT 1";
  const done = await run("sqlite3", ["-readonly", "-separator", "\t", file, sql], { env: process.env, timeoutMs: 300000 });
  assert.equal(done.code, 0, done.stderr);
  const [mst, first, last, count] = done.stdout.trim().split("\t");
  assert.ok(mst, `no sales invoice in ${file}`);
  return { mst, first, last, count: Number(count) };
}

/** Opens the sales page from the overview; the time until its first row shows. */
async function openSales(app) {
  await app.openPage("Tổng quan");
  await app.page.locator(".invoice-page").waitFor({ state: "detached", ...WAIT });
  const t0 = performance.now();
  await app.openPage("Hóa đơn bán ra");
  await app.page.locator("tr.invoice-row").first().waitFor(WAIT);
  return performance.now() - t0;
}

/** Goes `n` pages forward from page 1; the time of each until the new page shows and nothing loads. */
async function nextPages(app, n) {
  const { page } = app;
  const times = [];
  for (let p = 1; p <= n; p++) {
    const t0 = performance.now();
    await app.button("Sau").click();
    await page.getByText(new RegExp(`^Trang ${p + 1}/\\d+$`)).waitFor(WAIT);
    await page.locator(".invoice-loading").waitFor({ state: "detached", ...WAIT });
    times.push(performance.now() - t0);
  }
  return times;
}

/**
 * Goes `n` pages forward timed inside the page, without the test driver's round trips: from the click on "Sau"
 * until the first row is another invoice and nothing loads.
 */
function nextPagesInPage(page, n) {
  return page.evaluate(async (count) => {
    const first = () => document.querySelector("tr.invoice-row")?.getAttribute("data-id");
    const settled = (before) => first() && first() !== before && !document.querySelector(".invoice-loading");
    const times = [];
    for (let p = 0; p < count; p++) {
      const next = [...document.querySelectorAll(".invoice-page button")].find((b) => b.textContent.trim() === "Sau");
      const before = first();
      const t0 = performance.now();
      await new Promise((resolve) => {
        const observer = new MutationObserver(() => {
          if (!settled(before)) return;
          observer.disconnect();
          resolve();
        });
        observer.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
        next.click();
      });
      times.push(performance.now() - t0);
    }
    return times;
  }, n);
}

test(
  "sales page over a large store: first rows within 500 ms of opening, each next page within 100 ms",
  { skip: database ? false : "SOKARA_BENCH_INVOICES_DB chưa đặt: phép đo trên kho hóa đơn lớn không chạy" },
  async (t) => {
    const store = await largestCompany(database);
    // The page opens on the month of "today": make that the store's last month.
    const [y, m, d] = store.last.split("-").map(Number);
    const session = await startSession(t, {
      name: "invoices-bench",
      now: new Date(y, m - 1, d, 12, 0, 0),
      // The start checks the whole store's integrity: minutes for a million invoices.
      startTimeoutMs: 900000,
      prepare: (user) => {
        mkdirSync(user.dataDir, { recursive: true });
        symlinkSync(path.resolve(database), path.join(user.dataDir, "sokara.db"));
      },
    });
    const { app } = session;
    const { page } = app;
    await page.locator('[data-testid="app-frame"][data-state="online"]').waitFor(WAIT);
    const name = "Công ty đo tải";
    const saved = await app.invoke("luu_cau_hinh", { tenCty: name, mst: store.mst, matKhau: "mk", thuMucLuu: null });
    assert.equal(saved.ok && saved.value.success, true, JSON.stringify(saved));
    await page.reload();
    await app.selectedCompany(name).waitFor(WAIT);

    // The month the page opens on.
    const first = [];
    const next = [];
    for (let r = 0; r < RUNS; r++) {
      first.push(await openSales(app));
      next.push(...(await nextPages(app, NEXT_PAGES)));
    }
    const report = (label, values, target) =>
      console.log(
        `# ${label}: median ${ms(median(values))} (${(median(values) / target).toFixed(2)} × the ${target} ms target), ` +
          `min ${ms(Math.min(...values))}, max ${ms(Math.max(...values))}, ${values.length} samples`,
      );
    const counted = () => page.locator(".invoice-page").getByText(/^\d+\/\d+ hóa đơn$/).first().innerText();
    const month = await counted();
    console.log(`# store: ${store.count} dated sales invoices of ${store.mst}, ${store.first} → ${store.last}`);
    console.log(`# month the page opens on: ${month}`);
    report("month: first rows after opening the page", first, 500);
    report("month: next page", next, 100);
    await openSales(app);
    report("month: next page, timed inside the page", await nextPagesInPage(page, NEXT_PAGES), 100);

    // The same pages asked of the back end alone, over the bridge from the page: what the browser adds is the rest.
    const [ly, lm] = store.last.split("-");
    const params = {
      mst: store.mst,
      loai: "ban_ra",
      tu_ngay: `${ly}-${lm}-01`,
      den_ngay: store.last.slice(0, 8) + String(new Date(Number(ly), Number(lm), 0).getDate()),
      page: 1,
      page_size: 10,
    };
    const backEnd = [];
    let reply = await app.invoke("lay_hoa_don_phan_trang", { params });
    for (let p = 2; p <= NEXT_PAGES + 1; p++) {
      const { next_cursor_ngay: cursor_ngay, next_cursor_id: cursor_id } = reply.value.data;
      const t0 = performance.now();
      reply = await app.invoke("lay_hoa_don_phan_trang", { params: { ...params, page: p, cursor_ngay, cursor_id } });
      backEnd.push(performance.now() - t0);
      assert.equal(reply.ok && reply.value.success, true, JSON.stringify(reply).slice(0, 300));
    }
    report("month: next page, the back end's reply alone", backEnd, 100);

    // The whole store: every sales invoice of the company in one window (the count is taken afresh).
    const from = page.locator(".invoice-filter-fields input").first();
    const [fy, fm, fd] = store.first.split("-");
    const t0 = performance.now();
    await from.fill(`${fd}/${fm}/${fy}`);
    await page.waitForFunction(
      (before) => {
        const shown = [...document.querySelectorAll(".invoice-page *")].find((e) => /^\d+\/\d+ hóa đơn$/.test(e.textContent ?? ""));
        return shown && shown.textContent !== before && document.querySelectorAll("tr.invoice-row").length > 0;
      },
      month,
      { timeout: 600000, polling: 50 },
    );
    const wholeFirst = performance.now() - t0;
    console.log(`# whole store: ${await counted()}`);
    report("whole store: first rows after changing the window", [wholeFirst], 500);
    report("whole store: next page", await nextPages(app, NEXT_PAGES), 100);
  },
);
