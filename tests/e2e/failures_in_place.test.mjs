// A read that fails shows the failure in place of what it would have shown, over the bridge in headless Chromium:
// with a table of the company's database renamed away under the running program, the vouchers and the general
// journal of another period show no row of the period read before, the fixed-asset register no total, the sheet
// view no count of rows, the director's view no time of update; a chat store that cannot be opened never reads as
// "no history". Once the table is back, what the page shows is what the back end answers.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { startSession } from "./app_model.mjs";
import { shot, startWithCompany, tab, WAIT } from "./accounting_model.mjs";
import { eventually, expectCount, expectEqual, run } from "./support.mjs";

async function sql(user, statement) {
  const done = await run("sqlite3", [path.join(user.dataDir, "sokara.db"), statement], { env: user.env, timeoutMs: 20000 });
  assert.equal(done.code, 0, done.stderr);
  return done.stdout.trim();
}
const away = (table) => `ALTER TABLE ${table} RENAME TO ${table}_tam;`;
const back = (table) => `ALTER TABLE ${table}_tam RENAME TO ${table};`;
const failures = (page) => page.locator(".list-failure[role=alert]");

/** Types a period into the two date fields labelled "Từ ngày" and "Đến ngày" of `scope`. */
async function period(scope, from, to) {
  await scope.getByLabel("Từ ngày", { exact: true }).fill(from);
  await scope.getByLabel("Đến ngày", { exact: true }).fill(to);
}

test("vouchers, the journal, the asset register, the sheet view and the radar show a failed read as a failure", async (t) => {
  const { app, mst, user } = await startWithCompany(t, 10, "failures-in-place");
  const page = app.page;
  for (const [cmd, args] of [
    ["ke_toan_seed_tai_khoan", { mst, cheDo: "tt200" }],
    ["ke_toan_sinh_but_toan_tu_hoa_don", { mst, chieu: "ban_ra", tuNgay: "2025-03-01", denNgay: "2025-03-31" }],
  ]) {
    const reply = await app.invoke(cmd, args);
    assert.equal(reply.ok && reply.value.success, true, `${cmd}: ${JSON.stringify(reply).slice(0, 300)}`);
  }
  const march = Number(await sql(user, `SELECT count(*) FROM chung_tu WHERE mst_cty = '${mst}' AND ngay_ct LIKE '2025-03-%';`));
  assert.ok(march > 0, "vouchers of March");
  const marchRow = page.locator("tbody tr", { hasText: /\/03\/2025/ });

  // The vouchers of March, then February while the vouchers cannot be read.
  await tab(app, "Chứng từ - Bút toán").click();
  await period(page, "01/03/2025", "31/03/2025");
  await marchRow.first().waitFor(WAIT);
  await sql(user, away("chung_tu"));
  await period(page, "01/02/2025", "28/02/2025");
  await failures(page).filter({ hasText: "Không tải được danh sách" }).waitFor(WAIT);
  await marchRow.first().waitFor({ state: "detached", ...WAIT });
  await page.getByText("Chưa có chứng từ trong kỳ").waitFor({ state: "detached", ...WAIT });
  await shot(page, "failures-in-place-vouchers");

  // The general journal: March read once the vouchers are back, then February while they are away.
  await tab(app, "Sổ sách").click();
  await sql(user, back("chung_tu"));
  await period(page, "01/03/2025", "31/03/2025");
  await app.button("Sổ nhật ký chung").click();
  await page.getByText("Kỳ: 01/03/2025 → 31/03/2025", { exact: true }).waitFor(WAIT);
  await marchRow.first().waitFor(WAIT);
  await sql(user, away("chung_tu"));
  await period(page, "01/02/2025", "28/02/2025");
  await app.button("Sổ nhật ký chung").click();
  await failures(page).filter({ hasText: "Không tải được sổ nhật ký chung" }).waitFor(WAIT);
  await marchRow.first().waitFor({ state: "detached", ...WAIT });
  await page.getByText("Kỳ: 01/03/2025 → 31/03/2025", { exact: true }).waitFor({ state: "detached", ...WAIT });
  await sql(user, back("chung_tu"));

  // The fixed-asset register: no total of a register it could not read.
  await sql(user, away("tai_san_co_dinh"));
  await tab(app, "TSCĐ - Khấu hao").click();
  await failures(page).filter({ hasText: "Không tải được danh sách" }).waitFor(WAIT);
  const cards = page.locator(".summary-cards strong");
  await cards.first().getByText("—", { exact: true }).waitFor(WAIT);
  await expectEqual(() => cards.allInnerTexts(), ["—", "—", "—", "—"], "no total of a register it could not read");
  await shot(page, "failures-in-place-assets");
  await sql(user, back("tai_san_co_dinh"));
  await failures(page).getByRole("button", { name: "Thử lại" }).click();
  await cards.first().getByText("0 tài sản", { exact: true }).waitFor(WAIT);

  // The sheet view and the director's radar, with the invoices away.
  await sql(user, away("hoa_don"));
  await app.openPage("Hóa đơn bán ra");
  await app.button("Xem dạng Excel").click();
  await page.getByText("Không tải được sheet", { exact: true }).waitFor(WAIT);
  await eventually(async () => assert.doesNotMatch(await page.locator(".sheet-title .muted").innerText(), /dòng/, "no count of rows"));
  await app.button("Quay lại").click();
  await app.openPage("Tổng quan");
  await app.button("Chế Độ Giám Đốc (CEO Mode)").click();
  await failures(page).filter({ hasText: "Không tải được số liệu radar dòng tiền" }).waitFor(WAIT);
  await page.getByText(/Cập nhật lúc chưa cập nhật được/).waitFor(WAIT);
  await expectCount(page.getByText(/vừa xong/), 0, "no time of update");
  await shot(page, "failures-in-place-radar");
  await app.button("Chuyển Sang Chế Độ Kế Toán").click();
});

test("a chat store that cannot be opened says so on the assistant page, never that there is no history", async (t) => {
  const { app } = await startSession(t, {
    name: "failures-chat",
    prepare: async (user) => {
      const db = path.join(user.dataDir, "rag-workspace", "db");
      mkdirSync(db, { recursive: true });
      writeFileSync(path.join(db, "chat.sqlite"), "không phải cơ sở dữ liệu ".repeat(200));
    },
  });
  const page = app.page;
  await app.openPage("Trợ lý thuế");
  await failures(page).filter({ hasText: "Không tải được lịch sử trò chuyện trên máy" }).waitFor(WAIT);
  await expectCount(page.getByText("Chưa có lịch sử trên máy. Tạo phiên mới để bắt đầu."), 0, "never that there is no history");
  await shot(page, "failures-chat");
});
