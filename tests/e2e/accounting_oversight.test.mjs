// The accounting page's two header dialogs over the bridge in headless Chromium, on a company filled with generated
// invoices of March 2025: the inspection shows the back end's score with the verdict of its band, before and after
// the sales are booked, and an alert reaches the Zalo relay stand-in; the service hub lists the company's deadline,
// keeps a signing token and writes the MISA import workbook.
import assert from "node:assert/strict";
import { existsSync, mkdirSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { notice, shot, startWithCompany, WAIT } from "./accounting_model.mjs";
import { eventually, expectEqual } from "./support.mjs";

const money = (n) => Math.round(n).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ".");
const MARCH = { tuNgay: "2025-03-01", denNgay: "2025-03-31" };
const band = (score) =>
  score >= 85 ? "Hồ sơ an toàn & Đạt chuẩn" : score >= 60 ? "Cảnh báo rủi ro mức trung bình" : "Rủi ro cao - Nguy cơ thanh tra phạt";

async function data(app, cmd, args) {
  const reply = await app.invoke(cmd, args);
  assert.equal(reply.ok && reply.value.success, true, JSON.stringify(reply));
  return reply.value.data;
}

test("the inspection shows the back end's score in its band and sends an alert to Zalo", async (t) => {
  const { app, mst, standIns } = await startWithCompany(t, 12, "accounting-inspection");
  const page = app.page;
  await page.getByRole("button", { name: /Thanh Tra Thuế Ảo & Zalo Bot/ }).click();
  const dialog = page.getByRole("dialog", { name: /Phòng Thanh Tra Thuế Ảo/ });
  // The scan on opening reads this year, which has no invoice.
  await notice(page).getByText(/^Đã hoàn thành rà soát thuế!/).waitFor(WAIT);
  await expectEqual(() => dialog.getByRole("button", { name: "Năm nay" }).getAttribute("aria-pressed"), "true", "Năm nay is chosen");

  const scanMarch = async () => {
    await dialog.getByLabel("Từ", { exact: true }).fill("01/03/2025");
    await dialog.getByLabel("Đến", { exact: true }).fill("31/03/2025");
    await expectEqual(() => dialog.getByRole("button", { name: "Năm nay" }).getAttribute("aria-pressed"), "false", "a typed period");
    const expected = await data(app, "ke_toan_chay_thanh_tra_thue_ao", { mst, ...MARCH });
    await dialog.getByRole("button", { name: "Quét Rà Soát" }).click();
    await notice(page)
      .getByText(`Đã hoàn thành rà soát thuế! Điểm sức khỏe thuế: ${expected.diem_suc_khoe}/100 (${expected.tong_so_loi} cảnh báo).`, { exact: true })
      .waitFor(WAIT);
    await dialog.getByText(`Đã kiểm tra ${expected.tong_hoa_don_quet} hóa đơn lúc`, { exact: false }).waitFor(WAIT);
    const summary = dialog.locator(".inspection-summary");
    await expectEqual(() => summary.locator(".score-ring strong").innerText(), String(expected.diem_suc_khoe));
    await expectEqual(() => summary.locator(".verdict strong").innerText(), band(expected.diem_suc_khoe));
    await eventually(async () => {
      const text = await summary.innerText();
      assert.ok(text.includes(`${expected.tong_so_loi} lỗi`), text);
      assert.ok(text.includes(`${money(expected.tong_tien_rui_ro)} đ`), text);
    });
    await expectEqual(
      () => dialog.locator(".finding-card strong").allInnerTexts(),
      expected.chi_tiet_loi.map((f) => f.tieu_de),
    );
    return expected;
  };

  const before = await scanMarch();
  assert.ok(before.tong_so_loi > 0, JSON.stringify(before));
  await shot(page, "accounting-inspection");

  // One finding to the Zalo relay: the page's title arrives there.
  const first = before.chi_tiet_loi[0];
  await dialog.locator(".finding-card").first().getByRole("button", { name: "Gửi Zalo" }).click();
  await notice(page).getByText("Đã gửi thông báo cảnh báo đến Zalo Bot thành công!", { exact: true }).waitFor(WAIT);
  await expectEqual(() => standIns.zaloMessages.length, 1, "one message reached the relay");
  assert.ok(standIns.zaloMessages[0].includes(`CẢNH BÁO THUẾ: ${first.tieu_de}`), standIns.zaloMessages[0]);

  // The sales booked: the scan runs again and the page follows the back end's new score.
  await data(app, "ke_toan_seed_tai_khoan", { mst, cheDo: "TT200" });
  await data(app, "ke_toan_sinh_but_toan_tu_hoa_don", { mst, chieu: "ban_ra", ...MARCH });
  await scanMarch();
});

test("the service hub lists the company's deadline, keeps a signing token and writes the MISA workbook", async (t) => {
  const { app, mst, user } = await startWithCompany(t, 4, "accounting-service-hub");
  const page = app.page;
  await page.getByRole("button", { name: /Kế toán Dịch vụ/ }).click();
  const dialog = page.getByRole("dialog", { name: "Trung Tâm Kế Toán Dịch Vụ (Service Accountants Hub)" });
  const [row] = await data(app, "ke_toan_service_tax_dashboard", {});
  assert.equal(row.mst, mst);
  const cells = dialog.locator("tbody tr", { hasText: mst }).locator("td");
  await cells.first().waitFor(WAIT);
  const d = row.so_ngay_con_lai;
  await expectEqual(async () => (await cells.allInnerTexts()).slice(0, 8), [
    mst,
    row.ten_cty,
    String(row.so_hd_mua_vao),
    String(row.so_hd_ban_ra),
    String(row.so_chung_tu_da_lap),
    row.ky_hien_tai,
    row.han_nop_to_khai.split("-").reverse().join("/"),
    row.trang_thai_nop === "da_nop" ? "✓ Đã nộp CQT" : d < 0 ? `Quá hạn ${-d} ngày` : `Còn ${d} ngày`,
  ]);

  // A token without a tax code is refused; with one it is listed with its quota.
  await dialog.getByRole("button", { name: "Quản lý Chữ ký số (Token / HSM) & Hạn Hóa đơn" }).click();
  await dialog.getByText("Chưa có thông tin Chữ ký số nào được thêm.", { exact: false }).waitFor(WAIT);
  await dialog.getByRole("button", { name: "Thêm Chữ ký số / Hạn HĐ" }).click();
  await dialog.getByRole("button", { name: "Lưu thông tin" }).click();
  await notice(page).getByText("Vui lòng nhập Mã số thuế", { exact: true }).waitFor(WAIT);
  await dialog.getByPlaceholder("Mã số thuế (*)").fill(mst);
  await dialog.getByLabel("Nhà cung cấp").selectOption("VNPT-CA");
  await dialog.getByPlaceholder("Hạn mức HĐ mua").fill("40");
  await dialog.getByRole("button", { name: "Lưu thông tin" }).click();
  await notice(page).getByText("Đã lưu thông tin Chữ ký số thành công", { exact: true }).waitFor(WAIT);
  const token = dialog.locator("tbody tr", { hasText: "VNPT-CA" });
  await token.waitFor(WAIT);
  // No name typed: the configured company's name.
  await expectEqual(
    async () => (await token.locator("td").allInnerTexts()).slice(0, 7),
    [mst, "Công ty Thử", "VNPT-CA", "USB_TOKEN", "Chưa cập nhật", "—", "40 / 40 HĐ"],
  );
  await shot(page, "accounting-service-hub");
  page.once("dialog", (d) => void d.accept());
  await token.getByRole("button", { name: `Xóa chữ ký số ${mst}` }).click();
  await notice(page).getByText("Đã xóa", { exact: true }).waitFor(WAIT);
  await token.waitFor({ state: "detached", ...WAIT });

  // The MISA workbook of the company's purchases in March: refused while the home has no Downloads folder, in words
  // that name the folder, above the dialog (what the user sees there is the notice); then written there.
  await dialog.getByRole("button", { name: "Cầu nối xuất MISA SME (Excel 2 chiều)" }).click();
  await dialog.getByLabel("Từ ngày").fill("01/03/2025");
  await dialog.getByLabel("Đến ngày").fill("31/03/2025");
  const exportButton = dialog.getByRole("button", { name: "Xuất file Excel chuẩn Import MISA SME" });
  await exportButton.click();
  const downloads = path.join(user.home, "Downloads");
  const refusal = page
    .locator(".notice-over-dialog")
    .getByText(`Không lưu được file MISA: thư mục Tải xuống "${downloads}" không có trên máy. Hãy tạo thư mục này rồi xuất lại.`, {
      exact: true,
    });
  await refusal.waitFor(WAIT);
  const onTop = (el) => {
    const r = el.getBoundingClientRect();
    return el.closest(".notice").contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
  };
  await expectEqual(() => refusal.evaluate(onTop), true, "the refusal lies above the dialog");
  mkdirSync(downloads);
  await exportButton.click();
  await notice(page).getByText(/^✓ .*! File đã lưu tại: /).waitFor(WAIT);
  const file = path.join(user.home, "Downloads", `MISA_Bridge_mua_vao_${mst}_20250301.xlsx`);
  await expectEqual(async () => (await notice(page).innerText()).split("File đã lưu tại: ")[1].trim(), file);
  assert.ok(existsSync(file), file);
});
