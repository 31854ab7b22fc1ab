// Every amount field of the accounting page over the bridge in headless Chromium (vi-VN), and the fixed asset's cost
// once in the real window under Xvfb: a text typed the Vietnamese way ("1.234.567") is stored as the number it
// says, read back from the back end; a text the field cannot read ("1.234,5") is refused under the field and by the
// save, and nothing is stored. A cost of "150.000.000" is depreciated as 150 million đồng, to the đồng of an
// independent recomputation.
import assert from "node:assert/strict";
import { test } from "node:test";

import { notice, shot, startWithCompany, tab, WAIT } from "./accounting_model.mjs";
import { expectEqual, WINDOW_SCRIPT_WAITS, windowScript, windowUnavailable } from "./support.mjs";

const money = (n) => Math.round(n).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ".");

/** The back end's read of the data a case wrote, as a list of the numbers it holds. */
const read = async (app, cmd, args, pick) => {
  const reply = await app.invoke(cmd, args);
  assert.equal(reply.ok && reply.value.success, true, JSON.stringify(reply).slice(0, 300));
  return pick(reply.value.data);
};

/**
 * Every amount field of the page: the label its form's refusal names it by, how to reach it and fill the rest of its
 * form, what is typed (1.234.567 unless said), how to save, where it is stored.
 */
const FIELDS = [
  {
    name: "the fixed asset's cost",
    label: "Nguyên giá (VNĐ)",
    open: async (app) => {
      const page = app.page;
      await tab(app, "TSCĐ - Khấu hao").click();
      await app.button("Thêm tài sản mới").click();
      await page.getByPlaceholder("VD: TS001, OTO_TAI...").fill("TS-GIA");
      await page.getByPlaceholder("VD: Xe ô tô tải Hyundai 2.5 tấn, Máy chủ Dell...").fill("Máy phát điện");
    },
    field: (page) => page.getByPlaceholder("VD: 150000000"),
    save: (app) => app.button("Lưu tài sản").click(),
    saved: 'Đã lưu tài sản cố định "Máy phát điện" thành công!',
    stored: (app, mst) => read(app, "ke_toan_list_tscd", { mst }, (rows) => rows.filter((a) => a.ma_ts === "TS-GIA").map((a) => a.nguyen_gia)),
  },
  {
    name: "the fixed asset's months",
    label: "Thời gian trích KH (Số tháng)",
    open: async (app) => {
      const page = app.page;
      await tab(app, "TSCĐ - Khấu hao").click();
      await app.button("Thêm tài sản mới").click();
      await page.getByPlaceholder("VD: TS001, OTO_TAI...").fill("TS-THANG");
      await page.getByPlaceholder("VD: Xe ô tô tải Hyundai 2.5 tấn, Máy chủ Dell...").fill("Nhà kho");
      await page.getByPlaceholder("VD: 150000000").fill("2.000.000.000");
    },
    field: (page) => page.getByPlaceholder("VD: 36 (3 năm), 60 (5 năm)..."),
    typed: "1.200",
    amount: 1200,
    save: (app) => app.button("Lưu tài sản").click(),
    saved: 'Đã lưu tài sản cố định "Nhà kho" thành công!',
    stored: (app, mst) => read(app, "ke_toan_list_tscd", { mst }, (rows) => rows.filter((a) => a.ma_ts === "TS-THANG").map((a) => a.so_thang_kh)),
  },
  {
    name: "a voucher line's amount",
    label: "Số tiền dòng 1",
    open: async (app) => {
      const page = app.page;
      await tab(app, "Chứng từ - Bút toán").click();
      await app.button("Thêm (F2)").click();
      await page.getByPlaceholder("Số CT").fill("PC-SO-TIEN");
      await page.getByLabel("Ngày chứng từ", { exact: true }).fill("12/03/2025");
      await page.getByLabel("TK Nợ dòng 1").fill("642");
      await page.getByLabel("TK Có dòng 1").fill("111");
    },
    field: (page) => page.getByLabel("Số tiền dòng 1"),
    save: (app) => app.button("Ghi sổ").click(),
    saved: "Đã lưu chứng từ",
    stored: (app, mst) =>
      read(app, "ke_toan_list_chung_tu", { mst, tuNgay: "2025-03-01", denNgay: "2025-03-31", loaiCt: null }, (rows) =>
        rows.filter((v) => v.so_ct === "PC-SO-TIEN").map((v) => v.tong_tien),
      ),
  },
  {
    name: "a signing token's invoice quota",
    label: "Hạn mức HĐ mua",
    open: async (app, mst) => {
      const page = app.page;
      await app.button("💼 Kế toán Dịch vụ (50-100 MST)").click();
      const dialog = page.getByRole("dialog");
      await dialog.getByRole("button", { name: "Quản lý Chữ ký số (Token / HSM) & Hạn Hóa đơn" }).click();
      await dialog.getByRole("button", { name: "Thêm Chữ ký số / Hạn HĐ" }).click();
      await dialog.getByPlaceholder("Mã số thuế (*)").fill(mst);
    },
    field: (page) => page.getByRole("dialog").getByPlaceholder("Hạn mức HĐ mua"),
    save: (app) => app.page.getByRole("dialog").getByRole("button", { name: "Lưu thông tin" }).click(),
    saved: "Đã lưu thông tin Chữ ký số thành công",
    close: (app) => app.page.getByRole("dialog").getByRole("button", { name: "Đóng" }).first().click(),
    stored: (app) => read(app, "ke_toan_list_tokens", {}, (rows) => rows.map((r) => r.so_hd_tong)),
  },
];

test("every amount field stores 1.234.567 as 1,234,567 and refuses in the form what it cannot read", async (t) => {
  const { app, mst } = await startWithCompany(t, 2, "amount-fields");
  const page = app.page;
  await app.button("Tạo hệ thống TK mẫu (TT200)").click();
  await notice(page).getByText(/^Đã tạo \d+ tài khoản mẫu$/).waitFor(WAIT);

  for (const c of FIELDS) {
    const typed = c.typed ?? "1.234.567";
    const amount = c.amount ?? 1_234_567;
    await c.open(app, mst);
    const field = c.field(page);
    const reason = field.locator("xpath=..").getByRole("alert");
    await field.fill("1.234,5");
    await expectEqual(() => field.getAttribute("aria-invalid"), "true", `${c.name}: marked`);
    await expectEqual(() => reason.innerText(), "Chỉ nhận số nguyên, không có phần lẻ sau dấu phẩy", `${c.name}: its reason`);
    await c.save(app);
    await expectEqual(() => notice(page).innerText(), `${c.label}: Chỉ nhận số nguyên, không có phần lẻ sau dấu phẩy`, c.name);
    assert.deepEqual(await c.stored(app, mst), [], `${c.name}: nothing stored`);

    await field.fill(typed);
    await expectEqual(() => field.inputValue(), typed, `${c.name}: shown grouped`);
    await expectEqual(() => field.getAttribute("aria-invalid"), null, `${c.name}: readable`);
    await c.save(app);
    await notice(page).getByText(c.saved, { exact: true }).waitFor(WAIT);
    assert.deepEqual(await c.stored(app, mst), [amount], c.name);
    if (c.close) await c.close(app);
  }
  await shot(page, "amount-fields");
});

test("a cost typed as 150.000.000 is stored as 150 million đồng and depreciated as such", async (t) => {
  const { app, mst } = await startWithCompany(t, 2, "amount-asset");
  const page = app.page;
  await app.button("Tạo hệ thống TK mẫu (TT200)").click();
  await notice(page).getByText(/^Đã tạo \d+ tài khoản mẫu$/).waitFor(WAIT);
  await tab(app, "TSCĐ - Khấu hao").click();
  await app.button("Thêm tài sản mới").click();
  await page.getByPlaceholder("VD: TS001, OTO_TAI...").fill("XE01");
  await page.getByPlaceholder("VD: Xe ô tô tải Hyundai 2.5 tấn, Máy chủ Dell...").fill("Xe tải 2,5 tấn");
  await page.getByPlaceholder("VD: 150000000").fill("150.000.000");
  const monthly = money(150_000_000 / 36);
  await page.getByText(`Mức trích khấu hao dự tính hàng tháng: ${monthly} đ / tháng`, { exact: false }).waitFor(WAIT);
  await app.button("Lưu tài sản").click();
  await notice(page).getByText('Đã lưu tài sản cố định "Xe tải 2,5 tấn" thành công!', { exact: true }).waitFor(WAIT);
  const [asset] = await read(app, "ke_toan_list_tscd", { mst }, (rows) => rows.filter((a) => a.ma_ts === "XE01"));
  assert.equal(asset.nguyen_gia, 150_000_000);

  await page.getByLabel("Tháng", { exact: true }).selectOption("3");
  await page.getByLabel("Năm", { exact: true }).selectOption("2025");
  await app.button("Tính & Định khoản kỳ 03/2025").click();
  await notice(page).getByText(/^Đã trích khấu hao kỳ Tháng 03\/2025!/).waitFor(WAIT);
  const booked = await read(app, "ke_toan_so_cai", { mst, taiKhoan: "214", tuNgay: "2025-03-01", denNgay: "2025-03-31" }, (l) => l.tong_co);
  assert.equal(money(booked), monthly, "one month of 150,000,000 over 36 months");
  const [after] = await read(app, "ke_toan_list_tscd", { mst }, (rows) => rows.filter((a) => a.ma_ts === "XE01"));
  assert.equal(money(after.nguyen_gia - after.gia_tri_con_lai), monthly);
});

// What a user does in the real window, as the body of an async function run in the page: the fixed-asset form
// opened, "150.000.000" put into its cost as typing does, then saved. It resolves with what the field held and the
// notice, as JSON.
const WINDOW_ASSET_SCRIPT = String.raw`
${WINDOW_SCRIPT_WAITS}
const buttonNamed = (name) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === name);
const tabNamed = (name) => until("thẻ " + name, () => [...document.querySelectorAll("nav.tab-bar button")].find((b) => b.textContent === name));
const field = (selector) => until(selector, () => document.querySelector(selector));
const type = (el, value) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, value);
  el.dispatchEvent(new Event("input", { bubbles: true }));
};
(await tabNamed("TSCĐ - Khấu hao")).click();
(await until("nút Thêm tài sản mới", () => buttonNamed("Thêm tài sản mới"))).click();
type(await field('input[placeholder="VD: TS001, OTO_TAI..."]'), "XE-CUA-SO");
type(await field('input[placeholder="VD: Xe ô tô tải Hyundai 2.5 tấn, Máy chủ Dell..."]'), "Xe nâng");
const cost = await field('input[placeholder="VD: 150000000"]');
type(cost, "150.000.000");
await sleep(100);
const shown = { type: cost.type, value: cost.value, invalid: cost.getAttribute("aria-invalid") };
buttonNamed("Lưu tài sản").click();
const said = await until("thông báo", () => document.querySelector("section.page > .notice"));
await sleep(200);
return JSON.stringify({ shown, said: said.textContent });
`;

test("in the real window under Xvfb a cost typed as 150.000.000 is stored as 150 million đồng", async (t) => {
  const unavailable = windowUnavailable();
  if (unavailable) return t.skip(unavailable);
  const { app, user, standIns, mst } = await startWithCompany(t, 2, "amount-window");
  const { seen, picture } = await windowScript(user, standIns, {
    name: "amount-window",
    open: "Kế toán",
    until: `Công ty MST: ${mst}`,
    script: WINDOW_ASSET_SCRIPT,
  });
  assert.deepEqual(seen, {
    shown: { type: "text", value: "150.000.000", invalid: null },
    said: 'Đã lưu tài sản cố định "Xe nâng" thành công!',
  });
  const costs = await read(app, "ke_toan_list_tscd", { mst }, (rows) => rows.filter((a) => a.ma_ts === "XE-CUA-SO").map((a) => a.nguyen_gia));
  assert.deepEqual(costs, [150_000_000]);
  console.log(`# window: a cost of 150.000.000 stored as 150,000,000; screenshot ${picture}`);
});
