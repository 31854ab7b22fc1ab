// What the user must read reaches them and stays, and the keyboard lands where the work is, over the bridge in
// headless Chromium: the template workbook of a month whose portal invoices include some no longer valid says what
// it left out (counted against the database), in the page's status and the island, until the user closes it; on
// the accounting page a warning stays past the time a success goes, F2 puts the keyboard in the new voucher's first
// field, the inspection dialog holds the keyboard while it scans, and the books of an empty period say so.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";

import { notice, shot, startWithCompany, tab, WAIT } from "./accounting_model.mjs";
import { generatedCompany, saveCompany, startSession } from "./app_model.mjs";
import { expectEqual, expectMatch, isoDay, monthOf, run, TEST_NOW } from "./support.mjs";

test("the template workbook says what it left out, and the note stays until it is closed", async (t) => {
  const first = monthOf(TEST_NOW).first;
  const today = isoDay(TEST_NOW);
  const shell = mkdtempSync(path.join(tmpdir(), "sokara-e2e-notes-shell-"));
  t.after(() => rmSync(shell, { recursive: true, force: true }));
  const generated = generatedCompany(["--invoices", "4", "--from", first, "--to", today, "--lines", "2"]);
  const { app, user } = await startSession(t, { name: "workbook-notes", env: { SOKARA_TEST_SHELL: shell }, prepare: generated.prepare });
  const page = app.page;
  const { company } = generated;
  await app.addCompanyButton.waitFor(WAIT);
  await saveCompany(app, company);
  // The month's invoices from the stand-in portal, some of them replaced by later ones there.
  const synced = await app.invoke("dong_bo_gdt_lan_dau", { mst: company.mst, tuNgay: first, denNgay: today });
  assert.equal(synced.ok && synced.value.success, true, JSON.stringify(synced).slice(0, 500));
  await page.reload();
  await app.selectedCompany(company.ten).waitFor(WAIT);

  // What the database holds for the list's month: the invoices no longer valid, by the status the portal gave.
  const sql = `SELECT SUM(trang_thai = 'Hóa đơn đã bị hủy'), SUM(trang_thai = 'Hóa đơn đã bị thay thế') FROM hoa_don
    WHERE mst_cty = '${company.mst}' AND chieu = 'ban_ra' AND ngay_hd BETWEEN '${first}' AND '${monthOf(TEST_NOW).last}'`;
  const counted = await run("sqlite3", ["-separator", " ", path.join(user.dataDir, "sokara.db"), sql], { env: user.env, timeoutMs: 20000 });
  assert.equal(counted.code, 0, counted.stderr);
  const [cancelled, replaced] = counted.stdout.trim().split(" ").map((n) => Number(n || 0));
  assert.ok(cancelled + replaced > 0, "the month holds invoices no longer valid");
  const reasons = [cancelled && `${cancelled} hóa đơn đã bị hủy`, replaced && `${replaced} hóa đơn đã bị thay thế`].filter(Boolean);
  const leftOut = `Bỏ qua ${cancelled + replaced} hóa đơn không còn hiệu lực: ${reasons.join(", ")}`;

  await app.openPage("Hóa đơn bán ra");
  await page.locator("tr.invoice-row").first().waitFor(WAIT);
  const folder = path.join(user.home, "xuat-excel");
  mkdirSync(folder, { recursive: true });
  writeFileSync(path.join(shell, "dialog-answers.json"), JSON.stringify([folder]));
  await app.button("Xuất mẫu Excel").click();
  const status = page.locator(".invoice-page > .notice");
  await status.locator("li").first().waitFor(WAIT);
  await expectMatch(() => status.getAttribute("class"), /notice-warning/);
  const notes = await status.locator("li").allInnerTexts();
  assert.ok(notes.some((n) => n.startsWith(leftOut)), `${JSON.stringify(notes)} names ${leftOut}`);
  await expectMatch(() => page.locator(".island").innerText(), /lưu ý cần xem/);
  await shot(page, "workbook-notes");

  // Past the time a success goes, the note is still there; it goes when the user closes it.
  await page.waitForTimeout(7000);
  assert.ok((await status.innerText()).includes(leftOut));
  await status.getByRole("button", { name: "Đóng thông báo" }).click();
  await status.waitFor({ state: "detached", ...WAIT });
});

test("the accounting page keeps a warning, puts the keyboard where the work is and says an empty period is empty", async (t) => {
  const { app } = await startWithCompany(t, 2, "notices-keyboard");
  const page = app.page;
  const focused = () => page.evaluate(() => document.activeElement?.getAttribute("placeholder") ?? document.activeElement?.getAttribute("aria-label") ?? "");

  // A form refused is a warning: still there after the time a success goes, until it is closed.
  await app.button("Lưu").click();
  await notice(page).getByText("Nhập số và tên tài khoản", { exact: true }).waitFor(WAIT);
  await page.waitForTimeout(5000);
  await expectEqual(() => notice(page).innerText(), "Nhập số và tên tài khoản");
  await notice(page).getByRole("button", { name: "Đóng thông báo" }).click();
  await notice(page).waitFor({ state: "detached", ...WAIT });

  // F2 opens a new voucher with the keyboard in its first field.
  await tab(app, "Chứng từ - Bút toán").click();
  await page.getByText("Chưa có chứng từ trong kỳ").waitFor(WAIT);
  await page.keyboard.press("F2");
  await expectEqual(focused, "Số CT", "after F2");
  await page.keyboard.type("PKT-F2");
  await expectEqual(() => page.getByPlaceholder("Số CT").inputValue(), "PKT-F2");

  // The inspection dialog holds the keyboard from its opening scan on: Tab stays inside it.
  await page.getByRole("button", { name: /Thanh Tra Thuế Ảo & Zalo Bot/ }).click();
  const inspection = page.getByRole("dialog", { name: /Phòng Thanh Tra Thuế Ảo/ });
  await inspection.waitFor(WAIT);
  const inDialog = () => inspection.evaluate((d) => d.contains(document.activeElement) && !document.activeElement.matches(":disabled"));
  await expectEqual(inDialog, true, "while it scans");
  await notice(page).getByText(/^Đã hoàn thành rà soát thuế!/).waitFor(WAIT);
  await expectEqual(inDialog, true, "after the scan");
  await page.keyboard.press("Tab");
  await expectEqual(inDialog, true, "after Tab");
  await page.keyboard.press("Escape");
  await inspection.waitFor({ state: "detached", ...WAIT });

  // The books of a period with nothing booked say so.
  await tab(app, "Sổ sách").click();
  await page.getByLabel("Từ ngày", { exact: true }).fill("01/01/2024");
  await page.getByLabel("Đến ngày", { exact: true }).fill("31/01/2024");
  await app.button("Sổ nhật ký chung").click();
  await page.getByText("Không có bút toán nào trong kỳ", { exact: true }).waitFor(WAIT);
  await page.getByPlaceholder("Số TK (vd 111)").fill("111");
  await app.button("Sổ cái TK").click();
  await page.getByText("Tài khoản 111 không có phát sinh trong kỳ", { exact: true }).waitFor(WAIT);
  await shot(page, "books-empty-period");
});
