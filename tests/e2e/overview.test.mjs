// The overview page in headless Chromium over `sokara --serve`, on a company filled with generated invoices of the
// year it lives in: the year's figures equal what `thong_ke` answers, the charts are drawn, and the director mode opens
// on the cash radar (or says honestly that this build has none) and comes back.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { generatedCompany, saveCompany, startSession } from "./app_model.mjs";
import { artifacts, expectEqual, isoDay, TEST_NOW } from "./support.mjs";

const WAIT = { timeout: 20000 };

const shot = async (page, name) => {
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, `overview-${name}.png`), fullPage: true });
};

/** Whole đồng grouped by full stops, as the page writes them. */
const money = (v) => {
  const r = Math.round(Math.abs(v));
  const g = String(r).replace(/\B(?=(\d{3})+(?!\d))/g, ".");
  return v < 0 && r !== 0 ? `-${g}` : g;
};

test("the overview shows the year's figures of generated invoices, equal to the statistics command", async (t) => {
  const year = TEST_NOW.getFullYear();
  const generated = generatedCompany(["--invoices", "120", "--from", `${year}-01-01`, "--to", isoDay(TEST_NOW)]);
  const { app } = await startSession(t, {
    name: "overview",
    prepare: generated.prepare,
  });
  const { company } = generated;
  const { page } = app;
  await app.addCompanyButton.waitFor(WAIT);
  // Without a company the overview asks for one and shows zeros.
  await page.getByText("Chưa chọn công ty — cấu hình tài khoản GDT để xem số liệu").waitFor(WAIT);
  await page.getByText("Chưa có HĐ").first().waitFor(WAIT);

  await saveCompany(app, company);
  const stats = await app.invoke("thong_ke", { mst: company.mst, nam: year });
  assert.equal(stats.ok && stats.value.success, true, JSON.stringify(stats));
  const s = stats.value.data;
  assert.ok(s.tong_hoa_don > 0, "the generator wrote invoices of this year");

  await page.reload();
  await app.selectedCompany(company.ten).waitFor(WAIT);
  await page.getByText(`MST ${company.mst}`, { exact: true }).waitFor(WAIT);
  await page.getByText("Hệ thống sẵn sàng").waitFor(WAIT);
  await page.locator("[data-figure=tong_hoa_don]").getByText(String(s.tong_hoa_don), { exact: true }).waitFor(WAIT);
  await page.getByText(`${s.ban_ra} bán ra · ${s.mua_vao} mua vào`).waitFor(WAIT);
  const summary = page.locator(".overview-summary");
  const expected = [
    ["Doanh thu", s.doanh_thu],
    ["Chi phí", s.chi_phi],
    ["Thuế đầu ra", s.thue_dau_ra],
    ["Thuế đầu vào", s.thue_dau_vao],
    ["Thuế ròng", s.thue_dau_ra - s.thue_dau_vao],
  ];
  for (const [label, value] of expected) {
    const row = summary.locator("div").filter({ has: page.getByText(label, { exact: true }) });
    await expectEqual(async () => (await row.locator("dd").innerText()).trim(), `${money(value)} ₫`, label);
  }
  // The charts are drawn (their chunk loads on first use).
  await page.locator(".overview-charts svg.recharts-surface").nth(2).waitFor(WAIT);
  await page.getByText("tổng HĐ", { exact: true }).waitFor(WAIT);
  await page.getByText("Chưa có hồ sơ TTHC trên máy").waitFor(WAIT);
  await shot(page, "accountant");

  // Director mode, remembered across a reload, and back.
  await app.button("Chế Độ Giám Đốc (CEO Mode)").click();
  await app.heading("Chế Độ Quản Trị Giám Đốc (CEO Mode)").waitFor(WAIT);
  const [missing] = await app.missing([["ceo_lay_du_lieu_radar", { mstCty: company.mst }]]);
  if (missing) {
    await page.getByText("Radar dòng tiền chưa có trong phiên bản này của Sokara.").waitFor(WAIT);
    await expectEqual(() => app.button("📲 Bắn Bản Tin Sáng Đến Zalo Sếp").isDisabled(), true, "no bulletin without a radar");
  } else {
    await page.locator("[data-health]").filter({ hasText: /Xuất Sắc|Ổn Định|Cần Lưu Ý|Báo Động Đỏ/ }).waitFor(WAIT);
  }
  await page.getByText("Radar Dự Báo Quỹ Tiền Mặt (30 Ngày Tới)").waitFor(WAIT);
  await page.locator(".recharts-surface").first().waitFor(WAIT);
  await shot(page, "director");
  await page.reload();
  await app.heading("Chế Độ Quản Trị Giám Đốc (CEO Mode)").waitFor(WAIT);
  await app.button("Chuyển Sang Chế Độ Kế Toán").click();
  await page.getByText(`Tổng quan năm ${year}`).waitFor(WAIT);
});
