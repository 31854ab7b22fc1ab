// The tax-portal page in headless Chromium over `sokara --serve` with the stand-in portal sidecar: the batch station
// opens with every company selected and its stock run answers per company; a search on the portal keeps the company's dossiers on this computer and lists
// them once the date filter covers their filing dates; a dossier's stored progress opens in its detail, and a
// dossier without a file is downloaded in the background and opens on its saved file.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";

import { startSession } from "./app_model.mjs";
import { checkAtEveryWidth } from "./layout.mjs";
import { artifacts, eventually, expectCount, expectEqual, expectMatch } from "./support.mjs";

const WAIT = { timeout: 20000 };
const COMPANY = { mst: "0101234567", ten: "Công ty Alpha" };
const FILE_NAME = "BCTC_2023_0101234567.xml";

const shot = async (page, name) => {
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, `tax-portal-${name}.png`), fullPage: true });
};

/** A sidecar scenario file with these scripted steps, removed after `t`. */
function scenario(t, steps) {
  const folder = mkdtempSync(path.join(tmpdir(), "sokara-e2e-tax-portal-"));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  const file = path.join(folder, "scenario.json");
  writeFileSync(file, JSON.stringify({ steps }));
  return { SOKARA_SIDECAR_SCENARIO: file };
}

/** The stand-in portal hands out a file for any dossier asked for (its own demo data has files for two of four). */
function downloadScenario(t) {
  const bytes = Buffer.from("<?xml version=\"1.0\"?><HSoThueDTu/>", "utf8").toString("base64");
  return scenario(t, [
    { action: "tax_download", repeat: true, reply: { success: true, data: { bytes_base64: bytes, file_name: FILE_NAME } } },
  ]);
}

/** A bridge with the company saved and the tax-portal page open. */
async function openTaxPortal(t, env) {
  const { app } = await startSession(t, { name: "tax-portal", env });
  await app.addCompanyButton.waitFor(WAIT);
  const saved = await app.invoke("luu_cau_hinh", { tenCty: COMPANY.ten, mst: COMPANY.mst, matKhau: "mk", thuMucLuu: null });
  assert.equal(saved.ok && saved.value.success, true, JSON.stringify(saved));
  await app.page.reload();
  await app.selectedCompany(COMPANY.ten).waitFor(WAIT);
  await app.openPage("Thuế điện tử");
  await app.heading("Tra cứu hồ sơ Thuế điện tử").waitFor(WAIT);
  return app;
}

test("a portal search lists the dossiers, one opens its progress and another downloads", async (t) => {
  const app = await openTaxPortal(t, downloadScenario(t));
  const { page } = app;
  await page.getByText("Chưa có hồ sơ Thuế điện tử", { exact: true }).waitFor(WAIT);
  await page.getByText("~/.local/share/com.sokara.app/ho-so-thue-dien-tu/").first().waitFor(WAIT);

  // The batch station opens with every company selected; "Chọn tất cả" then clears the selection.
  await app.button("Mở Trạm Batch Hàng Loạt").click();
  const station = page.getByRole("dialog", { name: "Trạm Tự Động Hóa Hàng Loạt (Batch Multi-MST Factory)" });
  await station.getByText("Đã chọn 1 MST").waitFor(WAIT);
  await station.getByLabel("Chọn tất cả (1 Doanh nghiệp)").uncheck();
  await station.getByText("Đã chọn 0 MST").waitFor(WAIT);
  await expectEqual(() => station.getByRole("button", { name: "⚡ Hạch Toán Hàng Loạt" }).isDisabled(), true, "no batch of no company");
  await expectEqual(() => station.getByRole("button", { name: "📦 Đồng Bộ Kho Hàng Loạt" }).isDisabled(), true, "no stock run of no company");
  await shot(page, "batch");
  // The stock run over the company, which has no purchase invoices yet: it succeeds with no receipt.
  await station.getByLabel("Chọn tất cả (1 Doanh nghiệp)").check();
  await station.getByRole("button", { name: "📦 Đồng Bộ Kho Hàng Loạt" }).click();
  const companyRow = station.locator("table tbody tr").filter({ hasText: COMPANY.mst });
  await companyRow.getByText("Đã tạo 0 phiếu nhập kho").waitFor(WAIT);
  await companyRow.getByText(COMPANY.ten, { exact: true }).waitFor(WAIT);
  await station.getByText("Thành công 100%").waitFor(WAIT);
  await station.getByText("Khớp hoàn hảo với HĐ gốc", { exact: true }).waitFor(WAIT);
  await shot(page, "batch-stock");
  await station.locator(".modal-actions").getByRole("button", { name: "Đóng" }).click();
  await station.waitFor({ state: "detached", ...WAIT });

  await app.button("Mở cổng & tra cứu").click();
  await page.getByText("Đã lưu trên máy 4/4 hồ sơ · File 2", { exact: true }).waitFor(WAIT);
  // The stand-in's dossiers were filed in 2024: the table opens on a window that holds them all.
  await page.getByText("4/4 hồ sơ đã lưu trên máy").waitFor(WAIT);
  await eventually(async () => assert.notEqual(await page.getByLabel("Từ ngày", { exact: true }).inputValue(), "", "a start day is set"));
  const rows = page.locator("table.dossier-table tbody tr");
  await expectCount(rows, 4, "the four dossiers listed");
  await expectCount(page.getByText("Đã tải", { exact: true }), 2, "two with their files");
  await shot(page, "list");
  await checkAtEveryWidth(page, "dossiers");

  // The first dossier's detail is read from this computer: its steps are there.
  await rows.nth(0).getByRole("button", { name: "Xem chi tiết (ưu tiên bản trên máy)" }).click();
  const dialog = page.getByRole("dialog", { name: "Chi tiết hồ sơ" });
  await dialog.waitFor(WAIT);
  await dialog.getByText("Trên máy", { exact: true }).waitFor(WAIT);
  await dialog.getByRole("tab", { name: /Tiến trình/ }).click();
  await dialog.getByText("Lịch sử xử lý hồ sơ").waitFor(WAIT);
  await dialog.getByText("Đã nộp", { exact: true }).waitFor(WAIT);
  await shot(page, "detail");
  await dialog.locator(".modal-actions").getByRole("button", { name: "Đóng" }).click();
  await dialog.waitFor({ state: "detached", ...WAIT });

  // A dossier without a file: it downloads in the background and opens on its file.
  const unloaded = rows.filter({ has: page.getByText("Chưa tải", { exact: true }) }).first();
  const code = await expectMatch(async () => (await unloaded.locator("code").innerText()).trim(), /\S/, "a dossier without its file");
  const last = rows.filter({ hasText: code });
  await last.getByRole("button", { name: "Tải hồ sơ về máy (chạy nền)" }).click();
  await page.getByText("Đã lưu file trên máy", { exact: true }).waitFor(WAIT);
  await dialog.waitFor(WAIT);
  await dialog.getByText("Đã lưu trên máy").waitFor(WAIT);
  await expectMatch(() => dialog.locator("code.dossier-path").innerText(), new RegExp(`ho-so-thue-dien-tu/0101234567/${FILE_NAME.replace(".", "\\.")}$`));
  await shot(page, "downloaded");
  await dialog.locator(".modal-actions").getByRole("button", { name: "Đóng" }).click();
  await last.getByRole("button", { name: FILE_NAME }).waitFor(WAIT);
  await expectCount(page.getByText("Đã tải", { exact: true }), 3, "the downloaded dossier counts as downloaded");
});

test("a failed portal search says why and the page can search again", async (t) => {
  const app = await openTaxPortal(t, scenario(t, [{ action: "tax_search", reply: { success: false, error: "Phiên đăng nhập đã hết hạn" } }]));
  const { page } = app;
  await app.button("Mở cổng & tra cứu").click();
  await page.getByText("Tra cứu hồ sơ Thuế điện tử thất bại: Phiên đăng nhập đã hết hạn", { exact: true }).waitFor(WAIT);
  await page.getByText("Chưa có hồ sơ Thuế điện tử", { exact: true }).waitFor(WAIT);
  await expectEqual(() => app.button("Mở cổng & tra cứu").isDisabled(), false, "the page can search again");
  await shot(page, "search-failed");
});
