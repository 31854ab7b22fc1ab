// The invoice pages in headless Chromium over `sokara --serve`, with invoices from the project's generator: keyset
// paging forward and back shows every invoice of the window exactly once; the sync dialog keeps its window inside
// one month and never past today; a sync over the stand-in portal shows its progress and result; an invoice's
// printable document opens with its tax rows. The timings of the first page and of the next pages are printed. The
// same page also opens in the real window under Xvfb.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { generatedCompany, selectCompany, startSession } from "./app_model.mjs";
import {
  artifacts,
  eventually,
  expectEqual,
  expectMatch,
  isoDay,
  monthOf,
  TEST_NOW,
  windowRun,
  windowUnavailable,
} from "./support.mjs";

const WAIT = { timeout: 20000 };

const shot = async (page, name) => {
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, `invoices-${name}.png`), fullPage: true });
};

/**
 * Sokara living at `now` over a database of `count` generated invoices dated from the start of its month to that
 * day, its one company selected.
 */
async function openWithInvoices(t, { count, pageLabel = "Hóa đơn bán ra", now = TEST_NOW } = {}) {
  const first = monthOf(now).first;
  const today = isoDay(now);
  const generated = generatedCompany(["--invoices", String(count), "--from", first, "--to", today]);
  const session = await startSession(t, {
    name: "invoices",
    now,
    prepare: generated.prepare,
  });
  const { company } = generated;
  const { app } = session;
  await app.addCompanyButton.waitFor(WAIT);
  await selectCompany(app, company, WAIT);
  const started = performance.now();
  await app.openPage(pageLabel);
  return { ...session, company, first, today, started };
}

/** The ids of every row of the current page, scrolling its virtual rows through the box. */
const rowsOfPage = (page) =>
  page.locator(".invoice-scroll").evaluate(async (box) => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const seen = [];
    for (let top = 0; ; top += 480) {
      box.scrollTop = top;
      box.dispatchEvent(new Event("scroll"));
      await frame();
      for (const row of box.querySelectorAll("tr.invoice-row")) seen.push(row.dataset.id);
      if (top >= box.scrollHeight) break;
    }
    box.scrollTop = 0;
    return seen;
  });

/** The ids of the current page once it holds `count` rows (its virtual rows drawn as the box is scrolled). */
const rowsOfPageOf = (page, count, what) =>
  eventually(async () => {
    const onPage = new Set(await rowsOfPage(page));
    assert.equal(onPage.size, count, what);
    return onPage;
  });

test("paging forward and back over a thousand invoices shows every invoice exactly once", async (t) => {
  const { app, company, first, today, started } = await openWithInvoices(t, { count: 2000 });
  const { page } = app;
  await page.locator("tr.invoice-row").first().waitFor(WAIT);
  const firstPageMs = performance.now() - started;

  const reply = await app.invoke("lay_hoa_don_phan_trang", {
    params: { mst: company.mst, loai: "ban_ra", tu_ngay: first, den_ngay: today, page: 1, page_size: 10 },
  });
  const total = reply.value.data.total;
  assert.ok(total >= 900, `about half of 2000 invoices are sales (${total})`);
  await page.getByText(`10/${total} hóa đơn`).waitFor(WAIT);
  await shot(page, "list");

  await page.getByLabel("Số dòng mỗi trang").selectOption("50");
  const pages = Math.ceil(total / 50);
  await page.getByText(`Trang 1/${pages}`).waitFor(WAIT);
  const seen = [];
  const forward = [];
  for (let p = 1; p <= pages; p++) {
    // Virtual rows: scroll through the box to collect every row of the page.
    const onPage = await rowsOfPageOf(page, p < pages ? 50 : total - 50 * (pages - 1), `rows of page ${p}`);
    seen.push(...onPage);
    forward.push([...onPage].sort().join(","));
    if (p < pages) {
      const t0 = performance.now();
      await app.button("Sau").click();
      await page.getByText(`Trang ${p + 1}/${pages}`).waitFor(WAIT);
      await page.locator(".invoice-loading").waitFor({ state: "detached", ...WAIT });
      if (p <= 5) console.log(`# next page ${p + 1}: ${(performance.now() - t0).toFixed(0)} ms`);
    }
  }
  assert.equal(seen.length, total, "every invoice shown");
  assert.equal(new Set(seen).size, total, "no invoice shown twice");

  // Back again: each page shows the same invoices as on the way forward.
  for (let p = pages - 1; p >= 1; p--) {
    await app.button("Trước").click();
    await page.getByText(`Trang ${p}/${pages}`).waitFor(WAIT);
    await page.locator(".invoice-loading").waitFor({ state: "detached", ...WAIT });
    await expectEqual(async () => [...new Set(await rowsOfPage(page))].sort().join(","), forward[p - 1], `page ${p} shows the same invoices again`);
  }
  console.log(`# first page of ${total} sales invoices: ${firstPageMs.toFixed(0)} ms after opening the page`);
});

test("the sync dialog keeps its window inside one month and never past today", async (t) => {
  const { app } = await openWithInvoices(t, { count: 20, now: new Date(2025, 2, 15, 10, 0, 0) });
  const { page } = app;
  await app.button("Chọn khoảng đồng bộ GDT").click();
  const dialog = page.getByRole("dialog", { name: "Đồng bộ hóa đơn bán ra" });
  await dialog.waitFor(WAIT);
  const from = dialog.getByLabel("Chọn từ ngày", { exact: true });
  const to = dialog.getByLabel("Chọn đến ngày", { exact: true });
  await expectEqual(() => from.inputValue(), "01/03/2025", "the window opens on the month's first day");
  await expectEqual(() => to.inputValue(), "15/03/2025", "up to today");

  await to.fill("");
  await from.fill("05/03/2025");
  await to.waitFor(WAIT);
  await expectEqual(() => to.inputValue(), "15/03/2025", "a blank end becomes today");
  await from.fill("10/02/2025");
  await expectEqual(() => to.inputValue(), "28/02/2025", "the end stays in the start's month");
  await dialog.getByText("Ngày 10 tháng 02 năm 2025 → Ngày 28 tháng 02 năm 2025").waitFor(WAIT);
  await expectEqual(() => dialog.getByRole("button", { name: "Bắt đầu đồng bộ" }).isEnabled(), true, "a sync of this window");

  await dialog.getByRole("button", { name: "Tháng trước" }).click();
  await expectEqual(() => from.inputValue(), "01/02/2025", "Tháng trước");
  await expectEqual(() => to.inputValue(), "28/02/2025", "Tháng trước");
  await shot(page, "sync-dialog");
  await dialog.getByRole("button", { name: "Hủy" }).click();
  await dialog.waitFor({ state: "detached", ...WAIT });
});

test("a sync over the stand-in portal reports its result, and an invoice's document shows its tax rows", async (t) => {
  const { app, company } = await openWithInvoices(t, { count: 40, pageLabel: "Hóa đơn mua vào" });
  const { page } = app;
  await page.locator("tr.invoice-row").first().waitFor(WAIT);

  await app.button("Chọn khoảng đồng bộ GDT").click();
  const dialog = page.getByRole("dialog", { name: "Đồng bộ hóa đơn mua vào" });
  await dialog.getByRole("button", { name: "Tháng trước" }).click();
  await dialog.getByRole("button", { name: "Bắt đầu đồng bộ" }).click();
  await page.getByText(/Đồng bộ xong! Đã tải thêm \d+ hóa đơn\.|Lỗi đồng bộ: /).first().waitFor(WAIT);
  await expectMatch(() => page.locator(".invoice-page .notice").first().innerText(), /Đồng bộ xong! Đã tải thêm \d+ hóa đơn\./);
  await dialog.waitFor({ state: "detached", ...WAIT });
  await page.locator(".invoice-loading").waitFor({ state: "detached", ...WAIT });
  await shot(page, "synced");

  // The printable document of the first invoice: its tax rows are those of its goods lines. The row is then found
  // by its id, so a list drawn again meanwhile cannot put another invoice under the click.
  const [so, id] = await page
    .locator("tr.invoice-row")
    .first()
    .evaluate((tr) => [tr.querySelector("td.invoice-so").innerText.trim(), Number(tr.dataset.id)]);
  const row = page.locator(`tr.invoice-row[data-id="${id}"]`);
  const detail = await app.invoke("lay_chi_tiet_hoa_don_gdt", { id });
  assert.equal(detail.ok, true, JSON.stringify(detail).slice(0, 300));
  await row.getByRole("button", { name: "Xem hóa đơn HTML / in PDF" }).click();
  const preview = page.getByRole("dialog", { name: /^Hóa đơn HTML / });
  await preview.waitFor(WAIT);
  const doc = page.frameLocator(`iframe[title="Hóa đơn ${so}"]`);
  await doc.getByText("HOÁ ĐƠN GIÁ TRỊ GIA TĂNG", { exact: true }).waitFor(WAIT);
  const lines = detail.value.data?.detail?.hdhhdvu ?? [];
  const rates = [...new Set(lines.map((l) => l.ltsuat || l.tsuat).filter(Boolean))];
  for (const rate of rates) await doc.getByText(rate, { exact: true }).first().waitFor(WAIT);
  if (lines.length > 0 && lines.every((l) => l.ltsuat || l.tsuat)) {
    // The tax summary: one row per rate, in the order each rate first occurs among the goods lines.
    await expectEqual(async () => (await doc.locator("table.tax-summary tbody tr td:first-child").allInnerTexts()).map((r) => r.trim()), rates);
  }
  await shot(page, "document");
  await preview.getByRole("button", { name: "Đóng" }).click();
  await preview.waitFor({ state: "detached", ...WAIT });
  assert.ok(company.mst);
});

test("the GTGT type filter lists the VAT invoices downloaded from the stand-in portal", async (t) => {
  const { app, company, first, today } = await openWithInvoices(t, { count: 20, pageLabel: "Hóa đơn mua vào" });
  const { page } = app;
  await page.locator("tr.invoice-row").first().waitFor(WAIT);
  await app.button("Chọn khoảng đồng bộ GDT").click();
  const dialog = page.getByRole("dialog", { name: "Đồng bộ hóa đơn mua vào" });
  await dialog.getByRole("button", { name: "Bắt đầu đồng bộ" }).click();
  await page.getByText(/Đồng bộ xong! Đã tải thêm \d+ hóa đơn\./).first().waitFor(WAIT);
  await dialog.waitFor({ state: "detached", ...WAIT });

  // What the portal stored: its template number, "1" for a VAT invoice.
  const params = { mst: company.mst, loai: "mua_vao", tu_ngay: first, den_ngay: today, page: 1, page_size: 10 };
  const vat = (await app.invoke("lay_hoa_don_phan_trang", { params: { ...params, loai_hd: "1" } })).value.data.total;
  const all = (await app.invoke("lay_hoa_don_phan_trang", { params })).value.data.total;
  assert.ok(vat > 0, "the portal's invoices are VAT invoices");
  assert.ok(all > vat, "the generated invoices of other kinds stay out of the filtered list");

  await page.getByLabel("Loại hóa đơn").selectOption({ label: "GTGT" });
  await page.getByText(`${Math.min(10, vat)}/${vat} hóa đơn`).waitFor(WAIT);
  await eventually(async () => {
    const badges = await page.locator("tr.invoice-row .tag-blue").allInnerTexts();
    assert.equal(badges.length, Math.min(10, vat));
    assert.deepEqual([...new Set(badges.map((b) => b.trim()))], ["GTGT"]);
  });
  await shot(page, "type-filter");

  await page.getByLabel("Loại hóa đơn").selectOption({ label: "Bán hàng" });
  await page.locator("tr.invoice-row").first().waitFor({ state: "detached", ...WAIT });
});

test("the sales page in the real window under Xvfb shows the company's first page of invoices", async (t) => {
  const unavailable = windowUnavailable();
  if (unavailable) return t.skip(unavailable);
  // The company is saved over the bridge; the window then opens on the same folders.
  const { app, user, standIns, company, first, today } = await openWithInvoices(t, { count: 30 });
  const reply = await app.invoke("lay_hoa_don_phan_trang", {
    params: { mst: company.mst, loai: "ban_ra", tu_ngay: first, den_ngay: today, page: 1, page_size: 10 },
  });
  const total = reply.value.data.total;
  assert.ok(total > 0, JSON.stringify(reply).slice(0, 300));
  const count = `${Math.min(10, total)}/${total} hóa đơn`;
  const env = {
    ...user.env,
    SOKARA_RESOURCE_DIR: standIns.resourceDir,
    SOKARA_WINDOW_SNAPSHOT_OPEN: "Hóa đơn bán ra",
    SOKARA_WINDOW_SNAPSHOT_UNTIL: count,
  };
  const { result, report, shot: picture } = await windowRun(env, "invoices-window");
  assert.equal(result.code, 0, `sokara ended with ${result.code ?? result.signal}; stderr:\n${result.stderr}`);
  assert.equal(report.page.state, "online", JSON.stringify(report));
  assert.match(report.page.text, /Danh sách hóa đơn Bán ra/);
  assert.ok(report.page.text.includes(count), report.page.text.slice(0, 2000));
  assert.ok(report.page.text.includes(company.ten), "the company is selected");
  console.log(`# window: invoice page shown ${report.ready_ms.toFixed(0)} ms after start; screenshot ${picture}`);
});
