// The accounting page over the bridge in headless Chromium, on a company filled with generated invoices: a voucher
// entered from the keyboard, a locked period refusing a save with the back end's text in an error notice, a voucher
// being typed that outlives the inspection's scans and notices, a list read that fails and is read again, the smart
// auto-journal posting the purchase lines it kept, and the stock card's CSV bytes.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { notice, shot, startWithCompany, tab, WAIT } from "./accounting_model.mjs";
import { genInvoices, startSession } from "./app_model.mjs";
import {
  eventually,
  expectCount,
  expectEqual,
  expectMatch,
  isoDay,
  run,
  TEST_NOW,
  WINDOW_SCRIPT_WAITS,
  windowScript,
  windowUnavailable,
} from "./support.mjs";

test("a voucher entered from the keyboard is in the list; a locked period refuses a save and keeps the form", async (t) => {
  const { app, mst } = await startWithCompany(t, 10);
  const page = app.page;
  await app.button("Tạo hệ thống TK mẫu (TT200)").click();
  await notice(page).getByText(/^Đã tạo \d+ tài khoản mẫu$/).waitFor(WAIT);

  await tab(app, "Chứng từ - Bút toán").click();
  await page.getByText("Chưa có chứng từ trong kỳ").waitFor(WAIT);
  await page.keyboard.press("F2");
  await page.getByPlaceholder("Số CT").fill("PKT-E2E-01");
  await page.getByPlaceholder("Diễn giải").first().fill("Thu tiền bán hàng");
  await page.getByLabel("TK Nợ dòng 1").fill("111");
  await page.keyboard.press("Tab");
  await page.keyboard.type("511");
  await page.keyboard.press("Tab");
  await page.keyboard.type("1234567");
  await app.button("Thêm dòng").click();
  await page.getByLabel("TK Nợ dòng 2").fill("111");
  await page.getByLabel("TK Có dòng 2").fill("33311");
  await page.getByLabel("Số tiền dòng 2").fill("123456");
  await app.button("Thêm dòng").click();
  // F8 drops the last (empty) line.
  await page.keyboard.press("F8");
  await expectCount(page.getByLabel("TK Nợ dòng 3"), 0, "F8 dropped the empty line");
  await expectEqual(() => page.getByLabel("Số tiền dòng 1").inputValue(), "1.234.567");
  await shot(page, "accounting-voucher-entry");
  await app.button("Ghi sổ").click();
  await notice(page).getByText("Đã lưu chứng từ").waitFor(WAIT);
  const row = page.locator("tr", { hasText: "PKT-E2E-01" });
  await row.waitFor(WAIT);
  await expectMatch(() => row.innerText(), /1\.358\.023/);

  // A locked March refuses a voucher dated in it, with the back end's text; what was typed stays.
  const locked = await app.invoke("ke_toan_khoa_so", { mst, ky: "2025-03", loaiKy: "thang", khoa: true });
  assert.equal(locked.ok && locked.value.success, true, JSON.stringify(locked));
  await page.keyboard.press("F2");
  await page.getByPlaceholder("Số CT").fill("PKT-E2E-02");
  await page.getByLabel("Ngày chứng từ").fill("10/03/2025");
  await page.getByLabel("TK Nợ dòng 1").fill("642");
  await page.getByLabel("TK Có dòng 1").fill("111");
  await page.getByLabel("Số tiền dòng 1").fill("50000");
  await app.button("Ghi sổ").click();
  const direct = await app.invoke("ke_toan_save_chung_tu", {
    params: { mst_cty: mst, so_ct: "X", ngay_ct: "2025-03-10", loai_ct: "PKT", but_toan: [{ tk_no: "642", tk_co: "111", so_tien: 1 }] },
  });
  const lockedText = direct.ok ? direct.value.error : direct.error;
  assert.ok(lockedText, "the back end refuses a voucher in a locked month");
  await notice(page).getByText(lockedText, { exact: true }).waitFor(WAIT);
  // A refusal looks like one: the error tone, never the success green.
  await expectEqual(() => notice(page).getAttribute("class"), "notice notice-error");
  await expectEqual(() => notice(page).getAttribute("role"), "alert");
  await eventually(async () =>
    assert.notEqual(await notice(page).evaluate((el) => getComputedStyle(el).backgroundColor), "rgb(236, 253, 245)"),
  );
  await shot(page, "accounting-error-notice");
  await expectEqual(() => page.getByPlaceholder("Số CT").inputValue(), "PKT-E2E-02");
  await expectEqual(() => page.getByLabel("Số tiền dòng 1").inputValue(), "50.000");
});

test("a voucher being typed outlives two scans of the inspection and their notices; Ghi sổ saves it", async (t) => {
  const { app, mst } = await startWithCompany(t, 6, "accounting-typed");
  const page = app.page;
  await tab(app, "Chứng từ - Bút toán").click();
  await page.getByText("Chưa có chứng từ trong kỳ").waitFor(WAIT);
  await page.keyboard.press("F2");
  await page.getByPlaceholder("Số CT").fill("PKT-GIU-01");
  await page.getByLabel("TK Nợ dòng 1").fill("111");
  await page.getByLabel("TK Có dòng 1").fill("511");
  await page.getByLabel("Số tiền dòng 1").fill("777000");

  await page.getByRole("button", { name: /Thanh Tra Thuế Ảo & Zalo Bot/ }).click();
  const dialog = page.getByRole("dialog", { name: /Phòng Thanh Tra Thuế Ảo/ });
  for (let scan = 0; scan < 2; scan++) {
    if (scan > 0) await dialog.getByRole("button", { name: "Quét Rà Soát" }).click();
    await notice(page).getByText(/^Đã hoàn thành rà soát thuế!/).waitFor(WAIT);
    // The notice goes after 4 s: the page must not take the tab for the dialog when it does.
    await notice(page).waitFor({ state: "detached", ...WAIT });
  }
  await dialog.getByRole("button", { name: "Đóng" }).first().click();
  await dialog.waitFor({ state: "detached", ...WAIT });

  await expectCount(page.locator("section.page > .card"), 1, "one copy of the tab");
  await expectCount(page.locator(".entry-grid"), 1);
  await expectEqual(() => page.getByPlaceholder("Số CT").inputValue(), "PKT-GIU-01");
  await expectEqual(() => page.getByLabel("Số tiền dòng 1").inputValue(), "777.000");
  await page.getByPlaceholder("Diễn giải").first().fill("Giữ qua hai lần quét");
  // The voucher date's calendar: month and year lists, and "Hôm nay" puts today back.
  const dateField = page.getByLabel("Ngày chứng từ", { exact: true });
  await dateField.fill("01/01/2025");
  await dateField.locator("xpath=..").getByRole("button", { name: "Chọn ngày" }).click();
  const calendar = page.locator(".calendar");
  await calendar.waitFor(WAIT);
  await expectEqual(() => calendar.getByLabel("Tháng", { exact: true }).inputValue(), "0", "the calendar opens on January");
  await expectEqual(() => calendar.getByLabel("Năm", { exact: true }).inputValue(), "2025");
  await shot(page, "accounting-calendar");
  await calendar.getByRole("button", { name: "Hôm nay" }).click();
  await calendar.waitFor({ state: "detached", ...WAIT });
  const [y, m, d] = (await page.evaluate(() => new Date().toLocaleDateString("sv-SE"))).split("-");
  await expectEqual(() => dateField.inputValue(), `${d}/${m}/${y}`, "Hôm nay puts today back");
  await shot(page, "accounting-typed-kept");
  await app.button("Ghi sổ").click();
  await notice(page).getByText("Đã lưu chứng từ", { exact: true }).waitFor(WAIT);
  await page.locator("tr", { hasText: "PKT-GIU-01" }).waitFor(WAIT);
  const day = await page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  });
  const listed = await app.invoke("ke_toan_list_chung_tu", { mst, tuNgay: day, denNgay: day });
  const saved = listed.value.data.filter((v) => v.so_ct === "PKT-GIU-01");
  assert.equal(saved.length, 1, JSON.stringify(listed));
  assert.equal(saved[0].tong_tien, 777000);
  assert.equal(saved[0].dien_giai, "Giữ qua hai lần quét");
});

// What a user does in the real window, as the body of an async function run in the page: a voucher typed, the
// inspection opened, two scans whose notices come and go, the dialog closed, then "Ghi sổ". It resolves with what it
// saw, as JSON.
const WINDOW_VOUCHER_SCRIPT = String.raw`
${WINDOW_SCRIPT_WAITS}
const buttonNamed = (name, scope = document) => [...scope.querySelectorAll("button")].find((b) => b.textContent.trim() === name);
const type = (el, value) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, value);
  el.dispatchEvent(new Event("input", { bubbles: true }));
};
const notice = () => document.querySelector("section.page > .notice");
(await until("thẻ Chứng từ", () => [...document.querySelectorAll("nav.tab-bar button")].find((b) => b.textContent === "Chứng từ - Bút toán"))).click();
(await until("nút Thêm", () => buttonNamed("Thêm (F2)"))).click();
type(await until("ô Số CT", () => document.querySelector('input[placeholder="Số CT"]')), "PKT-CUA-SO");
type(document.querySelector('input[aria-label="TK Nợ dòng 1"]'), "111");
type(document.querySelector('input[aria-label="TK Có dòng 1"]'), "511");
type(document.querySelector('input[aria-label="Số tiền dòng 1"]'), "888000");
(await until("nút Thanh tra", () => [...document.querySelectorAll("button")].find((b) => b.textContent.includes("Thanh Tra Thuế Ảo")))).click();
const dialog = await until("hộp Thanh tra", () => document.querySelector('[role="dialog"]'));
for (let scan = 0; scan < 2; scan++) {
  if (scan > 0) (await until("nút Quét", () => buttonNamed("Quét Rà Soát", dialog))).click();
  await until("thông báo quét xong", () => notice()?.textContent.startsWith("Đã hoàn thành rà soát thuế!"));
  await until("thông báo tắt", () => !notice(), 10000);
}
dialog.querySelector('button[aria-label="Đóng"]').click();
await until("hộp đóng", () => !document.querySelector('[role="dialog"]'));
const copies = await settled(() => document.querySelectorAll("section.page > .card").length, 1);
const kept = await settled(() => document.querySelector('input[placeholder="Số CT"]')?.value, "PKT-CUA-SO");
const amount = await settled(() => document.querySelector('input[aria-label="Số tiền dòng 1"]')?.value, "888.000");
buttonNamed("Ghi sổ").click();
const saved = await until("thông báo lưu", () => notice()?.textContent);
const row = await until("dòng chứng từ", () => [...document.querySelectorAll("tbody tr")].some((r) => r.textContent.includes("PKT-CUA-SO")));
return JSON.stringify({ copies, kept, amount, saved, row });
`;

test("in the real window under Xvfb a voucher typed before two scans of the inspection is saved by Ghi sổ", async (t) => {
  const unavailable = windowUnavailable();
  if (unavailable) return t.skip(unavailable);
  // The company is saved over the bridge; the window then opens on the same folders.
  const { user, standIns, mst } = await startWithCompany(t, 4, "accounting-window");
  const { seen, picture } = await windowScript(user, standIns, { name: "accounting-window", open: "Kế toán", until: `Công ty MST: ${mst}`, script: WINDOW_VOUCHER_SCRIPT });
  assert.deepEqual(seen, { copies: 1, kept: "PKT-CUA-SO", amount: "888.000", saved: "Đã lưu chứng từ", row: true });
  console.log(`# window: accounting voucher kept through two scans; screenshot ${picture}`);
});

const SEED_INVITATION = 'Chưa có tài khoản. Bấm "Tạo hệ thống TK mẫu".';

// A company whose chart of accounts cannot be read: the table is renamed away under the running program and the
// list refreshed until it shows its failure. `sql` runs a statement on the company's database.
async function failAccountsRead(t, name) {
  const { app, user } = await startWithCompany(t, 2, name);
  const page = app.page;
  await page.getByText(SEED_INVITATION).waitFor(WAIT);
  const db = path.join(user.dataDir, "sokara.db");
  const sql = async (statement) => {
    const done = await run("sqlite3", [db, statement], { env: user.env, timeoutMs: 20000 });
    assert.equal(done.code, 0, done.stderr);
  };
  await sql("ALTER TABLE danh_muc_tai_khoan RENAME TO danh_muc_tai_khoan_tam;");
  await app.button("Làm mới").click();
  const failure = page.locator(".list-failure");
  await failure.waitFor(WAIT);
  return { page, failure, sql };
}

test("a list read that fails shows the error with a retry, never the invitation to seed", async (t) => {
  const { page, failure } = await failAccountsRead(t, "accounting-list-failure");
  await expectMatch(() => failure.innerText(), /^Không tải được danh sách: \S/);
  await expectEqual(() => failure.getAttribute("role"), "alert");
  await expectCount(page.getByText(SEED_INVITATION), 0, "no invitation to seed");
  await shot(page, "accounting-list-failure");
});

// The table comes back by another process's hand: the running program must see that process's change.
test("a list read that failed shows the list again after Thử lại once the table is back", async (t) => {
  const { page, failure, sql } = await failAccountsRead(t, "accounting-list-recovery");
  await sql("ALTER TABLE danh_muc_tai_khoan_tam RENAME TO danh_muc_tai_khoan;");
  await failure.getByRole("button", { name: "Thử lại" }).click();
  await failure.waitFor({ state: "detached", timeout: 5000 });
  await page.getByText(SEED_INVITATION).waitFor(WAIT);
});

test("the smart auto-journal posts the purchase lines it kept; the stock card's CSV", async (t) => {
  const { app, mst } = await startWithCompany(t, 24);
  const page = app.page;
  await tab(app, "Chứng từ - Bút toán").click();
  await app.button("⚡ Hạch toán thông minh").click();
  const dialog = page.getByRole("dialog");
  await dialog.getByLabel("Từ ngày").fill("01/03/2025");
  await dialog.getByLabel("Đến ngày").fill("31/03/2025");
  await dialog.getByRole("button", { name: "Phân tích & Xem trước" }).click();
  const post = dialog.getByRole("button", { name: /^Ghi sổ kế toán \(\d+\)$/ });
  await post.waitFor(WAIT);
  await dialog.locator("tbody tr").first().waitFor(WAIT);
  // Unticks one line: the rest is posted. The footer counts the lines shown, once they are all drawn.
  const shown = dialog.getByText(/^Đã chọn: \d+ \/ \d+ dòng$/);
  const lines = await eventually(async () => {
    const counted = Number(/\/ (\d+) dòng$/.exec(await shown.innerText())[1]);
    assert.equal(await dialog.locator("tbody tr").count(), counted, "every proposal line drawn");
    return counted;
  });
  assert.ok(lines >= 2, `${lines} proposal lines`);
  await dialog.locator("tbody tr").first().getByRole("checkbox").uncheck();
  await expectEqual(() => post.innerText(), `Ghi sổ kế toán (${lines - 1})`);
  await shot(page, "accounting-smart-journal");
  await post.click();
  await notice(page)
    .getByText(/^Đã ghi sổ thành công \d+ chứng từ \(\d+ dòng bút toán\)! Hệ thống đã tự động ghi nhớ/)
    .waitFor(WAIT);
  const listed = await app.invoke("ke_toan_list_chung_tu", { mst, tuNgay: "2025-03-01", denNgay: "2025-03-31" });
  assert.ok(listed.ok && listed.value.data.length > 0);

  // The stock card of VT01 for March with one receipt described `Hàng "A", loại 1`.
  await app.invoke("ke_toan_upsert_vat_tu", { params: { mst_cty: mst, ma_vt: "VT01", ten: "Giấy A4", dvt: "Ram" } });
  const items = await app.invoke("ke_toan_list_vat_tu", { mst });
  const item = items.value.data.find((i) => i.ma_vt === "VT01");
  const receipt = await app.invoke("ke_toan_save_chung_tu", {
    params: {
      mst_cty: mst,
      so_ct: "PN-VT01",
      ngay_ct: "2025-03-05",
      loai_ct: "PN",
      but_toan: [{ tk_no: "156", tk_co: "331", so_tien: 500000, vat_tu_id: item.id, so_luong: 10, don_gia: 50000, dien_giai: 'Hàng "A", loại 1' }],
    },
  });
  assert.equal(receipt.ok && receipt.value.success, true, JSON.stringify(receipt));
  await page.keyboard.press("Escape");
  await tab(app, "Vật tư - Hàng hóa").click();
  await page.locator("tr", { hasText: "VT01" }).getByRole("button", { name: "Thẻ kho" }).click();
  const card = page.getByRole("dialog");
  await card.getByLabel("Từ ngày").fill("01/03/2025");
  await card.getByLabel("Đến ngày").fill("31/03/2025");
  await card.getByRole("button", { name: "Xem" }).click();
  await card.getByText("PN-VT01").waitFor(WAIT);
  const [download] = await Promise.all([page.waitForEvent("download"), card.getByRole("button", { name: "Xuất Excel" }).click()]);
  assert.equal(download.suggestedFilename(), "TheKho_VT01_2025-03-01_2025-03-31.csv");
  const bytes = readFileSync(await download.path());
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  const text = bytes.toString("utf8").slice(1);
  assert.equal(text.includes("\r"), false);
  const csv = text.split("\n");
  assert.equal(csv[4], "Ngày CT,Số CT,Loại CT,Diễn giải,Đơn giá,Nhập SL,Nhập Tiền,Xuất SL,Xuất Tiền,Tồn SL,Tồn Tiền");
  assert.equal(csv[6].split(",").slice(0, 3).join(","), "05/03/2025,PN-VT01,PN");
  assert.ok(csv[6].includes(',"Hàng ""A"", loại 1",'), csv[6]);
  assert.match(csv[7], /^,,Tổng cộng phát sinh,,,10,500000,/);
});

test("the voucher list of a company with 100,000 vouchers (printed)", async (t) => {
  const mst = "0109876543";
  const { app } = await startSession(t, {
    name: "accounting-bench",
    prepare: async (user) => {
      mkdirSync(user.dataDir, { recursive: true });
      const db = path.join(user.dataDir, "sokara.db");
      // The schema first (a run of the invoice generator with no invoice), then 100,000 vouchers over the year up to
      // the day the app lives on.
      const made = await run(genInvoices, ["--db", db, "--invoices", "0"], { env: user.env, timeoutMs: 60000 });
      assert.equal(made.code, 0, made.stderr);
      const sql =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) " +
        "INSERT INTO chung_tu (mst_cty, so_ct, ngay_ct, loai_ct, dien_giai, nguon, tong_tien) " +
        `SELECT '${mst}', 'CT' || i, date('${isoDay(TEST_NOW)}', '-' || (i % 365) || ' days'), 'PKT', 'Chứng từ ' || i, 'tay', i * 1000 FROM n;`;
      const filled = await run("sqlite3", [db, sql], { env: user.env, timeoutMs: 60000 });
      assert.equal(filled.code, 0, filled.stderr);
    },
  });
  const saved = await app.invoke("luu_cau_hinh", { tenCty: "Công ty Lớn", mst, matKhau: "mk", thuMucLuu: null });
  assert.equal(saved.ok && saved.value.success, true, JSON.stringify(saved));
  await app.page.reload();
  await app.openPage("Kế toán");
  await app.page.getByText(`Công ty MST: ${mst}`).waitFor(WAIT);
  // Timed inside the page: from the click on the tab to the first frame that shows the list's rows.
  const elapsed = await app.page.evaluate(
    () =>
      new Promise((resolve) => {
        const button = [...document.querySelectorAll("nav.tab-bar button")].find((b) => b.textContent === "Chứng từ - Bút toán");
        const started = performance.now();
        button.click();
        const poll = () => {
          if (document.querySelector("tbody tr td strong")?.textContent?.startsWith("CT")) resolve(performance.now() - started);
          else requestAnimationFrame(poll);
        };
        requestAnimationFrame(poll);
      }),
  );
  const rows = await app.page.locator("tbody tr").count();
  const footer = await app.page.getByText(/^Đang hiển thị \d+ \/ [\d.]+ chứng từ$/).innerText();
  console.log(`[accounting] voucher list of 100,000 vouchers: ${rows} rows (${footer}) shown ${Math.round(elapsed)} ms after the tab was chosen (target 500 ms)`);
});

test("the books show the journal and a ledger; a period locked from the page refuses vouchers", async (t) => {
  const { app, mst } = await startWithCompany(t, 4);
  const page = app.page;
  const day = await page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  });
  for (const [so_ct, tk_co, so_tien] of [["PT-01", "511", 1500000], ["PT-02", "131", 2500000]]) {
    const saved = await app.invoke("ke_toan_save_chung_tu", {
      params: { mst_cty: mst, so_ct, ngay_ct: day, loai_ct: "PT", but_toan: [{ tk_no: "111", tk_co, so_tien }] },
    });
    assert.equal(saved.ok && saved.value.success, true, JSON.stringify(saved));
  }
  await tab(app, "Sổ sách").click();
  await page.getByText('Bấm "Sổ nhật ký chung" để xem').waitFor(WAIT);
  await app.button("Sổ cái TK").click();
  await notice(page).getByText("Nhập số tài khoản", { exact: true }).waitFor(WAIT);
  await app.button("Sổ nhật ký chung").click();
  await page.locator("tr", { hasText: "PT-02" }).waitFor(WAIT);
  await page.getByPlaceholder("Số TK (vd 111)").fill("111");
  await app.button("Sổ cái TK").click();
  await app.heading("Sổ cái TK 111").waitFor(WAIT);
  await expectMatch(() => page.locator("tr", { hasText: "Tổng" }).innerText(), /4\.000\.000\s+0/);

  await tab(app, "Kết chuyển - Khóa sổ").click();
  await page.getByText("Chưa khóa kỳ nào").waitFor(WAIT);
  await page.getByLabel("Kỳ khóa sổ").fill("03/2025");
  await app.button("Khóa kỳ").click();
  await notice(page).getByText("Đã khóa kỳ 03/2025", { exact: true }).waitFor(WAIT);
  await page.locator("tr", { hasText: "03/2025" }).getByText("Đã khóa").waitFor(WAIT);
  const refused = await app.invoke("ke_toan_save_chung_tu", {
    params: { mst_cty: mst, so_ct: "PT-03", ngay_ct: "2025-03-10", loai_ct: "PT", but_toan: [{ tk_no: "111", tk_co: "511", so_tien: 1 }] },
  });
  assert.equal(refused.ok && refused.value.success, false, JSON.stringify(refused));
  await shot(page, "accounting-locks");
});
