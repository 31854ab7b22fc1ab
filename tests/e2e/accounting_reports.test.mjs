// The reports tab and the financial-statements dialog over the bridge in headless Chromium, on books generated from
// invoices of March 2025: the turnover balance, the VAT list and the detailed trial balance show the back end's own
// figures to the đồng, and the tax-filing XML lands on the clipboard byte for byte.
import assert from "node:assert/strict";
import { test } from "node:test";

import { notice, shot, startWithCompany, tab, WAIT } from "./accounting_model.mjs";
import { expectCount, expectEqual } from "./support.mjs";

const money = (n) => {
  const r = Math.round(Math.abs(n));
  const grouped = String(r).replace(/\B(?=(\d{3})+(?!\d))/g, ".");
  return r === 0 ? "0" : n < 0 ? `-${grouped}` : grouped;
};
const dash = (n) => (n > 0 ? money(n) : "—");
const MARCH = { tuNgay: "2025-03-01", denNgay: "2025-03-31" };

async function data(app, cmd, args) {
  const reply = await app.invoke(cmd, args);
  assert.equal(reply.ok && reply.value.success, true, JSON.stringify(reply));
  return reply.value.data;
}

const tableRows = (scope) =>
  scope.locator("tbody tr").evaluateAll((trs) => trs.map((tr) => [...tr.querySelectorAll("td")].map((td) => td.innerText.trim())));

test("reports of generated books show the back end's figures and copy its XML", async (t) => {
  const { app, mst } = await startWithCompany(t, 12, "accounting-reports");
  const page = app.page;
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(page.url()).origin });
  await app.button("Tạo hệ thống TK mẫu (TT200)").click();
  await notice(page).getByText(/^Đã tạo \d+ tài khoản mẫu$/).waitFor(WAIT);
  for (const chieu of ["ban_ra", "mua_vao"]) {
    const made = await data(app, "ke_toan_sinh_but_toan_tu_hoa_don", { mst, chieu, ...MARCH });
    assert.ok(made.created > 0, JSON.stringify(made));
  }

  await tab(app, "Báo cáo & BCTC").click();
  const card = page.locator(".card");
  await card.getByLabel("Từ ngày").fill("01/03/2025");
  await card.getByLabel("Đến ngày").fill("31/03/2025");

  // Turnover balance: every account, both totals and the badge, as the back end computed them.
  await app.button("Cân đối phát sinh").click();
  const balance = page.locator('section[aria-label="Cân đối phát sinh"]');
  await balance.waitFor(WAIT);
  const expected = await data(app, "ke_toan_can_doi_tai_khoan", { mst, ...MARCH });
  assert.ok(expected.items.length >= 4, JSON.stringify(expected));
  await expectEqual(
    () => tableRows(balance),
    expected.items.map((r) => [r.tai_khoan, money(r.phat_sinh_no), money(r.phat_sinh_co)]),
  );
  await expectEqual(
    async () => (await balance.locator("p").innerText()).trim(),
    `Tổng Nợ: ${money(expected.tong_no)} · Tổng Có: ${money(expected.tong_co)} ${expected.can_doi ? "Cân đối" : "Lệch"}`,
  );
  await shot(page, "accounting-turnover-balance");

  // VAT list of sales: replaces the balance.
  await app.button("Bảng kê bán ra").click();
  const vat = page.locator('section[aria-label="Bảng kê thuế"]');
  await vat.waitFor(WAIT);
  await expectCount(balance, 0, "the listing replaces the balance");
  const sales = await data(app, "ke_toan_bang_ke_thue", { mst, chieu: "ban_ra", ...MARCH });
  assert.ok(sales.items.length > 0);
  await expectEqual(
    () => tableRows(vat),
    sales.items.map((r) => [r.so_hd, r.ngay_hd.split("-").reverse().join("/"), r.ten_doi_tac || "—", money(r.tien_truoc_thue), r.thue_suat, money(r.tien_thue)]),
  );
  await expectEqual(async () => (await vat.locator("p").innerText()).trim(), `Tổng trước thuế: ${money(sales.tong_truoc_thue)} · Tổng thuế: ${money(sales.tong_thue)}`);

  // The XML of the to date's year, on the clipboard byte for byte.
  await app.button("Xuất XML HTKK").click();
  await notice(page).getByText("Đã tạo XML BCTC (cân đối phát sinh) và sao chép vào bộ nhớ tạm", { exact: true }).waitFor(WAIT);
  const xml = (await data(app, "ke_toan_bctc_xml", { mst, nam: 2025 })).xml;
  assert.match(xml, /<KyKhai>2025<\/KyKhai>/);
  await expectEqual(() => page.evaluate(() => navigator.clipboard.readText()), xml, "the XML on the clipboard");

  // The financial statements: the detailed trial balance of the dialog's own period, then the income statement.
  await app.button("📊 Bộ BCTC Toàn Diện (TT 133 / TT 200)").click();
  const dialog = page.getByRole("dialog", { name: "Bộ Báo Cáo Tài Chính Doanh Nghiệp (TT 133 / TT 200)" });
  await dialog.waitFor(WAIT);
  await dialog.getByLabel("Kỳ từ ngày").fill("01/03/2025");
  await dialog.getByLabel("Kỳ đến ngày").fill("31/03/2025");
  await dialog.getByText("MST: " + mst + " · Kỳ báo cáo: Từ 01/03/2025 đến 31/03/2025").waitFor(WAIT);
  const detailed = await data(app, "ke_toan_bang_can_doi_tai_khoan_chi_tiet", { mst, ...MARCH });
  assert.ok(detailed.items.length > 0);
  const trial = dialog.getByRole("table", { name: "Bảng cân đối tài khoản" });
  const wanted = [
    ...detailed.items.map((r) => [
      r.so_tk,
      r.ten_tk,
      ...[r.du_dau_no, r.du_dau_co, r.phat_sinh_no, r.phat_sinh_co, r.du_cuoi_no, r.du_cuoi_co].map(dash),
    ]),
    ["TỔNG CỘNG:", ...[detailed.tong_dau_no, detailed.tong_dau_co, detailed.tong_ps_no, detailed.tong_ps_co, detailed.tong_cuoi_no, detailed.tong_cuoi_co].map(money)],
  ];
  // The rows of the opening period come first; wait for the March figures.
  await trial.locator("tbody tr").last().getByText(money(detailed.tong_ps_no), { exact: true }).first().waitFor(WAIT);
  await expectEqual(() => tableRows(trial), wanted);
  await dialog
    .getByText(detailed.can_doi ? "✓ Tuyệt đối cân đối (Tổng Nợ = Tổng Có)" : "⚠ Cảnh báo lệch phát sinh Nợ - Có", { exact: true })
    .waitFor(WAIT);
  await shot(page, "accounting-financial-statements");

  await dialog.getByRole("button", { name: "Báo cáo Kết quả hoạt động kinh doanh (B02)" }).click();
  const income = dialog.getByRole("table", { name: "Báo cáo kết quả hoạt động kinh doanh" });
  await income.waitFor(WAIT);
  const lines = await data(app, "ke_toan_bao_cao_ket_qua_kinh_doanh", { mst, ...MARCH });
  await expectEqual(
    () => tableRows(income),
    lines.map((l) => [l.ma_so, l.chi_tieu, l.thuyet_minh, money(l.so_tien)]),
  );

  await dialog.getByRole("button", { name: "Xuất XML nộp Thuế (HTKK)" }).click();
  await notice(page).getByText("Đã sao chép cấu trúc XML BCTC vào Clipboard để import HTKK!", { exact: true }).waitFor(WAIT);
  await expectEqual(() => page.evaluate(() => navigator.clipboard.readText()), xml, "the XML on the clipboard again");
  await dialog.getByRole("button", { name: "Đóng" }).click();
  await dialog.waitFor({ state: "detached", ...WAIT });
});
