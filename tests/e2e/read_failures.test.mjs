// A failure never looks like a figure, over the bridge in headless Chromium and once in the real window under
// Xvfb: with a table of the company's database renamed away under the running program, the overview, the director's
// radar, the bank ledger, the ageing, the saved dossiers and the company list each say in red that their read failed,
// with "Thử lại", and show no zero, no "nothing here" and no invitation to import; the company stays selected. Once
// the table is back, "Thử lại" shows what the back end answers (compared with the same command called directly).
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";

import { shot, startWithCompany, WAIT } from "./accounting_model.mjs";
import { eventually, expectCount, expectEqual, expectMatch, run, WINDOW_SCRIPT_WAITS, windowScript, windowUnavailable } from "./support.mjs";

/** Runs one statement on the company's database, as another program would. */
async function sql(user, statement) {
  const done = await run("sqlite3", [path.join(user.dataDir, "sokara.db"), statement], { env: user.env, timeoutMs: 20000 });
  assert.equal(done.code, 0, done.stderr);
}
const away = (table) => `ALTER TABLE ${table} RENAME TO ${table}_tam;`;
const back = (table) => `ALTER TABLE ${table}_tam RENAME TO ${table};`;

/** The red failure notices on the page, each as its text without the button. */
const failures = (page) => page.locator(".list-failure[role=alert]");
const failureTexts = async (page) => (await failures(page).locator("span").allInnerTexts()).map((t) => t.trim());

test("the overview and the director's radar say their read failed, show no zero, and read again on Thử lại", async (t) => {
  const { app, mst, user } = await startWithCompany(t, 10, "failures-overview");
  const page = app.page;
  await sql(user, away("hoa_don"));
  await app.openPage("Tổng quan");
  await failures(page).first().waitFor(WAIT);
  await expectMatch(async () => (await failureTexts(page))[0] ?? "", /^Không tải được số liệu hóa đơn của năm/);
  const overview = page.locator(".overview-figures");
  await expectEqual(() => overview.locator('[data-figure="tong_hoa_don"]').innerText(), "—", "no count of invoices it could not read");
  await eventually(async () => assert.doesNotMatch(await overview.innerText(), /\b0\b/, "no figure reads 0"));
  await shot(page, "failures-overview");

  // The director's radar reads the invoices too.
  await app.button("Chế Độ Giám Đốc (CEO Mode)").click();
  const radarFailure = failures(page).filter({ hasText: "Không tải được số liệu radar dòng tiền" });
  await radarFailure.waitFor(WAIT);
  await eventually(async () => assert.doesNotMatch(await page.locator(".ceo-figures").innerText(), /\b0 đ/, "no radar figure reads 0 đ"));
  await expectCount(page.getByText("Tuyệt vời! Không có khách hàng nào nợ đọng lớn."), 0, "no praise for debts it could not read");
  await shot(page, "failures-radar");

  await sql(user, back("hoa_don"));
  await radarFailure.getByRole("button", { name: "Thử lại" }).click();
  await radarFailure.waitFor({ state: "detached", ...WAIT });
  const radar = await app.invoke("ceo_lay_du_lieu_radar", { mstCty: mst });
  assert.equal(radar.ok && radar.value.success, true, JSON.stringify(radar));
  const amount = Math.round(radar.value.data.tien_kha_dung).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ".");
  await page.locator(".ceo-figures").getByText(`${amount} đ`).first().waitFor(WAIT);

  // Back in the accountant's view, the year's figures are the back end's.
  await app.button("Chuyển Sang Chế Độ Kế Toán").click();
  const year = await page.evaluate(() => new Date().getFullYear());
  const direct = await app.invoke("thong_ke", { mst, nam: year });
  assert.equal(direct.ok && direct.value.success, true, JSON.stringify(direct));
  await overview.locator('[data-figure="tong_hoa_don"]').getByText(String(direct.value.data.tong_hoa_don), { exact: true }).waitFor(WAIT);
  await expectCount(failures(page), 0, "no failure left");
});

test("the bank ledger, the ageing and the saved dossiers say their read failed and never that there is nothing", async (t) => {
  const { app, user } = await startWithCompany(t, 4, "failures-bank");
  const page = app.page;
  await sql(user, away("giao_dich_ngan_hang") + away("hoa_don") + away("ho_so_thue_dien_tu"));

  await app.openPage("Sổ phụ ngân hàng");
  await failures(page).filter({ hasText: "Lỗi khi tải sổ phụ ngân hàng" }).waitFor(WAIT);
  await expectCount(page.getByText(/Tổng: \d+ giao dịch/), 0, "no count of transactions it could not read");
  await expectCount(page.getByText(/Hãy bấm/), 0, "no invitation to import again");
  await shot(page, "failures-ledger");
  await page.getByRole("tab", { name: "Báo cáo Tuổi nợ (Aging Report)" }).click();
  await failures(page).filter({ hasText: "Lỗi tải báo cáo tuổi nợ" }).waitFor(WAIT);
  await expectCount(page.getByText("Không có công nợ tồn đọng trong kỳ."), 0, "never that no debt is open");

  await sql(user, back("giao_dich_ngan_hang") + back("hoa_don"));
  await failures(page).getByRole("button", { name: "Thử lại" }).click();
  await page.getByText("Không có công nợ tồn đọng trong kỳ.").waitFor(WAIT);
  await page.getByRole("tab", { name: "Sổ phụ & Giao dịch ngân hàng" }).click();
  await page.getByText("Tổng: 0 giao dịch").waitFor(WAIT);
  await expectCount(failures(page), 0, "no failure left");

  await app.openPage("Thuế điện tử");
  await failures(page).filter({ hasText: "Không tải được danh sách hồ sơ đã lưu" }).waitFor(WAIT);
  await expectCount(page.getByText("Chưa có hồ sơ Thuế điện tử"), 0, "never that no dossier is saved");
  await expectCount(page.getByText(/hồ sơ đã lưu trên máy$/), 0, "no count of dossiers it could not read");
  await sql(user, back("ho_so_thue_dien_tu"));
  await failures(page).getByRole("button", { name: "Thử lại" }).click();
  await page.getByText("Chưa có hồ sơ Thuế điện tử").waitFor(WAIT);
});

test("a company list that cannot be read keeps the selected company and says so; Thử lại brings the list back", async (t) => {
  const { app, mst, user } = await startWithCompany(t, 2, "failures-companies");
  const page = app.page;
  await app.selectedCompany("Công ty Thử").waitFor(WAIT);
  await sql(user, away("cau_hinh_cong_ty"));
  await page.reload();
  const failure = failures(page).filter({ hasText: "Không tải được danh sách công ty" });
  await failure.waitFor(WAIT);
  await expectCount(app.addCompanyButton, 0, "never the invitation to add a company");
  await page.locator("header").getByText(`MST: ${mst}`).waitFor(WAIT);
  await expectEqual(() => page.evaluate(() => localStorage.getItem("sokara-active-mst")), mst, "the company stays selected");
  await shot(page, "failures-companies");
  await sql(user, back("cau_hinh_cong_ty"));
  await failure.getByRole("button", { name: "Thử lại" }).click();
  await failure.waitFor({ state: "detached", ...WAIT });
  await app.selectedCompany("Công ty Thử").waitFor(WAIT);
});

// What a user sees in the real window with the invoice and bank tables away, as the body of an async function run in
// the page: the overview's failure and its figure, then the bank ledger's failure and whether it counts or invites.
const WINDOW_FAILURE_SCRIPT = String.raw`
${WINDOW_SCRIPT_WAITS}
const failureText = (needle) =>
  [...document.querySelectorAll('.list-failure[role="alert"] span')].map((s) => s.textContent.trim()).find((t) => t.startsWith(needle));
const overview = await until("lỗi số liệu năm", () => failureText("Không tải được số liệu hóa đơn của năm"));
const figure = await settled(() => document.querySelector('[data-figure="tong_hoa_don"]')?.textContent, "—");
const retry = await settled(
  () => [...document.querySelectorAll('.list-failure[role="alert"] button')].some((b) => b.textContent.trim() === "Thử lại"),
  true,
);
[...document.querySelectorAll("aside.sidebar button")].find((b) => b.textContent.trim() === "Sổ phụ ngân hàng").click();
const ledger = await until("lỗi sổ phụ", () => failureText("Lỗi khi tải sổ phụ ngân hàng"));
const { counted, invited } = await settled(() => {
  const text = document.querySelector("main").textContent;
  return { counted: /Tổng: \d+ giao dịch/.test(text), invited: text.includes("Hãy bấm") };
}, { counted: false, invited: false });
return JSON.stringify({
  overview: overview.startsWith("Không tải được số liệu hóa đơn của năm"),
  figure,
  retry,
  ledger: ledger.startsWith("Lỗi khi tải sổ phụ ngân hàng"),
  counted,
  invited,
});
`;

test("in the real window under Xvfb a failed read is red with Thử lại and no figure", async (t) => {
  const unavailable = windowUnavailable();
  if (unavailable) return t.skip(unavailable);
  const { user, standIns, mst } = await startWithCompany(t, 4, "failures-window");
  await sql(user, away("hoa_don") + away("giao_dich_ngan_hang"));
  const { seen, picture } = await windowScript(user, standIns, { name: "failures-window", open: "Tổng quan", until: `MST: ${mst}`, script: WINDOW_FAILURE_SCRIPT });
  assert.deepEqual(seen, { overview: true, figure: "—", retry: true, ledger: true, counted: false, invited: false });
  console.log(`# window: failed reads shown as failures; screenshot ${picture}`);
});
