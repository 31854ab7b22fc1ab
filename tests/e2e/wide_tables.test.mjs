// The wide tables at laptop and desktop widths (1024 × 680, the window's minimum; 1366 × 768; 1920 × 1080) in
// headless Chromium over `sokara --serve`, with generated invoices and the widest invoices the stand-in portal gives
// (downloaded through the app), the vouchers made from them, the smart journal's proposals, the books, listings and
// trial balance of the month, its stock, a fixed asset, the partners and the chart, and a bank statement of as large
// amounts: no amount is ever cut, each invoice's partner shows two dozen characters of its name or more, and each
// row's buttons stay on screen without scrolling sideways; the
// sales list also in the real window at 1280 × 720, and with the bank ledger at 1024 × 680. Screenshots of every table at every width
// go to the artifacts. Everything lives in one fixed month, whatever day the suite runs on.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";

import { generatedCompany, saveCompany, startSession } from "./app_model.mjs";
import { checkAtEveryWidth, faultsInPage, NAME_CHARS_SHOWN, namesShownTooLittle, WIDTHS } from "./layout.mjs";
import { isoDay, monthOf, run, TEST_NOW, WINDOW_SCRIPT_WAITS, windowRun, windowUnavailable } from "./support.mjs";

const WAIT = { timeout: 20000 };
/** The partner's name of each invoice row. */
const PARTNER_NAMES = "tr.invoice-row td.partner > span:first-child";

/**
 * Sokara over `count` generated invoices of the test's month up to its day, and as many of the stand-in portal's
 * widest invoices downloaded over the same days, its one company selected.
 */
async function openWithInvoices(t, count) {
  const first = monthOf(TEST_NOW).first;
  const today = isoDay(TEST_NOW);
  const scenarioDir = mkdtempSync(path.join(tmpdir(), "sokara-e2e-wide-scenario-"));
  t.after(() => rmSync(scenarioDir, { recursive: true, force: true }));
  const scenario = path.join(scenarioDir, "scenario.json");
  writeFileSync(scenario, JSON.stringify({ widest: true, invoice_count: count }));
  const generated = generatedCompany(["--invoices", String(count), "--from", first, "--to", today, "--lines", "2"]);
  const session = await startSession(t, {
    name: "wide",
    browser: { viewport: WIDTHS[0] },
    env: { SOKARA_SIDECAR_SCENARIO: scenario },
    prepare: generated.prepare,
  });
  const { company } = generated;
  const { app } = session;
  await app.addCompanyButton.waitFor(WAIT);
  await saveCompany(app, company);
  const synced = await app.invoke("dong_bo_gdt_lan_dau", { mst: company.mst, tuNgay: first, denNgay: today });
  assert.equal(synced.ok && synced.value.success, true, JSON.stringify(synced).slice(0, 500));
  await app.page.reload();
  await app.selectedCompany(company.ten).waitFor(WAIT);
  return { ...session, company, scenario };
}

/** A statement whose payments are as large as the stand-in's widest invoices, its balances in the tens of billions. */
const LONG_STATEMENT = [
  "02/11/2026;FT26306001;Nhan tien Cong ty Co phan Thuong mai va Dich vu Truong Nguyen thanh toan HD 98019999;0;48.626.995.200,00;48.626.995.200,00",
  "05/11/2026;FT26309002;Thanh toan HD 98049998 Doanh nghiep tu nhan Thuong mai va Dich vu Truong Nguyen;1.848.000.000,00;0;46.778.995.200,00",
  "09/11/2026;FT26313003;Chi tra tien thue van phong thang 11;1.848.000.000,00;0;44.930.995.200,00",
  "16/11/2026;FT26320004;Nhan tien ban hang HD 98159999;0;1.848.000.000,00;46.778.995.200,00",
].join("\n");

test("the invoice lists and the accounting tables keep amounts whole and row buttons on screen", async (t) => {
  const { app, company } = await openWithInvoices(t, 60);
  const { page } = app;

  for (const label of ["Hóa đơn bán ra", "Hóa đơn mua vào"]) {
    await app.openPage(label);
    await page.locator("tr.invoice-row").first().waitFor(WAIT);
    await checkAtEveryWidth(page, label === "Hóa đơn bán ra" ? "sales" : "purchases", {
      everyColumn: ".invoice-scroll",
      names: PARTNER_NAMES,
    });
  }

  // The watchdog's scan of the purchases just shown, its table and its closing button.
  await app.button("🛡️ Giám Sát 24/7 (Watchdog)").click();
  const watchdog = page.getByRole("dialog");
  await watchdog.locator(".watchdog-table table").waitFor(WAIT);
  await watchdog.getByRole("button", { name: "Quét lại" }).waitFor(WAIT);
  await checkAtEveryWidth(page, "watchdog", { inWindow: "[role=dialog] .watchdog-foot button" });
  await page.keyboard.press("Escape");
  await watchdog.waitFor({ state: "detached", ...WAIT });

  await app.openPage("Kế toán");
  const tabs = page.locator("nav.tab-bar");
  await tabs.getByRole("button", { name: "Chứng từ - Bút toán", exact: true }).click();
  await app.button("Sinh từ HĐ bán ra").click();
  await page.locator(".notice[role=status]").getByText(/^Đã sinh [1-9]\d* chứng từ/).waitFor(WAIT);
  await page.locator("td.num").first().waitFor(WAIT);
  await checkAtEveryWidth(page, "vouchers");

  await app.button("⚡ Hạch toán thông minh").click();
  const dialog = page.getByRole("dialog");
  await dialog.locator("tbody td.num").first().waitFor(WAIT);
  await checkAtEveryWidth(page, "smart-journal", { inWindow: "[role=dialog] .dialog-foot button" });
  await dialog.getByTitle("Đóng", { exact: true }).click();
  await dialog.waitFor({ state: "detached", ...WAIT });

  await tabs.getByRole("button", { name: "Sổ sách", exact: true }).click();
  await app.button("Sổ nhật ký chung").click();
  await page.locator("td.num").first().waitFor(WAIT);
  await checkAtEveryWidth(page, "books");
  await page.getByPlaceholder("Số TK (vd 111)").fill("131");
  await app.button("Sổ cái TK").click();
  await page.getByText("131", { exact: false }).first().waitFor(WAIT);
  await page.locator("td.num").first().waitFor(WAIT);
  await checkAtEveryWidth(page, "ledger-131");

  // The tax listings and the trial balance of the month.
  await tabs.getByRole("button", { name: "Báo cáo & BCTC", exact: true }).click();
  for (const [button, name] of [["Bảng kê bán ra", "vat-sales"], ["Bảng kê mua vào", "vat-purchases"], ["Cân đối phát sinh", "trial-balance"]]) {
    await app.button(button).click();
    await page.locator("td.num").first().waitFor(WAIT);
    await checkAtEveryWidth(page, name);
  }

  // The stock received from the purchases, a fixed asset as dear as the widest invoices, and the partners and the chart.
  const { mst } = company;
  const first = monthOf(TEST_NOW).first;
  for (const [cmd, args] of [
    ["ke_toan_sync_kho_tu_hoa_don_mua", { mst, tuNgay: first, denNgay: isoDay(TEST_NOW) }],
    [
      "ke_toan_upsert_tscd",
      {
        params: {
          mst_cty: mst, ma_ts: "TS-NHA-XUONG-01", ten: "Nhà xưởng sản xuất và kho thành phẩm khu công nghiệp Trường Nguyên",
          nguyen_gia: 48_626_995_200, so_thang_kh: 120, ngay_su_dung: first, tk_ts: "211", tk_kh: "214", tk_chi_phi: "642",
        },
      },
    ],
  ]) {
    const reply = await app.invoke(cmd, args);
    assert.equal(reply.ok && reply.value.success, true, `${cmd}: ${JSON.stringify(reply).slice(0, 300)}`);
  }
  for (const [tab, name] of [
    ["Vật tư - Hàng hóa", "items"],
    ["TSCĐ - Khấu hao", "fixed-assets"],
    ["Đối tượng", "partners"],
    ["Hệ thống tài khoản", "accounts"],
  ]) {
    await tabs.getByRole("button", { name: tab, exact: true }).click();
    await page.locator("tbody tr").first().waitFor(WAIT);
    await checkAtEveryWidth(page, name);
  }

  // The bank ledger of a statement whose payments are as large as the stand-in's widest invoices, with balances in
  // the tens of billions: whole balances and the matching state in view at every width.
  await app.openPage("Sổ phụ ngân hàng");
  await app.button("Import Sao kê (Excel/CSV)").click();
  const importer = page.getByRole("dialog", { name: "Import Sao Kê Ngân Hàng (CSV / TSV)" });
  await importer
    .getByLabel("Dán nội dung Sao kê (hỗ trợ copy từ file Excel hoặc CSV xuất từ Internet Banking):")
    .fill(LONG_STATEMENT);
  await importer.getByRole("button", { name: "Nạp dữ liệu vào Sổ phụ" }).click();
  await page.getByText("Tổng: 4 giao dịch").waitFor(WAIT);
  await checkAtEveryWidth(page, "bank-ledger-long", { everyColumn: ".bank-table-scroll" });
});

// A list in the real window at its minimum size, as the body of an async function run in the page: it waits for a
// row matching ROW, then resolves with what a user could not read and the widths of the box BOX (what it holds and
// the room it has), as JSON, once the list has settled with nothing cut and every column in view (or as it is after
// 20 s).
const windowListScript = (row, box, names = null) => String.raw`
${WINDOW_SCRIPT_WAITS}
await until("dòng nào của danh sách", () => document.querySelector(${JSON.stringify(row)}));
const measure = async () => {
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const list = document.querySelector(${JSON.stringify(box)});
  const shortNames = ${names ? `(${namesShownTooLittle})(${JSON.stringify([names, NAME_CHARS_SHOWN])})` : "[]"};
  return { faults: [...(${faultsInPage})(), ...shortNames], fits: list.scrollWidth <= list.clientWidth };
};
const seen = await settled(measure, { faults: [], fits: true });
const list = document.querySelector(${JSON.stringify(box)});
return JSON.stringify({ ...seen, scroll: list.scrollWidth, room: list.clientWidth, size: [innerWidth, innerHeight] });
`;

test("in the real window at 1024 x 680 and 1280 x 720 the sales list keeps amounts and names whole, every column and each row's buttons in view", async (t) => {
  const unavailable = windowUnavailable();
  if (unavailable) return t.skip(unavailable);
  // The invoices and the company come through the bridge; the window then opens on the same folders.
  const { user, standIns, scenario } = await openWithInvoices(t, 60);
  const script = path.join(user.home, "list-script.js");
  writeFileSync(script, windowListScript("tr.invoice-row", ".invoice-scroll", PARTNER_NAMES));
  for (const size of ["1024x680", "1280x720"]) {
    const env = {
      ...user.env,
      SOKARA_RESOURCE_DIR: standIns.resourceDir,
      SOKARA_SIDECAR_SCENARIO: scenario,
      SOKARA_WINDOW_SNAPSHOT_OPEN: "Hóa đơn bán ra",
      SOKARA_WINDOW_SNAPSHOT_SIZE: size,
      SOKARA_WINDOW_SNAPSHOT_SCRIPT: script,
    };
    const { result, report, shot } = await windowRun(env, `wide-window-sales-${size}`);
    assert.equal(result.code, 0, `sokara ended with ${result.code ?? result.signal}; stderr:\n${result.stderr}\n${result.stdout.slice(-2000)}`);
    const seen = JSON.parse(report.script);
    assert.deepEqual(seen.faults, [], `at ${size}`);
    assert.ok(seen.scroll <= seen.room, `every column in view at ${size} (${seen.scroll} > ${seen.room})`);
    console.log(`# window: sales list at ${seen.size.join(" x ")} read whole; screenshot ${shot}`);
  }
});

test("in the real window at 1024 x 680 the bank ledger keeps whole balances and its matching state in view", async (t) => {
  const unavailable = windowUnavailable();
  if (unavailable) return t.skip(unavailable);
  const { app, user, standIns, scenario, company } = await openWithInvoices(t, 60);
  const input = { mst: company.mst, ngan_hang: "Vietcombank", so_tai_khoan: "TK-CHINH", chu_tai_khoan: "CONG TY", csv_content: LONG_STATEMENT };
  const imported = await app.invoke("ke_toan_import_sao_ke_ngan_hang", { input });
  assert.equal(imported.ok && imported.value.success, true, JSON.stringify(imported).slice(0, 300));
  const script = path.join(user.home, "ledger-script.js");
  writeFileSync(script, windowListScript("table.bank-ledger tbody td.num", ".bank-table-scroll"));
  const env = {
    ...user.env,
    SOKARA_RESOURCE_DIR: standIns.resourceDir,
    SOKARA_SIDECAR_SCENARIO: scenario,
    SOKARA_WINDOW_SNAPSHOT_OPEN: "Sổ phụ ngân hàng",
    SOKARA_WINDOW_SNAPSHOT_SIZE: "1024x680",
    SOKARA_WINDOW_SNAPSHOT_SCRIPT: script,
  };
  const { result, report, shot } = await windowRun(env, "wide-window-bank-1024");
  assert.equal(result.code, 0, `sokara ended with ${result.code ?? result.signal}; stderr:\n${result.stderr}\n${result.stdout.slice(-2000)}`);
  const seen = JSON.parse(report.script);
  assert.deepEqual(seen.faults, []);
  assert.ok(seen.scroll <= seen.room, `every column in view (${seen.scroll} > ${seen.room})`);
  console.log(`# window: bank ledger at ${seen.size.join(" x ")} read whole; screenshot ${shot}`);
});
