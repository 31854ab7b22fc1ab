// Forms send only what they show as valid, over the bridge in headless Chromium: a voucher, a fixed asset and a
// signing token whose date field holds no day are refused with that field's own reason and nothing is sent; a blank
// filter date reads nothing and says so instead of showing the back end's argument text; a blank optional date is
// the user's "none"; the reason under a field covers no other control. The store is read afterwards: no invalid or
// empty date reached it. Every date is typed by the test, none follows the day the suite runs.
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";

import { notice, shot, startWithCompany, tab, WAIT } from "./accounting_model.mjs";
import { reasonsOverControls } from "./layout.mjs";
import { expectCount, expectEqual, run } from "./support.mjs";

const NOT_A_DAY = "Ngày không hợp lệ, nhập theo dd/mm/yyyy";
const REQUIRED = "Chưa nhập ngày";

/** Runs one query on the company's database and gives its output. */
async function sql(user, query) {
  const done = await run("sqlite3", [path.join(user.dataDir, "sokara.db"), query], { env: user.env, timeoutMs: 20000 });
  assert.equal(done.code, 0, done.stderr);
  return done.stdout.trim();
}

const sent = (calls, cmd) => calls.filter((c) => c?.cmd === cmd);

test("a voucher dated 32/12/2026 or left undated is refused with the field's reason; a blank filter reads nothing", async (t) => {
  const { app, mst, user } = await startWithCompany(t, 2, "form-dates-voucher");
  const page = app.page;
  const calls = app.recordCalls();
  await tab(app, "Chứng từ - Bút toán").click();
  await page.getByText("Chưa có chứng từ trong kỳ").waitFor(WAIT);
  await page.keyboard.press("F2");
  await page.getByPlaceholder("Số CT").fill("PKT-NGAY-01");
  await page.getByLabel("TK Nợ dòng 1").fill("111");
  await page.getByLabel("TK Có dòng 1").fill("511");
  await page.getByLabel("Số tiền dòng 1").fill("100000");
  const date = page.getByLabel("Ngày chứng từ", { exact: true });

  for (const [typed, reason] of [
    ["32/12/2026", NOT_A_DAY],
    ["", REQUIRED],
  ]) {
    await date.fill(typed);
    await app.button("Ghi sổ").click();
    await notice(page).getByText(`Ngày chứng từ: ${reason}`, { exact: true }).waitFor(WAIT);
    await expectEqual(() => notice(page).getAttribute("class"), "notice notice-warning");
  }
  assert.deepEqual(sent(calls, "ke_toan_save_chung_tu"), [], "nothing is sent while the date is no day");
  await expectEqual(() => page.getByPlaceholder("Số CT").inputValue(), "PKT-NGAY-01", "the form keeps what was typed");
  await date.fill("15/03/2025");
  await app.button("Ghi sổ").click();
  await notice(page).getByText("Đã lưu chứng từ", { exact: true }).waitFor(WAIT);
  await expectEqual(() => sent(calls, "ke_toan_save_chung_tu").length, 1, "one save sent");
  const saved = sent(calls, "ke_toan_save_chung_tu");
  assert.equal(saved[0].args.params.ngay_ct, "2025-03-15");

  // The list's filter: a blank or impossible day reads nothing and says which field and why, in Vietnamese.
  const from = page.getByLabel("Từ ngày", { exact: true });
  const held = page.locator(".list-failure");
  const listCalls = () => sent(calls, "ke_toan_list_chung_tu").length;
  const before = listCalls();
  await from.fill("");
  await held.getByText(`Danh sách chưa được đọc lại — Từ ngày: ${REQUIRED}`, { exact: true }).waitFor(WAIT);
  await from.fill("31/02/2025");
  await held.getByText(`Danh sách chưa được đọc lại — Từ ngày: ${NOT_A_DAY}`, { exact: true }).waitFor(WAIT);
  assert.equal(listCalls(), before, "no list read while the filter holds no day");
  await expectCount(page.getByText(/invalid args/), 0);
  await shot(page, "form-dates-voucher-filter");
  await from.fill("01/03/2025");
  await page.getByLabel("Đến ngày", { exact: true }).fill("31/03/2025");
  await page.locator("tr", { hasText: "PKT-NGAY-01" }).waitFor(WAIT);
  await held.waitFor({ state: "detached", ...WAIT });
  assert.ok(sent(calls, "ke_toan_list_chung_tu").every((c) => c.args.tuNgay !== "" && c.args.denNgay !== ""));

  // The store holds the one voucher with the day the field showed, and no voucher without a day.
  assert.equal(await sql(user, `SELECT so_ct || '|' || ngay_ct FROM chung_tu WHERE mst_cty = '${mst}' ORDER BY id;`), "PKT-NGAY-01|2025-03-15");
  assert.equal(await sql(user, "SELECT count(*) FROM chung_tu WHERE ngay_ct IS NULL OR ngay_ct = '';"), "0");
});

test("a fixed asset in use from 31/02/2025 and a token expiring 31/13/2027 are refused; a cleared expiry is none", async (t) => {
  const { app, mst, user } = await startWithCompany(t, 2, "form-dates-assets");
  const page = app.page;
  const calls = app.recordCalls();

  await tab(app, "TSCĐ - Khấu hao").click();
  await app.button("Thêm tài sản mới").click();
  await page.getByPlaceholder("VD: TS001, OTO_TAI...").fill("TS09");
  await page.getByPlaceholder("VD: Xe ô tô tải Hyundai 2.5 tấn, Máy chủ Dell...").fill("Máy in");
  await page.getByPlaceholder("VD: 150000000").fill("36000000");
  const inUse = page.getByLabel("Ngày bắt đầu sử dụng", { exact: true });
  await inUse.fill("31/02/2025");
  await app.button("Lưu tài sản").click();
  await notice(page).getByText(`Ngày bắt đầu sử dụng: ${NOT_A_DAY}`, { exact: true }).waitFor(WAIT);
  assert.deepEqual(sent(calls, "ke_toan_upsert_tscd"), []);
  await inUse.fill("15/03/2025");
  await app.button("Lưu tài sản").click();
  await notice(page).getByText('Đã lưu tài sản cố định "Máy in" thành công!', { exact: true }).waitFor(WAIT);
  assert.equal(await sql(user, `SELECT ngay_su_dung FROM tai_san_co_dinh WHERE mst_cty = '${mst}' AND ma_ts = 'TS09';`), "2025-03-15");

  await page.getByRole("button", { name: /Kế toán Dịch vụ/ }).click();
  const hub = page.getByRole("dialog", { name: /Trung Tâm Kế Toán Dịch Vụ/ });
  await hub.getByRole("button", { name: "Quản lý Chữ ký số (Token / HSM) & Hạn Hóa đơn" }).click();
  await hub.getByRole("button", { name: "Thêm Chữ ký số / Hạn HĐ" }).click();
  await hub.getByLabel("Mã số thuế (*)").fill(mst);
  const expiry = hub.getByLabel("Ngày hết hạn", { exact: true });
  await expiry.fill("31/13/2027");
  await hub.getByRole("button", { name: "Lưu thông tin" }).click();
  await notice(page).getByText(`Ngày hết hạn: ${NOT_A_DAY}`, { exact: true }).waitFor(WAIT);
  assert.deepEqual(sent(calls, "ke_toan_save_token"), [], "an impossible expiry is never saved as no expiry");
  await shot(page, "form-dates-token");
  await expiry.fill("");
  await hub.getByRole("button", { name: "Lưu thông tin" }).click();
  await notice(page).getByText("Đã lưu thông tin Chữ ký số thành công", { exact: true }).waitFor(WAIT);
  await expectEqual(() => sent(calls, "ke_toan_save_token").length, 1, "one token sent");
  const tokens = sent(calls, "ke_toan_save_token");
  assert.equal(tokens[0].args.input.ngay_het_han, null, "a field cleared on purpose is none");
  await hub.locator("tr", { hasText: mst }).getByText("Chưa cập nhật").waitFor(WAIT);
});

test("the reason under a sync date stands in the flow and covers no control, at 1024 × 680 too", async (t) => {
  const { app } = await startWithCompany(t, 2, "form-dates-sync");
  const page = app.page;
  await app.openPage("Hóa đơn bán ra");
  for (const size of [
    { width: 1366, height: 860 },
    { width: 1024, height: 680 },
  ]) {
    await page.setViewportSize(size);
    await app.button("Chọn khoảng đồng bộ GDT").click();
    const dialog = page.getByRole("dialog");
    for (const label of ["Chọn từ ngày", "Chọn đến ngày"]) {
      await dialog.getByLabel(label, { exact: true }).fill("31/02/2025");
      await dialog.locator(".date-input-reason", { hasText: NOT_A_DAY }).first().waitFor(WAIT);
      await expectEqual(() => page.evaluate(reasonsOverControls), [], `${label} at ${size.width}`);
    }
    await expectEqual(() => dialog.getByRole("button", { name: "Bắt đầu đồng bộ" }).isDisabled(), true, "no sync of no day");
    // "Tháng này" can still be pressed where the reason would have lain, and puts days in both fields.
    await dialog.getByRole("button", { name: "Tháng này", exact: true }).click();
    await expectCount(dialog.locator(".date-input-reason"), 0, "no reason under the days of this month");
    await shot(page, `form-dates-sync-${size.width}`);
    await dialog.getByRole("button", { name: "Hủy", exact: true }).click();
    await dialog.waitFor({ state: "detached", ...WAIT });
  }
});
