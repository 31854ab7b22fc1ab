// What a user types survives, over the bridge in headless Chromium and once in the real window under Xvfb: F8
// drops a voucher line only in the voucher form that has the focus (never from a dialog over it, nor from the smart
// journal's filter); a half-typed voucher is the company's draft through a switch of tab, of page and of company
// until it is saved; so are the account, partner, item, rule and fixed-asset forms, a date that is no day included
// as last typed, and the settings page's add-company form (never its password); the smart journal keeps the accounts typed over its proposals through a switch of direction and a
// new analysis, asks before Escape drops them, and says a refused posting in its own notice; the assistant's
// question outlives a visit to another page; Escape on a pasted statement asks before dropping it.
import assert from "node:assert/strict";
import { test } from "node:test";

import { notice, shot, startWithCompany, tab, WAIT } from "./accounting_model.mjs";
import { expectCount, expectEqual, WINDOW_SCRIPT_WAITS, windowScript, windowUnavailable } from "./support.mjs";

const SECOND = { mst: "0311111111", ten: "Công ty Beta" };
const lineCount = (page) => page.locator('.entry-grid input[aria-label^="TK Nợ dòng"]').count();

/** A voucher form opened with `lines` lines, the first one filled. */
async function typeVoucher(app, soCt, lines) {
  const page = app.page;
  await tab(app, "Chứng từ - Bút toán").click();
  await page.getByText("Chưa có chứng từ trong kỳ").waitFor(WAIT);
  await page.keyboard.press("F2");
  await page.getByPlaceholder("Số CT").fill(soCt);
  await page.getByLabel("Ngày chứng từ", { exact: true }).fill("12/03/2025");
  await page.getByLabel("TK Nợ dòng 1").fill("111");
  await page.getByLabel("TK Có dòng 1").fill("511");
  await page.getByLabel("Số tiền dòng 1").fill("345000");
  for (let i = 1; i < lines; i++) await app.button("Thêm dòng").click();
}

test("F8 drops a voucher line only in the form that has the focus", async (t) => {
  const { app } = await startWithCompany(t, 4, "typed-f8");
  const page = app.page;
  await typeVoucher(app, "PKT-F8", 3);
  await page.getByLabel("TK Nợ dòng 3").focus();
  await page.keyboard.press("F8");
  await expectEqual(() => lineCount(page), 2, "F8 dropped the focused form's last line");

  // The inspection dialog over the tab: F8 typed in its period field.
  await page.getByRole("button", { name: /Thanh Tra Thuế Ảo & Zalo Bot/ }).click();
  const inspection = page.getByRole("dialog", { name: /Phòng Thanh Tra Thuế Ảo/ });
  await notice(page).getByText(/^Đã hoàn thành rà soát thuế!/).waitFor(WAIT);
  await inspection.getByLabel("Từ", { exact: true }).focus();
  await page.keyboard.press("F8");
  await inspection.getByRole("button", { name: "Đóng" }).first().click();
  await inspection.waitFor({ state: "detached", ...WAIT });
  await expectEqual(() => lineCount(page), 2, "F8 in the inspection left the voucher alone");

  // The smart journal's quick filter, typed into and left with F8.
  await app.button("⚡ Hạch toán thông minh").click();
  const smart = page.getByRole("dialog", { name: /Tự động Hạch toán Thông minh/ });
  const filter = smart.getByPlaceholder("Lọc nhanh số HĐ, tên hàng, đối tác, tài khoản...");
  await filter.fill("xăng");
  await page.keyboard.press("F8");
  await page.keyboard.press("F8");
  await expectEqual(() => filter.inputValue(), "xăng", "F8 keeps the filter");
  await smart.getByRole("button", { name: "Đóng" }).first().click();
  await smart.waitFor({ state: "detached", ...WAIT });
  await expectEqual(() => lineCount(page), 2, "F8 in the smart journal left the voucher alone");
  await expectEqual(() => page.getByLabel("Số tiền dòng 1").inputValue(), "345.000");
});

test("a half-typed voucher is the company's draft through tab, page and company switches until it is saved", async (t) => {
  const { app, mst } = await startWithCompany(t, 4, "typed-draft");
  const page = app.page;
  const saved = await app.invoke("luu_cau_hinh", { tenCty: SECOND.ten, mst: SECOND.mst, matKhau: "mk", thuMucLuu: null });
  assert.equal(saved.ok && saved.value.success, true, JSON.stringify(saved));
  await page.reload();
  await app.openPage("Kế toán");
  await page.getByText(`Công ty MST: ${mst}`).waitFor(WAIT);

  await typeVoucher(app, "PKT-NHAP-01", 2);
  const typed = async () => [
    await page.getByPlaceholder("Số CT").inputValue(),
    await page.getByLabel("Ngày chứng từ", { exact: true }).inputValue(),
    await page.getByLabel("Số tiền dòng 1").inputValue(),
    await lineCount(page),
  ];
  const expected = ["PKT-NHAP-01", "12/03/2025", "345.000", 2];
  await expectEqual(typed, expected, "as typed");

  await tab(app, "Hệ thống tài khoản").click();
  await tab(app, "Chứng từ - Bút toán").click();
  await expectEqual(typed, expected, "after a tab switch");

  await app.openPage("Tổng quan");
  await app.openPage("Kế toán");
  await tab(app, "Chứng từ - Bút toán").click();
  await expectEqual(typed, expected, "after a page switch");

  await app.switchTo("Công ty Thử", SECOND.ten);
  await app.selectedCompany(SECOND.ten).waitFor(WAIT);
  await app.openPage("Kế toán");
  await page.getByText(`Công ty MST: ${SECOND.mst}`).waitFor(WAIT);
  await tab(app, "Chứng từ - Bút toán").click();
  await page.getByText("Chưa có chứng từ trong kỳ").waitFor(WAIT);
  await expectCount(page.locator(".entry-grid"), 0, "the other company has a draft of its own");

  await app.switchTo(SECOND.ten, "Công ty Thử");
  await app.selectedCompany("Công ty Thử").waitFor(WAIT);
  await app.openPage("Kế toán");
  await tab(app, "Chứng từ - Bút toán").click();
  await page.getByPlaceholder("Số CT").waitFor(WAIT);
  await expectEqual(typed, expected, "after a company switch and back");
  await shot(page, "typed-draft-kept");

  await app.button("Ghi sổ").click();
  await notice(page).getByText("Đã lưu chứng từ", { exact: true }).waitFor(WAIT);
  const listed = await app.invoke("ke_toan_list_chung_tu", { mst, tuNgay: "2025-03-01", denNgay: "2025-03-31" });
  assert.deepEqual(
    listed.value.data.filter((v) => v.so_ct === "PKT-NHAP-01").map((v) => [v.ngay_ct, v.tong_tien]),
    [["2025-03-12", 345000]],
  );
  await tab(app, "Hệ thống tài khoản").click();
  await tab(app, "Chứng từ - Bút toán").click();
  await app.button("Thêm (F2)").waitFor(WAIT);
  await expectCount(page.locator(".entry-grid"), 0, "a saved voucher is no longer a draft");
});

/** Every form of the accounting page kept as a draft: its tab, how it opens, and what is typed where (and shown). */
const FORMS = [
  { tab: "Hệ thống tài khoản", typed: [["Số TK", "1388"], ["Tên tài khoản", "Phải thu khác"]] },
  { tab: "Đối tượng", typed: [["Mã ĐT", "KH-NHAP"], ["Tên đối tượng", "Công ty Gamma"], ["MST", "0312345678"]] },
  { tab: "Vật tư - Hàng hóa", typed: [["Mã VT", "VT-NHAP"], ["ĐVT", "Thùng"]] },
  { tab: "Quy tắc hạch toán", typed: [["Từ khóa (VD: xăng, tiếp khách, mực in...)", "mực in"], ["TK Nợ (VD: 6422)", "6423"]] },
  {
    tab: "TSCĐ - Khấu hao",
    open: "Thêm tài sản mới",
    typed: [
      ["VD: TS001, OTO_TAI...", "TS-NHAP"],
      ["VD: 150000000", "150000000", "150.000.000"],
      // A date that is no day, typed over another that is none: the last one is what comes back.
      [{ label: "Ngày bắt đầu sử dụng" }, "32/12/2025"],
      [{ label: "Ngày bắt đầu sử dụng" }, "33/12/2025"],
    ],
  },
];
const fieldOf = (page, where) => (typeof where === "string" ? page.getByPlaceholder(where, { exact: true }) : page.getByLabel(where.label, { exact: true }));

test("every form keeps what was typed through a tab and a page switch, a password never", async (t) => {
  const { app } = await startWithCompany(t, 2, "typed-forms");
  const page = app.page;
  for (const form of FORMS) {
    await tab(app, form.tab).click();
    if (form.open) await app.button(form.open).click();
    for (const [where, text] of form.typed) await fieldOf(page, where).fill(text);
  }
  await tab(app, "Sổ sách").click();
  await app.openPage("Tổng quan");
  await app.openPage("Kế toán");
  for (const form of FORMS) {
    await tab(app, form.tab).click();
    // The last text typed into each field, as the field shows it.
    const expected = new Map(form.typed.map(([where, text, shown]) => [JSON.stringify(where), [where, shown ?? text]]));
    for (const [where, text] of expected.values()) {
      await expectEqual(() => fieldOf(page, where).inputValue(), text, `${form.tab}: ${JSON.stringify(where)}`);
    }
  }
  await shot(page, "typed-forms-kept");

  // The add-company form of the settings page: its tax code comes back after a visit elsewhere, its password never.
  await app.openPage("Cấu hình hệ thống");
  await page.getByRole("button", { name: "Thêm công ty" }).click();
  const setup = page.getByRole("dialog", { name: "Thêm công ty mới" });
  await setup.getByPlaceholder("Mã số thuế doanh nghiệp").fill("0319999999");
  await setup.locator('input[type="password"]').fill("mat-khau-thu");
  await setup.getByRole("button", { name: "Đóng" }).first().click();
  await app.openPage("Tổng quan");
  await app.openPage("Cấu hình hệ thống");
  await page.getByRole("button", { name: "Thêm công ty" }).click();
  await expectEqual(() => setup.getByPlaceholder("Mã số thuế doanh nghiệp").inputValue(), "0319999999", "the tax code typed");
  await expectEqual(() => setup.locator('input[type="password"]').inputValue(), "", "no password kept");
  const stored = await page.evaluate(() => Object.entries(localStorage).filter(([k]) => k.startsWith("sokara-draft:")).map(([, v]) => v).join(" "));
  assert.ok(!stored.includes("mat-khau-thu"), "the password is in no draft");
});

test("the smart journal keeps typed accounts, asks before Escape drops them, and says a refused posting in place", async (t) => {
  const { app } = await startWithCompany(t, 6, "typed-smart");
  const page = app.page;
  const asked = [];
  page.on("dialog", (d) => {
    asked.push([d.type(), d.message()]);
    void (asked.length === 1 ? d.dismiss() : d.accept());
  });
  await tab(app, "Chứng từ - Bút toán").click();
  await app.button("⚡ Hạch toán thông minh").click();
  const dialog = page.getByRole("dialog");
  await dialog.getByLabel("Từ ngày").fill("01/03/2025");
  await dialog.getByLabel("Đến ngày").fill("31/03/2025");
  const analyse = dialog.getByRole("button", { name: "Phân tích & Xem trước" });
  await analyse.click();
  const firstDebit = dialog.locator("tbody tr").first().getByRole("textbox").first();
  await firstDebit.waitFor(WAIT);
  await firstDebit.fill("9999");

  await dialog.getByRole("button", { name: "Hóa đơn bán ra", exact: true }).click();
  await expectEqual(() => dialog.getByRole("button", { name: "Hóa đơn bán ra", exact: true }).getAttribute("aria-pressed"), "true");
  await dialog.getByRole("button", { name: "Hóa đơn mua vào", exact: true }).click();
  await expectEqual(() => firstDebit.inputValue(), "9999", "after a switch of direction and back");
  await analyse.click();
  await expectEqual(() => analyse.innerText(), "Phân tích & Xem trước");
  await expectEqual(() => firstDebit.inputValue(), "9999", "after a new analysis");

  await page.keyboard.press("Escape");
  await expectEqual(() => asked.length, 1, "Escape asks first");
  assert.deepEqual(asked[0], ["confirm", "Đóng và bỏ 1 tài khoản đã sửa tay chưa ghi sổ?"]);
  await expectEqual(() => firstDebit.inputValue(), "9999", "kept when the user says no");

  // The account typed is not in the company's chart: the posting is refused with the back end's words, in the
  // dialog, and nothing is lost.
  await dialog.getByRole("button", { name: /^Ghi sổ kế toán \(\d+\)$/ }).click();
  const refusal = dialog.locator(".notice-error");
  await refusal.waitFor(WAIT);
  assert.match(await refusal.innerText(), /tài khoản 9999 không có trong danh mục tài khoản/);
  assert.equal(asked.length, 1, "no browser alert");
  await expectEqual(() => firstDebit.inputValue(), "9999", "kept after the refusal");
  await shot(page, "typed-smart-refused");

  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached", ...WAIT });
  assert.equal(asked.length, 2);
});

test("the assistant's question outlives a page switch; Escape on a pasted statement asks first", async (t) => {
  const { app } = await startWithCompany(t, 2, "typed-question");
  const page = app.page;
  await app.openPage("Trợ lý thuế");
  const question = page.getByPlaceholder("Nhập câu hỏi về thuế, hóa đơn, kê khai...");
  await question.fill("Hóa đơn điện tử sai MST xử lý thế nào?");
  await app.openPage("Sổ phụ ngân hàng");
  await app.openPage("Trợ lý thuế");
  await expectEqual(() => question.inputValue(), "Hóa đơn điện tử sai MST xử lý thế nào?", "the question outlives the visit");

  await app.openPage("Sổ phụ ngân hàng");
  await app.button("Import Sao kê (Excel/CSV)").click();
  const dialog = page.getByRole("dialog", { name: "Import Sao Kê Ngân Hàng (CSV / TSV)" });
  const statement = "05/03/2025,UNC01,Tra tien hang,1500000,0,8500000";
  await dialog.locator("textarea").fill(statement);
  const asked = [];
  page.on("dialog", (d) => {
    asked.push(d.message());
    void (asked.length === 1 ? d.dismiss() : d.accept());
  });
  await page.keyboard.press("Escape");
  await page.waitForTimeout(300);
  await expectEqual(() => dialog.locator("textarea").inputValue(), statement, "kept when the user says no");
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached", ...WAIT });
  assert.equal(asked.length, 2);
  assert.match(asked[0], /bỏ nội dung sao kê đã dán/);
});

// What a user does in the real window, as the body of an async function run in the page: a voucher half typed on
// the accounting page, a tab switch, a page switch and back, then F8 in the smart journal's filter. It resolves with
// what it saw, as JSON, once it is the voucher as typed (KEPT) or after 20 s.
const KEPT = { so: "PKT-CUA-SO-NHAP", amount: "456.000", lines: 2 };
const WINDOW_DRAFT_SCRIPT = String.raw`
${WINDOW_SCRIPT_WAITS}
const buttonNamed = (name, scope = document) => [...scope.querySelectorAll("button")].find((b) => b.textContent.trim() === name);
const tabNamed = (name) => until("thẻ " + name, () => [...document.querySelectorAll("nav.tab-bar button")].find((b) => b.textContent === name));
const pageNamed = (name) => until("trang " + name, () => [...document.querySelectorAll("aside.sidebar button")].find((b) => b.textContent.trim() === name));
const type = (el, value) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, value);
  el.dispatchEvent(new Event("input", { bubbles: true }));
};
const f8 = (el) => el.dispatchEvent(new KeyboardEvent("keydown", { key: "F8", bubbles: true, cancelable: true }));
const field = (selector) => until(selector, () => document.querySelector(selector));
const typed = () =>
  settled(async () => ({
    so: (await field('input[placeholder="Số CT"]')).value,
    amount: (await field('input[aria-label="Số tiền dòng 1"]')).value,
    lines: document.querySelectorAll('.entry-grid input[aria-label^="TK Nợ dòng"]').length,
  }), ${JSON.stringify(KEPT)});
(await tabNamed("Chứng từ - Bút toán")).click();
(await until("nút Thêm", () => buttonNamed("Thêm (F2)"))).click();
type(await field('input[placeholder="Số CT"]'), "PKT-CUA-SO-NHAP");
type(await field('input[aria-label="Số tiền dòng 1"]'), "456000");
buttonNamed("Thêm dòng").click();
await until("dòng 2", () => document.querySelector('input[aria-label="TK Nợ dòng 2"]'));
(await tabNamed("Hệ thống tài khoản")).click();
(await tabNamed("Chứng từ - Bút toán")).click();
const afterTab = await typed();
(await pageNamed("Tổng quan")).click();
await sleep(500);
(await pageNamed("Kế toán")).click();
(await tabNamed("Chứng từ - Bút toán")).click();
const afterPage = await typed();
(await until("nút Hạch toán thông minh", () => buttonNamed("⚡ Hạch toán thông minh"))).click();
const filter = await field('input[placeholder="Lọc nhanh số HĐ, tên hàng, đối tác, tài khoản..."]');
filter.focus();
f8(filter);
f8(filter);
document.querySelector('[role="dialog"] button[aria-label="Đóng"]').click();
await until("hộp đóng", () => !document.querySelector('[role="dialog"]'));
const afterF8 = await typed();
return JSON.stringify({ afterTab, afterPage, afterF8 });
`;

test("in the real window under Xvfb a half-typed voucher outlives a tab and a page switch and F8 in a dialog", async (t) => {
  const unavailable = windowUnavailable();
  if (unavailable) return t.skip(unavailable);
  const { user, standIns, mst } = await startWithCompany(t, 4, "typed-window");
  const { seen, picture } = await windowScript(user, standIns, { name: "typed-window", open: "Kế toán", until: `Công ty MST: ${mst}`, script: WINDOW_DRAFT_SCRIPT });
  assert.deepEqual(seen, { afterTab: KEPT, afterPage: KEPT, afterF8: KEPT });
  console.log(`# window: a voucher draft kept through a tab and a page switch; screenshot ${picture}`);
});
