// The spreadsheet view of the invoices in headless Chromium over `sokara --serve`: opened from the sales page with
// its filters, it shows about ten thousand generated invoices in the read-only sheet; the frame rate while scrolling
// through them is printed (a figure, not a check).
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { generatedCompany, selectCompany, startSession } from "./app_model.mjs";
import { artifacts, eventually, isoDay, monthOf, TEST_NOW } from "./support.mjs";

const WAIT = { timeout: 30000 };

test("the sheet view shows the filtered invoices read-only and scrolls through ten thousand rows", async (t) => {
  const { first, last: monthEnd } = monthOf(TEST_NOW);
  const today = isoDay(TEST_NOW);
  const generated = generatedCompany(["--invoices", "20000", "--from", first, "--to", today]);
  const { app } = await startSession(t, {
    name: "invoice-sheet",
    prepare: generated.prepare,
  });
  const { company } = generated;
  const { page } = app;
  const policyErrors = [];
  page.on("console", (m) => {
    if (m.type() === "error") console.log(`# console: ${m.text().slice(0, 300)}`);
    if (m.type() === "error" && /Content Security Policy|unsafe-eval/i.test(m.text())) policyErrors.push(m.text());
  });
  page.on("pageerror", (e) => console.log(`# page error: ${String(e).slice(0, 300)}`));
  await app.addCompanyButton.waitFor(WAIT);
  await selectCompany(app, company, WAIT);
  await app.openPage("Hóa đơn bán ra");
  await page.locator("tr.invoice-row").first().waitFor(WAIT);

  const started = performance.now();
  await app.button("Xem dạng Excel").click();
  await app.heading("Xem dạng Excel — Hóa đơn Bán ra").waitFor(WAIT);
  const sheet = page.getByTestId("invoice-sheet");
  await sheet.locator("canvas >> visible=true").first().waitFor(WAIT);
  const vn = (d) => d.split("-").reverse().join("/");
  const rows = await eventually(async () => {
    const line = await page.locator(".sheet-title .muted").innerText();
    const count = Number(/· (\d+) dòng/.exec(line)?.[1]);
    assert.ok(count >= 9000, `about ten thousand sales invoices (${line})`);
    assert.equal(line, `${vn(first)} → ${vn(monthEnd)} · Tất cả loại · ${count} dòng`);
    return count;
  }, WAIT);
  console.log(`# sheet of ${rows} invoices drawn ${(performance.now() - started).toFixed(0)} ms after "Xem dạng Excel"`);
  await page.waitForTimeout(500);
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, "invoices-sheet.png") });

  // Scroll down through every row with the mouse wheel, counting frames.
  const box = await sheet.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.evaluate(() => {
    window.__frames = 0;
    const tick = () => {
      window.__frames++;
      window.__frameLoop = requestAnimationFrame(tick);
    };
    window.__frameLoop = requestAnimationFrame(tick);
  });
  const t0 = performance.now();
  const steps = Math.ceil((rows * 24) / 2400);
  for (let i = 0; i < steps; i++) await page.mouse.wheel(0, 2400);
  const seconds = (performance.now() - t0) / 1000;
  const frames = await page.evaluate(() => {
    cancelAnimationFrame(window.__frameLoop);
    return window.__frames;
  });
  console.log(`# scrolling ${rows} rows in the sheet: ${(frames / seconds).toFixed(1)} frames per second over ${seconds.toFixed(1)} s`);
  await page.screenshot({ path: path.join(artifacts, "invoices-sheet-scrolled.png") });
  assert.deepEqual(policyErrors, [], "the spreadsheet runs under the security policy");

  await app.button("Quay lại").click();
  await page.locator("tr.invoice-row").first().waitFor(WAIT);
});
