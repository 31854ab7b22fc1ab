// The fixed-asset tab over the bridge in headless Chromium: an asset declared from the page and a month depreciated
// from the page, the page's figures checked against the back end's to the đồng; a second run of the same month
// refused with the back end's text; an asset no longer tracked after the confirmation.
import assert from "node:assert/strict";
import { test } from "node:test";

import { notice, shot, startWithCompany, tab, WAIT } from "./accounting_model.mjs";
import { eventually, expectEqual } from "./support.mjs";

const money = (n) => Math.round(n).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ".");

test("an asset declared and a month depreciated from the page show the back end's figures", async (t) => {
  const { app, mst } = await startWithCompany(t, 2, "accounting-assets");
  const page = app.page;
  await app.button("Tạo hệ thống TK mẫu (TT200)").click();
  await notice(page).getByText(/^Đã tạo \d+ tài khoản mẫu$/).waitFor(WAIT);

  await tab(app, "TSCĐ - Khấu hao").click();
  await page.getByText("Chưa có tài sản cố định nào được khai báo.", { exact: false }).waitFor(WAIT);
  await expectEqual(() => page.getByRole("button", { name: /^Tính & Định khoản kỳ / }).isDisabled(), true, "nothing to depreciate");

  await app.button("Thêm tài sản mới").click();
  await app.button("Lưu tài sản").click();
  await notice(page).getByText("Vui lòng nhập đầy đủ mã và tên tài sản cố định", { exact: true }).waitFor(WAIT);
  await page.getByPlaceholder("VD: TS001, OTO_TAI...").fill(" ts01 ");
  await page.getByPlaceholder("VD: Xe ô tô tải Hyundai 2.5 tấn, Máy chủ Dell...").fill("Máy chủ kế toán");
  await app.button("Lưu tài sản").click();
  await notice(page).getByText("Nguyên giá tài sản phải lớn hơn 0", { exact: true }).waitFor(WAIT);
  await page.getByPlaceholder("VD: 150000000").fill("100000000");
  await page.getByText("Mức trích khấu hao dự tính hàng tháng: 2.777.778 đ / tháng (Định khoản: Nợ TK 642 / Có TK 214)").waitFor(WAIT);
  await app.button("Lưu tài sản").click();
  await notice(page).getByText('Đã lưu tài sản cố định "Máy chủ kế toán" thành công!', { exact: true }).waitFor(WAIT);
  const row = page.locator("tbody tr", { hasText: "TS01" });
  await row.waitFor(WAIT);
  // The day it came into use (today, the form's default) stands under its name, as dd/mm/yyyy.
  const day = await page.evaluate(() => {
    const d = new Date();
    return `${String(d.getDate()).padStart(2, "0")}/${String(d.getMonth() + 1).padStart(2, "0")}/${d.getFullYear()}`;
  });
  await row.getByText(`Bắt đầu SD: ${day}`, { exact: true }).waitFor(WAIT);

  // March 2025, chosen with the selects; the range and the run button follow.
  await page.getByLabel("Tháng", { exact: true }).selectOption("3");
  await page.getByLabel("Năm", { exact: true }).selectOption("2025");
  await page.getByText("01/03/2025 ➔ 31/03/2025").waitFor(WAIT);
  await app.button("Tính & Định khoản kỳ 03/2025").click();

  await notice(page).getByText(/^Đã trích khấu hao kỳ Tháng 03\/2025!/).waitFor(WAIT);
  const after = await app.invoke("ke_toan_list_tscd", { mst });
  const asset = after.value.data.find((a) => a.ma_ts === "TS01");
  assert.ok(after.ok && asset, JSON.stringify(after));
  const ledger = await app.invoke("ke_toan_so_cai", { mst, taiKhoan: "214", tuNgay: "2025-03-01", denNgay: "2025-03-31" });
  assert.equal(ledger.ok && ledger.value.success, true, JSON.stringify(ledger));
  const booked = ledger.value.data.tong_co;
  assert.equal(money(booked), "2.777.778");
  assert.equal(money(asset.nguyen_gia - asset.gia_tri_con_lai), money(booked));
  await expectEqual(
    () => notice(page).innerText(),
    `Đã trích khấu hao kỳ Tháng 03/2025! Đã tạo chứng từ số KH202503 cho 1 TSCĐ, tổng mức trích: ${money(booked)} đ (Nợ TK Chi phí / Có TK 214).`,
  );
  // The row after the reload: cost, monthly amount, depreciated so far, remaining value, to the đồng.
  await row.getByText(money(asset.gia_tri_con_lai), { exact: true }).waitFor(WAIT);
  await expectEqual(async () => (await row.locator("td").allInnerTexts()).slice(0, 8), [
    "TS01",
    `Máy chủ kế toán\nBắt đầu SD: ${day}`,
    "100.000.000",
    "2.777.778",
    money(booked),
    money(asset.gia_tri_con_lai),
    "36",
    "Đang trích KH",
  ]);
  await eventually(async () =>
    assert.ok((await page.locator(".summary-cards").innerText()).includes(`${money(asset.gia_tri_con_lai)} đ`)),
  );
  await shot(page, "accounting-fixed-assets");

  // The same month again: the back end's refusal, word for word.
  await app.button("Tính & Định khoản kỳ 03/2025").click();
  await notice(page).getByText("Kỳ 03/2025 đã được trích khấu hao trước đó (Số chứng từ: KH202503)", { exact: true }).waitFor(WAIT);

  // No longer tracked after the confirmation.
  page.once("dialog", (d) => {
    assert.equal(d.message(), 'Bạn có chắc muốn xóa / ngừng theo dõi tài sản "TS01"?');
    void d.accept();
  });
  await row.getByRole("button", { name: "Xóa / Ngừng theo dõi tài sản TS01" }).click();
  await notice(page).getByText('Đã xóa tài sản "TS01"', { exact: true }).waitFor(WAIT);
  await page.getByText("Chưa có tài sản cố định nào được khai báo.", { exact: false }).waitFor(WAIT);
  const gone = await app.invoke("ke_toan_list_tscd", { mst });
  assert.deepEqual(gone.value.data, []);
});
