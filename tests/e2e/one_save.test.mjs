// One click, one save, over the bridge in headless Chromium: with the page's writes held back on their way to the
// bridge (the test's own routing, nothing of the program's), every button that writes is disabled and says it is
// working while its call runs, a second click sends nothing, and the voucher is saved once with "Đã lưu chứng từ" as
// the last notice, never the duplicate's refusal.
import assert from "node:assert/strict";
import { test } from "node:test";

import { notice, startWithCompany, tab, WAIT } from "./accounting_model.mjs";
import { expectEqual } from "./support.mjs";

const HOLD_MS = 1500;

/** Holds the page's calls of `commands` for HOLD_MS before they reach the bridge. */
async function holdWrites(page, commands) {
  await page.route("**/__ipc/invoke", async (route) => {
    let cmd = "";
    try {
      cmd = route.request().postDataJSON()?.cmd ?? "";
    } catch {
      // Not a call of the call layer.
    }
    if (commands.includes(cmd)) await new Promise((r) => setTimeout(r, HOLD_MS));
    await route.continue();
  });
}

/**
 * Clicks `button`, sees it disabled and saying `working` while its call is held, then clicks the same element again
 * (its name changes while it works, so the element is held, not found again).
 */
async function clickTwice(button, working) {
  const element = await button.elementHandle();
  await element.click();
  await element.waitForElementState("disabled", { timeout: HOLD_MS });
  await expectEqual(async () => (await element.innerText()).trim(), working, "the button says it works", { timeout: HOLD_MS });
  // A second press as a user gives it: on the same spot, whatever the button's state.
  await element.click({ force: true, noWaitAfter: true });
}

test("every button that writes works once per click and says so while its call runs", async (t) => {
  const { app, mst } = await startWithCompany(t, 2, "one-save");
  const page = app.page;
  const calls = app.recordCalls();
  const sent = (cmd) => calls.filter((c) => c?.cmd === cmd).length;
  await holdWrites(page, ["ke_toan_seed_tai_khoan", "ke_toan_upsert_tai_khoan", "ke_toan_save_chung_tu", "ke_toan_khoa_so"]);

  // Seeding the chart of accounts.
  const seed = page.getByRole("button", { name: "Tạo hệ thống TK mẫu (TT200)" });
  await clickTwice(seed, "Đang xử lý...");
  await notice(page).getByText(/^Đã tạo \d+ tài khoản mẫu$/).waitFor(WAIT);
  assert.equal(sent("ke_toan_seed_tai_khoan"), 1);

  // An account saved from the add form.
  await page.getByPlaceholder("Số TK").fill("1388");
  await page.getByPlaceholder("Tên tài khoản").fill("Phải thu khác - thử");
  const saveAccount = page.getByRole("button", { name: "Lưu", exact: true });
  await clickTwice(saveAccount, "Đang lưu...");
  await notice(page).getByText("Đã lưu tài khoản", { exact: true }).waitFor(WAIT);
  assert.equal(sent("ke_toan_upsert_tai_khoan"), 1);

  // The voucher of the issue: "Ghi sổ" pressed twice during a slow save.
  await tab(app, "Chứng từ - Bút toán").click();
  await page.keyboard.press("F2");
  await page.getByPlaceholder("Số CT").fill("PKT-MOT-LAN");
  await page.getByLabel("Ngày chứng từ", { exact: true }).fill("14/03/2025");
  await page.getByLabel("TK Nợ dòng 1").fill("111");
  await page.getByLabel("TK Có dòng 1").fill("511");
  await page.getByLabel("Số tiền dòng 1").fill("990000");
  const post = page.getByRole("button", { name: "Ghi sổ", exact: true });
  await clickTwice(post, "Đang ghi sổ...");
  await notice(page).getByText("Đã lưu chứng từ", { exact: true }).waitFor(WAIT);
  // Long enough for a second save's answer to have come, had there been one.
  await page.waitForTimeout(HOLD_MS + 500);
  await expectEqual(() => notice(page).innerText(), "Đã lưu chứng từ", "the last notice is the save's");
  assert.equal(sent("ke_toan_save_chung_tu"), 1);
  const listed = await app.invoke("ke_toan_list_chung_tu", { mst, tuNgay: "2025-03-01", denNgay: "2025-03-31" });
  assert.equal(listed.value.data.filter((v) => v.so_ct === "PKT-MOT-LAN").length, 1);

  // Locking a month.
  await tab(app, "Kết chuyển - Khóa sổ").click();
  await page.getByLabel("Kỳ khóa sổ").fill("02/2025");
  const lock = page.getByRole("button", { name: "Khóa kỳ", exact: true });
  await clickTwice(lock, "Đang khóa kỳ...");
  await notice(page).getByText("Đã khóa kỳ 02/2025", { exact: true }).waitFor(WAIT);
  assert.equal(sent("ke_toan_khoa_so"), 1);
});
