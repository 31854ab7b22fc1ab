// Every name and field in view, in headless Chromium over the bridge at 1024 × 680, 1280 × 720, 1366 × 768 and
// 1920 × 1080: the invoice lists of a month of generated invoices show their buyers, sellers and status tags whole or
// with their whole text as a tooltip, no column lies under the pinned "Thao tác" column and the list is never wider
// than its box; the voucher form with a partner of a long name keeps every field in the window.
import assert from "node:assert/strict";
import { test } from "node:test";

import { generatedCompany, selectCompany, startSession } from "./app_model.mjs";
import { startWithCompany, tab, WAIT } from "./accounting_model.mjs";
import { checkAtEveryWidth } from "./layout.mjs";
import { isoDay, monthOf, TEST_NOW } from "./support.mjs";


test("the invoice lists show every name and status whole or as a tooltip, within their box, at every width", async (t) => {
  const first = monthOf(TEST_NOW).first;
  const generated = generatedCompany(["--invoices", "200", "--from", first, "--to", isoDay(TEST_NOW)]);
  const { app } = await startSession(t, {
    name: "in-view-invoices",
    prepare: generated.prepare,
  });
  const { company } = generated;
  const { page } = app;
  await app.addCompanyButton.waitFor(WAIT);
  await selectCompany(app, company, WAIT);
  for (const [label, name] of [
    ["Hóa đơn bán ra", "invoice-list-sales"],
    ["Hóa đơn mua vào", "invoice-list-purchases"],
  ]) {
    if (label === "Hóa đơn mua vào") {
      // The purchases of the month hold a replaced invoice (the longest status), the one that once went under the
      // pinned column.
      const row = await app.invoke("lay_hoa_don_phan_trang", {
        params: { mst: company.mst, loai: "mua_vao", tu_ngay: first, den_ngay: isoDay(TEST_NOW), trang_thai: "Hóa đơn đã bị thay thế", page: 1, page_size: 1 },
      });
      assert.ok(row.ok && row.value.data.items.some((i) => i.trang_thai === "Hóa đơn đã bị thay thế"), JSON.stringify(row).slice(0, 300));
    }
    await app.openPage(label);
    await page.locator("tr.invoice-row").first().waitFor(WAIT);
    // The month's invoices on one page, among them the longest status of the portal's.
    await page.getByLabel("Số dòng mỗi trang").selectOption("50");
    await page.getByText(/^\d+\/\d+ hóa đơn$/).filter({ hasText: /^(2\d|[3-5]\d)\// }).waitFor(WAIT);
    await checkAtEveryWidth(page, name, { everyColumn: ".invoice-scroll" });
  }
});

test("the voucher form keeps every field in the window with a partner of a long name, at every width", async (t) => {
  const { app, mst } = await startWithCompany(t, 2, "in-view-voucher");
  const page = app.page;
  const partner = "Công ty Cổ phần Thương mại và Dịch vụ Kỹ thuật Xây dựng Hoàng Long Miền Bắc";
  const added = await app.invoke("ke_toan_upsert_doi_tuong", {
    params: { mst_cty: mst, ma_dt: "KH-DAI-01", ten: partner, mst: null, loai: "KH" },
  });
  assert.equal(added.ok && added.value.success, true, JSON.stringify(added));
  await tab(app, "Chứng từ - Bút toán").click();
  await page.getByText("Chưa có chứng từ trong kỳ").waitFor(WAIT);
  await page.keyboard.press("F2");
  const select = page.getByLabel("Đối tượng dòng 1");
  await select.locator("option", { hasText: "KH-DAI-01" }).waitFor({ state: "attached", ...WAIT });
  await select.selectOption({ label: `KH-DAI-01 · ${partner}` });
  await page.getByRole("button", { name: "Thêm dòng" }).click();
  await page.getByLabel("Đối tượng dòng 2").waitFor(WAIT);
  // The chosen partner is whole in the field's tooltip.
  await page.waitForFunction(
    (want) => document.querySelector('select[aria-label="Đối tượng dòng 1"]')?.getAttribute("title") === want,
    `KH-DAI-01 · ${partner}`,
    WAIT,
  );
  await checkAtEveryWidth(page, "voucher-form", { inWindow: ".entry-grid input, .entry-grid select, .entry-grid button" });
});
