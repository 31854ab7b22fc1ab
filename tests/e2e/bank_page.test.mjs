// The bank page in headless Chromium over `sokara --serve`: a statement pasted into the import dialog appears in the
// bank book and the automatic matching opens its result; with invoices downloaded from the stand-in portal, the
// 20-million check lists the large purchases, a customer's debt confirmation letter is shown and laid out for
// printing with its amount in words, and a receipt of one of its invoices is matched to it.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { startSession } from "./app_model.mjs";
import { checkAtEveryWidth } from "./layout.mjs";
import { artifacts, eventually, expectCount, expectEqual, expectMatch } from "./support.mjs";

const WAIT = { timeout: 20000 };
const COMPANY = { mst: "0101234567", ten: "Công ty Alpha" };
const PAGE = "Sổ phụ ngân hàng";
const TITLE = "Quản lý Ngân hàng & Công nợ (AR/AP & Cashflow)";

const shot = async (page, name) => {
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, `bank-${name}.png`), fullPage: true });
};

/** A bridge with one saved company, the bank page open. */
async function openBankPage(t) {
  const session = await startSession(t, { name: "bank" });
  const { app } = session;
  await app.addCompanyButton.waitFor(WAIT);
  const saved = await app.invoke("luu_cau_hinh", { tenCty: COMPANY.ten, mst: COMPANY.mst, matKhau: "mk", thuMucLuu: null });
  assert.equal(saved.ok && saved.value.success, true, JSON.stringify(saved));
  await app.page.reload();
  await app.selectedCompany(COMPANY.ten).waitFor(WAIT);
  await app.openPage(PAGE);
  await app.heading(TITLE).waitFor(WAIT);
  return session;
}

test("a pasted statement line appears in the bank book, and the matching result opens and closes", async (t) => {
  const { app } = await openBankPage(t);
  const { page } = app;
  await page.getByText("Chưa có dữ liệu sổ phụ ngân hàng. Hãy bấm").waitFor(WAIT);
  await shot(page, "empty");

  await app.button("Import Sao kê (Excel/CSV)").click();
  const dialog = page.getByRole("dialog", { name: "Import Sao Kê Ngân Hàng (CSV / TSV)" });
  await dialog.waitFor(WAIT);
  await dialog.getByRole("button", { name: "Nạp dữ liệu vào Sổ phụ" }).click();
  await dialog.getByText("Vui lòng dán nội dung sao kê (CSV/TSV/Text)").waitFor(WAIT);
  await dialog
    .getByLabel("Dán nội dung Sao kê (hỗ trợ copy từ file Excel hoặc CSV xuất từ Internet Banking):")
    .fill("05/03/2024;Chuyen tien;-1.500.000,00");
  await dialog.getByRole("button", { name: "Nạp dữ liệu vào Sổ phụ" }).click();
  await page.getByRole("status").getByText("Đã nạp thành công 1 giao dịch ngân hàng vào sổ phụ").waitFor(WAIT);
  await expectCount(dialog, 0, "the dialog closed");

  const row = page.locator("table tbody tr").first();
  await row.getByText("Chuyen tien").waitFor(WAIT);
  await expectEqual(async () => (await row.locator("td").allInnerTexts()).map((c) => c.trim()), [
    "05/03/2024",
    "Vietcombank",
    "TK-CHINH",
    "Chuyen tien",
    "1.500.000",
    "—",
    "0",
    "Chưa khớp",
  ]);
  await page.getByText("Tổng: 1 giao dịch").waitFor(WAIT);
  await shot(page, "ledger");
  await checkAtEveryWidth(page, "bank-ledger");

  await app.button("⚡ Đối soát tự động & Cấn trừ HĐ").click();
  const result = page.getByRole("dialog", { name: "Kết Quả Đối Soát Tự Động (0/1 giao dịch khớp hóa đơn)" });
  await result.waitFor(WAIT);
  await result.getByText("Chưa tìm thấy HĐ khớp").waitFor(WAIT);
  await result.getByText(/^Đây là gợi ý đối soát: Sokara chưa đánh dấu giao dịch nào là đã khớp/).waitFor(WAIT);
  await shot(page, "matching");
  await result.getByRole("button", { name: "Đóng & Tải lại sổ phụ" }).click();
  await result.waitFor({ state: "detached", ...WAIT });
  await row.getByText("Chuyen tien").waitFor(WAIT);
});

test("a statement pasted from an Excel sheet lands figure by figure: title, two-row header, dates with time", async (t) => {
  const { app } = await openBankPage(t);
  const { page } = app;
  const sheet = [
    "SAO KÊ CHI TIẾT TÀI KHOẢN\t\t\t\t\t\t\t",
    "Số tài khoản: 0071000123456\t\t\t\t\t\t\t",
    "STT\tNgày hạch toán\tNgày giá trị\tDiễn giải\tPhát sinh\t\tSố dư\tGhi chú",
    "\t\t\t\tNợ\tCó\t\t",
    "1\t09/03/2024 10:15:00\t09/03/2024\tRút tiền mặt\t250.000\t\t750.000\t",
    '2\t10/03/2024 08:00:00\t11/03/2024\t"Nhận tiền HĐ 12; ""đặt cọc"""\t\t1.000.000\t1.750.000\t',
  ].join("\r\n");
  await app.button("Import Sao kê (Excel/CSV)").click();
  const dialog = page.getByRole("dialog", { name: "Import Sao Kê Ngân Hàng (CSV / TSV)" });
  await dialog.waitFor(WAIT);
  await dialog
    .getByLabel("Dán nội dung Sao kê (hỗ trợ copy từ file Excel hoặc CSV xuất từ Internet Banking):")
    .fill(sheet);
  await dialog.getByRole("button", { name: "Nạp dữ liệu vào Sổ phụ" }).click();
  await page.getByRole("status").getByText("Đã nạp thành công 2 giao dịch ngân hàng vào sổ phụ").waitFor(WAIT);
  // Newest first, each figure where the sheet has it: money out, money in, the balance after.
  const cells = async (i) =>
    (await page.locator("table tbody tr").nth(i).locator("td").allInnerTexts()).map((c) => c.trim());
  await expectEqual(() => cells(0), [
    "10/03/2024",
    "Vietcombank",
    "TK-CHINH",
    'Nhận tiền HĐ 12; "đặt cọc"',
    "—",
    "1.000.000",
    "1.750.000",
    "Chưa khớp",
  ]);
  await expectEqual(() => cells(1), [
    "09/03/2024",
    "Vietcombank",
    "TK-CHINH",
    "Rút tiền mặt",
    "250.000",
    "—",
    "750.000",
    "Chưa khớp",
  ]);
  await shot(page, "excel-statement");
});

test("with downloaded invoices: the 20-million check, a customer's letter printed with its amount in words, a receipt matched", async (t) => {
  const { app } = await openBankPage(t);
  const { page } = app;
  // A few days of invoices from the stand-in portal: sales to customers that are all still open.
  const synced = await app.invoke("dong_bo_gdt_lan_dau", { mst: COMPANY.mst, tuNgay: "2024-03-01", denNgay: "2024-03-02" });
  assert.equal(synced.ok && synced.value.success, true, JSON.stringify(synced).slice(0, 500));

  // The 20-million check lists the large purchases, none of them paid through the bank yet.
  const large = await app.invoke("ke_toan_kiem_tra_hoa_don_20tr", { mst: COMPANY.mst, tuNgay: null, denNgay: null });
  assert.equal(large.ok && large.value.success, true, JSON.stringify(large).slice(0, 500));
  await page.getByRole("tab", { name: "Kiểm tra HĐ ≥ 20 Triệu (TT 219)" }).click();
  await page.getByText("Căn cứ Pháp luật (Thông tư 219/2013/TT-BTC & Thông tư 26/2015/TT-BTC):").waitFor(WAIT);
  if (large.value.data.length === 0) {
    await page.getByText("Không có hóa đơn mua vào nào ≥ 20 triệu đồng trong hệ thống.").waitFor(WAIT);
  } else {
    await page.getByText(large.value.data[0].so_hd, { exact: true }).first().waitFor(WAIT);
    await expectCount(page.locator("table tbody tr"), large.value.data.length, "one row per large purchase");
    await expectCount(page.getByText("✗ Chưa có UNC"), large.value.data.length, "none paid through the bank");
  }
  await shot(page, "large-purchases");
  await checkAtEveryWidth(page, "bank-large-purchases");

  await page.getByRole("tab", { name: "Báo cáo Tuổi nợ (Aging Report)" }).click();
  await page.getByText("Tổng công nợ còn lại").waitFor(WAIT);
  await checkAtEveryWidth(page, "bank-aging");
  const first = page.locator("table tbody tr").first();
  const partner = await expectMatch(async () => (await first.locator("td").first().innerText()).trim(), /\S/);
  await first.getByRole("button", { name: "Thư xác nhận" }).click();

  const letter = page.getByRole("dialog", { name: "Xem trước Biên bản đối chiếu & Xác nhận công nợ" });
  await letter.waitFor(WAIT);
  const today = await page.evaluate(() => {
    const d = new Date();
    const two = (n) => String(n).padStart(2, "0");
    return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
  });
  const expected = await app.invoke("ke_toan_thu_xac_nhan_cong_no", {
    mst: COMPANY.mst,
    mstDoiTac: partner,
    taiKhoan: "131",
    ngayChot: today,
  });
  assert.equal(expected.ok && expected.value.success, true, JSON.stringify(expected).slice(0, 500));
  const words = expected.value.data.so_du_bang_chu;
  assert.match(words, /đồng/);
  const inWords = letter.getByText("Số tiền bằng chữ:");
  await expectEqual(async () => (await inWords.innerText()).trim(), `Số tiền bằng chữ: ${words}`);
  await letter.getByText(`BÊN B (Bên được đối chiếu): ${expected.value.data.ben_b_ten}`).waitFor(WAIT);
  await eventually(async () => {
    const total = await letter.locator("tbody tr").last().locator("td").allInnerTexts();
    assert.equal(total[0]?.trim(), "TỔNG CỘNG CÔNG NỢ CÒN LẠI:");
    assert.equal(total[3]?.trim(), Math.round(expected.value.data.so_du_cuoi_ky).toLocaleString("de-DE"));
  });
  await shot(page, "letter");

  // Printed, the letter stands alone: the bar and the page behind are hidden.
  await page.emulateMedia({ media: "print" });
  await expectEqual(() => page.getByText("Số tiền bằng chữ:").isVisible(), true, "the letter printed");
  await expectEqual(() => page.getByText("CỘNG HÒA XÃ HỘI CHỦ NGHĨA VIỆT NAM").isVisible(), true, "its heading printed");
  await expectEqual(() => page.getByText("In biên bản (Ctrl+P)").isVisible(), false, "no print bar on paper");
  await expectEqual(() => app.sidebar.isVisible(), false, "no sidebar on paper");
  await shot(page, "letter-print");
  await page.emulateMedia({ media: "screen" });
  await letter.getByRole("button", { name: "Đóng" }).click();
  await letter.waitFor({ state: "detached", ...WAIT });

  // Money received for the letter's first invoice, with its number in the description, is matched to it.
  const invoice = expected.value.data.hoa_don_chi_tiet[0];
  await page.getByRole("tab", { name: "Sổ phụ & Giao dịch ngân hàng" }).click();
  await app.button("Import Sao kê (Excel/CSV)").click();
  const dialog = page.getByRole("dialog", { name: "Import Sao Kê Ngân Hàng (CSV / TSV)" });
  await dialog.getByLabel("Ngân hàng").selectOption("ACB");
  await dialog.getByLabel("Số tài khoản").fill("0011004123");
  await dialog
    .getByLabel("Dán nội dung Sao kê (hỗ trợ copy từ file Excel hoặc CSV xuất từ Internet Banking):")
    .fill(`10/03/2024\tThu tien HD ${invoice.so_hd}\t${Math.round(invoice.tong_tien)}`);
  await dialog.getByRole("button", { name: "Nạp dữ liệu vào Sổ phụ" }).click();
  await page.getByRole("status").getByText("Đã nạp thành công 1 giao dịch ngân hàng vào sổ phụ").waitFor(WAIT);
  await page.getByText("0011004123").waitFor(WAIT);
  await app.button("⚡ Đối soát tự động & Cấn trừ HĐ").click();
  const result = page.getByRole("dialog", { name: "Kết Quả Đối Soát Tự Động (1/1 giao dịch khớp hóa đơn)" });
  await result.waitFor(WAIT);
  await result.getByText("Báo Có (Thu)").waitFor(WAIT);
  await result.getByText(`HĐ ${invoice.so_hd} (${expected.value.data.ben_b_ten})`).waitFor(WAIT);
  await shot(page, "matched");
});
