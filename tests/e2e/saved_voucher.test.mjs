// A saved voucher is never back as a draft, over the bridge in headless Chromium: "Ghi sổ" with its answer held back
// on the way from the bridge (the test's own routing) while the user opens "Sổ sách"; back on the vouchers the form
// is gone and no draft is kept, and the store holds the voucher once. The same number typed again is refused in
// Vietnamese and stored nothing; a voucher dated in a year no book holds is refused by its field and sent nowhere.
// The same once in the real window under Xvfb.
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";

import { notice, shot, startWithCompany, tab, WAIT } from "./accounting_model.mjs";
import { expectCount, expectEqual, run, WINDOW_SCRIPT_WAITS, windowScript, windowUnavailable } from "./support.mjs";

const HOLD_MS = 4000;

/** Runs one query on the company's database and gives its output. */
async function sql(user, query) {
  const done = await run("sqlite3", [path.join(user.dataDir, "sokara.db"), query], { env: user.env, timeoutMs: 20000 });
  assert.equal(done.code, 0, done.stderr);
  return done.stdout.trim();
}

/** Holds the answers of the page's calls of `cmd` for HOLD_MS on their way back from the bridge. */
async function holdAnswers(page, cmd) {
  await page.route("**/__ipc/invoke", async (route) => {
    let name = "";
    try {
      name = route.request().postDataJSON()?.cmd ?? "";
    } catch {
      // Not a call of the call layer.
    }
    if (name !== cmd) return route.continue();
    const response = await route.fetch();
    await new Promise((r) => setTimeout(r, HOLD_MS));
    await route.fulfill({ response });
  });
}

async function typeVoucher(page, soCt, ngay) {
  await page.keyboard.press("F2");
  await page.getByPlaceholder("Số CT").fill(soCt);
  await page.getByLabel("Ngày chứng từ", { exact: true }).fill(ngay);
  await page.getByLabel("TK Nợ dòng 1").fill("111");
  await page.getByLabel("TK Có dòng 1").fill("511");
  await page.getByLabel("Số tiền dòng 1").fill("990000");
}

test("a voucher saved while the books are open comes back as no draft; its number again is refused in words", async (t) => {
  const { app, mst, user } = await startWithCompany(t, 2, "saved-voucher");
  const page = app.page;
  const calls = app.recordCalls();
  const saves = () => calls.filter((c) => c?.cmd === "ke_toan_save_chung_tu").length;
  await holdAnswers(page, "ke_toan_save_chung_tu");

  await tab(app, "Chứng từ - Bút toán").click();
  await page.getByText("Chưa có chứng từ trong kỳ").waitFor(WAIT);
  await typeVoucher(page, "PKT-GIU-01", "14/03/2025");
  await app.button("Ghi sổ").click();
  await page.getByRole("button", { name: "Đang ghi sổ..." }).waitFor(WAIT);
  // Away while the answer is on its way.
  await tab(app, "Sổ sách").click();
  await app.button("Sổ nhật ký chung").waitFor(WAIT);
  await notice(page).getByText("Đã lưu chứng từ", { exact: true }).waitFor({ timeout: HOLD_MS + 20000 });
  await tab(app, "Chứng từ - Bút toán").click();
  await page.getByRole("button", { name: "Thêm (F2)" }).waitFor(WAIT);
  await page.locator(".entry-grid").waitFor({ state: "detached", ...WAIT });
  await page.getByText("Chứng từ nháp", { exact: false }).waitFor({ state: "detached", ...WAIT });
  await expectEqual(
    () => page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("sokara-draft:voucher")).length),
    0,
    "no draft is kept",
  );
  await page.reload();
  await app.openPage("Kế toán");
  await tab(app, "Chứng từ - Bút toán").click();
  await page.getByRole("button", { name: "Thêm (F2)" }).waitFor(WAIT);
  await page.keyboard.press("F2");
  await page.getByPlaceholder("Số CT").waitFor(WAIT);
  await expectEqual(() => page.getByPlaceholder("Số CT").inputValue(), "", "the saved voucher is not typed in again");
  assert.equal(await sql(user, `SELECT count(*) FROM chung_tu WHERE mst_cty = '${mst}' AND so_ct = 'PKT-GIU-01';`), "1");

  // The number again: refused with the back end's words, nothing stored, the form keeps what was typed.
  await page.unroute("**/__ipc/invoke");
  await typeVoucher(page, "PKT-GIU-01", "15/03/2025");
  await app.button("Ghi sổ").click();
  const taken = "Số chứng từ PKT-GIU-01 đã có trong sổ (loại PKT) — hãy đặt số khác";
  await notice(page).getByText(taken, { exact: true }).waitFor(WAIT);
  await expectEqual(() => notice(page).getAttribute("role"), "alert");
  await expectCount(page.getByText(/UNIQUE constraint/), 0, "no words of the database");
  await expectEqual(() => page.getByPlaceholder("Số CT").inputValue(), "PKT-GIU-01");
  assert.equal(await sql(user, `SELECT count(*) FROM chung_tu WHERE mst_cty = '${mst}' AND so_ct = 'PKT-GIU-01';`), "1");
  await shot(page, "saved-voucher-number-taken");
  // The error stays until it is closed.
  await page.waitForTimeout(7000);
  await notice(page).getByText(taken, { exact: true }).waitFor(WAIT);
  await notice(page).getByRole("button", { name: "Đóng thông báo" }).click();
  await notice(page).waitFor({ state: "detached", ...WAIT });

  // A year no book holds: the field says so and nothing is sent.
  const before = saves();
  await page.getByPlaceholder("Số CT").fill("PKT-NAM-1026");
  await page.getByLabel("Ngày chứng từ", { exact: true }).fill("01/12/1026");
  const reason = "Năm 1026 nằm ngoài sổ sách: chỉ nhận năm từ 1900 đến 2099";
  await page.locator(".date-input-reason").getByText(reason, { exact: true }).waitFor(WAIT);
  await app.button("Ghi sổ").click();
  await notice(page).getByText(`Ngày chứng từ: ${reason}`, { exact: true }).waitFor(WAIT);
  assert.equal(saves(), before, "nothing is sent for a year no book holds");
  assert.equal(await sql(user, `SELECT count(*) FROM chung_tu WHERE mst_cty = '${mst}' AND ngay_ct < '1900-01-01';`), "0");
});

// What a user does in the real window, as the body of an async function run in the page: a voucher saved, the books
// opened and left, the same number typed and saved again, then a year no book holds typed. It resolves with what it
// saw, as JSON.
const WINDOW_SAVE_SCRIPT = String.raw`
${WINDOW_SCRIPT_WAITS}
const buttonNamed = (name, scope = document) => [...scope.querySelectorAll("button")].find((b) => b.textContent.trim() === name);
const tabNamed = (name) => [...document.querySelectorAll("nav.tab-bar button")].find((b) => b.textContent === name);
const type = (el, value) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, value);
  el.dispatchEvent(new Event("input", { bubbles: true }));
};
const notice = () => document.querySelector("section.page > .notice");
const fill = async (soCt, ngay) => {
  (await until("nút Thêm", () => buttonNamed("Thêm (F2)"))).click();
  type(await until("ô Số CT", () => document.querySelector('input[placeholder="Số CT"]')), soCt);
  type(document.querySelector('input[aria-label="Ngày chứng từ"]'), ngay);
  type(document.querySelector('input[aria-label="TK Nợ dòng 1"]'), "111");
  type(document.querySelector('input[aria-label="TK Có dòng 1"]'), "511");
  type(document.querySelector('input[aria-label="Số tiền dòng 1"]'), "450000");
};
(await until("thẻ Chứng từ", () => tabNamed("Chứng từ - Bút toán"))).click();
await fill("PKT-CUA-SO-2", "14/03/2025");
buttonNamed("Ghi sổ").click();
const saved = await until("thông báo lưu", () => notice()?.textContent === "Đã lưu chứng từ" && notice().textContent);
(await until("thẻ Sổ sách", () => tabNamed("Sổ sách"))).click();
await until("sổ nhật ký", () => buttonNamed("Sổ nhật ký chung"));
tabNamed("Chứng từ - Bút toán").click();
await until("nút Thêm", () => buttonNamed("Thêm (F2)"));
const draftBack = await settled(() => !!document.querySelector(".entry-grid"), false);
await fill("PKT-CUA-SO-2", "15/03/2025");
buttonNamed("Ghi sổ").click();
const taken = await until("số đã có", () => notice()?.getAttribute("role") === "alert" && notice().textContent);
type(document.querySelector('input[aria-label="Ngày chứng từ"]'), "01/12/1026");
const reason = await until("lý do của ô ngày", () => document.querySelector(".date-input-reason")?.textContent);
return JSON.stringify({ saved, draftBack, taken, reason });
`;

test("in the real window under Xvfb a saved voucher is not back as a draft, its number again is refused, 1026 too", async (t) => {
  const unavailable = windowUnavailable();
  if (unavailable) return t.skip(unavailable);
  const { user, standIns, mst } = await startWithCompany(t, 2, "saved-voucher-window");
  const { seen, picture } = await windowScript(user, standIns, { name: "saved-voucher-window", open: "Kế toán", until: `Công ty MST: ${mst}`, script: WINDOW_SAVE_SCRIPT });
  assert.deepEqual(seen, {
    saved: "Đã lưu chứng từ",
    draftBack: false,
    taken: "Số chứng từ PKT-CUA-SO-2 đã có trong sổ (loại PKT) — hãy đặt số khác",
    reason: "Năm 1026 nằm ngoài sổ sách: chỉ nhận năm từ 1900 đến 2099",
  });
  assert.equal(await sql(user, `SELECT count(*) FROM chung_tu WHERE mst_cty = '${mst}' AND so_ct = 'PKT-CUA-SO-2';`), "1");
  console.log(`# window: saved voucher, taken number and year refused; screenshot ${picture}`);
});
