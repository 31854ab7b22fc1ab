// Every page's visible text in headless Chromium over `sokara --serve`, on a company with a month of invoices
// (generated and downloaded from the stand-in portal), vouchers made from them, stock received from the purchases and a
// fixed asset and the month's cost of goods:
// no date is shown as "YYYY-MM-DD", no amount over 9,999 without its thousands grouped, and none of the codes and
// English words that once reached the user ("HIGH", "hoa_don_mua", "Confidence", "FTS5", "Failed to fetch", ...).
// Then the same of the assistant's parsed e-invoice and documents tab, and of every page whose reads fail.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";

import { generatedCompany, saveCompany, selectCompany, startSession } from "./app_model.mjs";
import { artifacts, eventually, expectEqual, isoDay, monthOf, root, run, TEST_NOW } from "./support.mjs";

const WAIT = { timeout: 20000 };

/** Codes and words of the back end or of developers that a user must never read. */
const RAW = [
  "hoa_don_mua",
  "hoa_don_ban",
  "smart_auto_journal",
  "tinh_gia_von",
  "ket_chuyen",
  "HIGH",
  "CRITICAL",
  "NGUY_HIEM",
  "CANH_BAO",
  "Confidence",
  "tra_cuu",
  "FTS5",
  "redis_ok",
  "local_context",
  "Validate:",
  "Empty reply from server",
  "No such file or directory",
  "crawl/import",
  "invalid args",
  "unreachable",
  "detail=",
];

/**
 * English words that reached the user as the words of a sentence (not as the gloss in parentheses that follows a
 * Vietnamese title): matched whole, in any letter case, and never as a part of a dotted name (a folder such as
 * "~/.local/share/com.sokara.app/", a file such as "app.key").
 */
const ENGLISH = [
  "failed", "fetch", "doc id", "semantic", "offline", "online", "model", "knowledge", "chunk", "embedding", "upload",
  "sync", "history", "session", "backend", "provider", "privacy", "mode", "score", "citation", "citations", "reindex",
  "extract", "parse", "not found", "error", "valid", "invalid", "untrusted", "certificate", "trusted", "verified",
  "gateway", "profile", "default", "unknown", "permission", "denied", "forbidden", "path", "local", "app",
];

/**
 * What the page shows that a user should not read, as "{why}: {text around it}": ISO dates, amounts over 9,999
 * without grouping (beside "đ", "₫" or "đồng", or in an amount cell), short axis amounts like "2850M", raw codes,
 * English words outside a parenthesised gloss. Run in the page with the lists of raw codes and English words.
 */
function faultsInText([raw, english]) {
  const text = document.body.innerText;
  const faults = [];
  const prose = text.replace(/\([^()\n]*\)/g, " ");
  for (const word of english) {
    const re = new RegExp(`(?<![\\p{L}\\d_.])${word.replace(/ /g, "\\s+")}(?![\\p{L}\\d_]|\\.[\\p{L}\\d])`, "giu");
    for (const m of prose.matchAll(re)) {
      faults.push(`English word "${word}": ${prose.slice(Math.max(0, m.index - 30), m.index + m[0].length + 30).replace(/\s+/g, " ")}`);
    }
  }
  const around = (i, n) => text.slice(Math.max(0, i - 30), i + n + 30).replace(/\s+/g, " ");
  for (const m of text.matchAll(/\b(19|20)\d{2}-\d{2}-\d{2}\b/g)) faults.push(`ISO date: ${around(m.index, m[0].length)}`);
  for (const m of text.matchAll(/(?<![\d.,])\d{5,}(?![\d.,])\s?(đ|₫|đồng)(?!\p{L})/gu))
    faults.push(`ungrouped amount: ${around(m.index, m[0].length)}`);
  for (const m of text.matchAll(/(?<![\w.,])\d+M\b/g)) faults.push(`short amount: ${around(m.index, m[0].length)}`);
  for (const cell of document.querySelectorAll("td.num, th.num, .num")) {
    if (cell.getClientRects().length === 0) continue;
    const own = cell.innerText;
    if (/(?<![\d.,])\d{5,}(?![\d.,])/.test(own)) faults.push(`ungrouped amount in a cell: ${own.trim()}`);
  }
  for (const code of raw) {
    let at = text.indexOf(code);
    while (at >= 0) {
      faults.push(`raw code "${code}": ${around(at, code.length)}`);
      at = text.indexOf(code, at + code.length);
    }
  }
  return [...new Set(faults)];
}

/**
 * Waits until the page has drawn what it loads on opening: nothing on it busy, and the same text on two reads a
 * moment apart.
 */
async function drawn(page) {
  let before = null;
  await eventually(
    async () => {
      const text = await page.evaluate(() => (document.querySelector('[aria-busy="true"]') ? null : document.body.innerText));
      const same = text !== null && text === before;
      before = text;
      assert.ok(same, "the page is still drawing");
    },
    { interval: 250 },
  );
}

/**
 * What the drawn page shows that a user should not read (faultsInText), once no more is left or, after a few seconds
 * of the page keeping it, what it kept.
 */
async function faultsOnPage(page) {
  let faults = [];
  await eventually(
    async () => {
      faults = await page.evaluate(faultsInText, [RAW, ENGLISH]);
      assert.deepEqual(faults, []);
    },
    { timeout: 5000 },
  ).catch(() => {});
  return faults;
}

/** The names of the tabs `tabs` finds once at least `least` of them are drawn. */
const tabNames = (tabs, least, message) =>
  eventually(async () => {
    const names = (await tabs.allInnerTexts()).map((name) => name.trim());
    assert.ok(names.length >= least, message);
    return names;
  });

test("no page shows an ISO date, an ungrouped amount or a raw code", async (t) => {
  const first = monthOf(TEST_NOW).first;
  const today = isoDay(TEST_NOW);
  const generated = generatedCompany(["--invoices", "60", "--from", first, "--to", today, "--lines", "2"]);
  const { app } = await startSession(t, {
    name: "page-text",
    prepare: generated.prepare,
  });
  const { company } = generated;
  const { page } = app;
  await app.addCompanyButton.waitFor(WAIT);
  const { mst } = company;
  await saveCompany(app, company);
  const synced = await app.invoke("dong_bo_gdt_lan_dau", { mst, tuNgay: first, denNgay: today });
  assert.equal(synced.ok && synced.value.success, true, JSON.stringify(synced).slice(0, 300));
  // Books of the month: the chart, vouchers from the sales, stock received from the purchases.
  for (const [cmd, args] of [
    ["ke_toan_seed_tai_khoan", { mst, cheDo: "tt200" }],
    ["ke_toan_sinh_but_toan_tu_hoa_don", { mst, chieu: "ban_ra", tuNgay: first, denNgay: today }],
    ["ke_toan_sync_kho_tu_hoa_don_mua", { mst, tuNgay: first, denNgay: today }],
    ["ke_toan_tinh_gia_xuat_kho_binh_quan", { mst, tuNgay: first, denNgay: today, tuDongSinhChungTu: true }],
    [
      "ke_toan_upsert_tscd",
      {
        params: {
          mst_cty: mst, ma_ts: "TS01", ten: "Máy chủ kế toán", nguyen_gia: 120_000_000, so_thang_kh: 36,
          ngay_su_dung: first, tk_ts: "211", tk_kh: "214", tk_chi_phi: "642",
        },
      },
    ],
  ]) {
    const reply = await app.invoke(cmd, args);
    assert.equal(reply.ok, true, `${cmd}: ${JSON.stringify(reply).slice(0, 300)}`);
  }
  await page.reload();
  await app.selectedCompany(company.ten).waitFor(WAIT);

  const seen = {};
  const scan = async (name) => {
    await drawn(page);
    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, `page-text-${name.replace(/[\\/]/g, "-")}.png`), fullPage: true });
    const faults = await faultsOnPage(page);
    if (faults.length) seen[name] = faults;
  };

  for (const label of ["Tổng quan", "Hóa đơn bán ra", "Hóa đơn mua vào", "Sổ phụ ngân hàng", "Thông báo", "Trợ lý thuế", "Thuế điện tử", "Cấu hình hệ thống", "Hướng dẫn sử dụng"]) {
    await app.openPage(label);
    await scan(label);
    // Each tab of the page (the bank's ledger and ageing, the assistant's documents, the guide's categories), as the
    // drawn page lists them with one of them chosen.
    const pageTabs = page.locator("[role=tablist] [role=tab]");
    const listed = await eventually(async () => {
      const all = await pageTabs.evaluateAll((els) => els.map((el) => ({ name: el.innerText.trim(), chosen: el.getAttribute("aria-selected") === "true" })));
      assert.ok(all.length === 0 || all.filter((x) => x.chosen).length === 1, `one tab of ${label} is chosen`);
      return all;
    });
    for (const [i, { name, chosen }] of listed.entries()) {
      if (chosen) continue;
      const tab = pageTabs.nth(i);
      await tab.click();
      await expectEqual(() => tab.getAttribute("aria-selected"), "true", `${label} / ${name} is chosen`);
      await scan(`${label} / ${name}`);
    }
  }

  // The director's view of the overview.
  await app.openPage("Tổng quan");
  await app.button("Chế Độ Giám Đốc (CEO Mode)").click();
  await app.heading("Chế Độ Quản Trị Giám Đốc (CEO Mode)").waitFor(WAIT);
  await scan("director");
  await app.button("Chuyển Sang Chế Độ Kế Toán").click();

  // The watchdog over the purchases.
  await app.openPage("Hóa đơn mua vào");
  await app.button("🛡️ Giám Sát 24/7 (Watchdog)").click();
  await page.getByRole("dialog").getByRole("button", { name: "Quét lại" }).waitFor(WAIT);
  await scan("watchdog");
  await page.keyboard.press("Escape");

  // Every tab of the accounting page, and its two header dialogs.
  await app.openPage("Kế toán");
  const tabs = page.locator("nav.tab-bar button");
  for (const [i, name] of (await tabNames(tabs, 9, "the accounting page shows its tabs")).entries()) {
    const tab = tabs.nth(i);
    await tab.click();
    await expectEqual(() => tab.getAttribute("aria-pressed"), "true", `Kế toán / ${name} is chosen`);
    await scan(`Kế toán / ${name}`);
  }
  await page.locator("nav.tab-bar").getByRole("button", { name: "Sổ sách", exact: true }).click();
  await app.button("Sổ nhật ký chung").click();
  await page.locator("td.num").first().waitFor(WAIT);
  await scan("Kế toán / Sổ nhật ký chung");
  // The negative-stock check of the stock tab, its advice naming the sale's date.
  await page.locator("nav.tab-bar").getByRole("button", { name: "Vật tư - Hàng hóa", exact: true }).click();
  await app.button("⚠️ Cảnh báo Xuất âm kho").click();
  await page.getByRole("dialog").getByRole("button", { name: "Quét rà soát rủi ro" }).click();
  await page.getByRole("dialog").locator("tbody td").first().waitFor(WAIT);
  await scan("Kế toán / Xuất âm kho");
  await page.keyboard.press("Escape");
  await page.getByRole("dialog").waitFor({ state: "detached", ...WAIT });
  for (const opener of ["🛡️ Thanh Tra Thuế Ảo & Zalo Bot", "💼 Kế toán Dịch vụ (50-100 MST)"]) {
    await app.button(opener).click();
    await page.getByRole("dialog").waitFor(WAIT);
    await scan(opener);
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached", ...WAIT });
  }

  assert.deepEqual(seen, {});
});

test("the assistant's invoice view, its documents tab and every page's failed reads read in Vietnamese", async (t) => {
  const first = monthOf(TEST_NOW).first;
  const today = isoDay(TEST_NOW);
  const shell = mkdtempSync(path.join(tmpdir(), "sokara-e2e-shell-"));
  t.after(() => rmSync(shell, { recursive: true, force: true }));
  const generated = generatedCompany(["--invoices", "20", "--from", first, "--to", today, "--lines", "2"]);
  const { app, user } = await startSession(t, {
    name: "page-text-failures",
    env: { SOKARA_TEST_SHELL: shell },
    prepare: generated.prepare,
  });
  const { company } = generated;
  const { page } = app;
  await app.addCompanyButton.waitFor(WAIT);
  await selectCompany(app, company, WAIT);

  const seen = {};
  const scan = async (name) => {
    await drawn(page);
    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, `page-text-${name.replace(/[\\/ ]/g, "-")}.png`), fullPage: true });
    const faults = await faultsOnPage(page);
    if (faults.length) seen[name] = faults;
  };

  // A signed e-invoice picked on the documents tab, shown as its parsed invoice.
  const signed = path.join(user.home, "hoa-don-ky-so.xml");
  copyFileSync(path.join(root, "tests/fixtures/einvoice_xml/signed_sha256.xml"), signed);
  await app.openPage("Trợ lý thuế");
  await page.getByRole("tab", { name: "Tài liệu (trên máy)" }).click();
  writeFileSync(path.join(shell, "dialog-answers.json"), JSON.stringify([[signed]]));
  await page.getByRole("button", { name: /Kéo thả file vào đây/ }).click();
  const row = page.locator("table tbody tr", { hasText: "hoa-don-ky-so" });
  await row.waitFor(WAIT);
  await scan("Trợ lý thuế / Tài liệu");
  await row.getByRole("button", { name: "Xem file (PDF / Word / text)" }).click();
  const viewer = page.getByRole("dialog");
  await viewer.getByRole("button", { name: "Xem hóa đơn" }).click();
  await viewer.getByText("Chữ ký số").waitFor(WAIT);
  await scan("Trợ lý thuế / hóa đơn XML");
  await viewer.getByRole("button", { name: "Đóng" }).click();

  // Every page and accounting tab with the company's tables away: what each says of a read that failed.
  const tables = ["hoa_don", "chung_tu", "giao_dich_ngan_hang", "tai_san_co_dinh", "ho_so_thue_dien_tu", "danh_muc_tai_khoan"];
  const statement = tables.map((x) => `ALTER TABLE ${x} RENAME TO ${x}_tam;`).join("");
  const renamed = await run("sqlite3", [path.join(user.dataDir, "sokara.db"), statement], { env: user.env, timeoutMs: 20000 });
  assert.equal(renamed.code, 0, renamed.stderr);
  for (const label of ["Tổng quan", "Hóa đơn bán ra", "Hóa đơn mua vào", "Sổ phụ ngân hàng", "Thuế điện tử"]) {
    await app.openPage(label);
    await page.locator(".list-failure, [role=alert]").first().waitFor(WAIT);
    await scan(`lỗi / ${label}`);
  }
  await app.openPage("Tổng quan");
  await app.button("Chế Độ Giám Đốc (CEO Mode)").click();
  await page.locator(".list-failure").first().waitFor(WAIT);
  await scan("lỗi / director");
  await app.button("Chuyển Sang Chế Độ Kế Toán").click();
  await app.openPage("Kế toán");
  const tabs = page.locator("nav.tab-bar button");
  for (const [i, name] of (await tabNames(tabs, 9, "the accounting page shows its tabs")).entries()) {
    const tab = tabs.nth(i);
    await tab.click();
    await expectEqual(() => tab.getAttribute("aria-pressed"), "true", `lỗi / Kế toán / ${name} is chosen`);
    await scan(`lỗi / Kế toán / ${name}`);
  }
  await page.locator("nav.tab-bar").getByRole("button", { name: "Sổ sách", exact: true }).click();
  await app.button("Sổ nhật ký chung").click();
  await page.locator(".list-failure").first().waitFor(WAIT);
  await scan("lỗi / Sổ nhật ký chung");

  assert.deepEqual(seen, {});
});
