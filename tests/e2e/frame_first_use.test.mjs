// The frame and the settings and guide pages as a first-time user meets them, in headless Chromium over the bridge:
// what a failed save, a connection test and a delete leave on the screen, the top bar at the window's minimum size,
// dates in dd/mm/yyyy whatever the browser's locale, dialogs and the keyboard, the guide's search and cards, and the
// daily news.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";

import { startSession } from "./app_model.mjs";
import { artifacts, eventually, expectCount, expectEqual, expectMatch } from "./support.mjs";

const WAIT = { timeout: 20000 };
const SLOW = { timeout: 60000 };

// The stand-in portal accepts only this password, so any other is a wrong one.
const RIGHT_PASSWORD = "dung-mat-khau";

/** A folder for files a test hands to Sokara (a sidecar scenario, the shell's stand-ins); removed after `t`. */
function scratch(t, name) {
  const folder = mkdtempSync(path.join(tmpdir(), `sokara-e2e-${name}-`));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

function portalScenario(t) {
  const file = path.join(scratch(t, "scenario"), "scenario.json");
  writeFileSync(file, JSON.stringify({ password: RIGHT_PASSWORD }));
  return { SOKARA_SIDECAR_SCENARIO: file };
}

async function shot(page, name) {
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, `${name}.png`) });
}

async function saveCompanies(app, companies) {
  for (const [mst, ten] of companies) {
    const reply = await app.invoke("luu_cau_hinh", { tenCty: ten, mst, matKhau: "mk", thuMucLuu: null });
    assert.equal(reply.ok && reply.value.success, true, JSON.stringify(reply));
  }
}

test("the add dialog keeps what the user typed: a wrong password, then a connection test that succeeds", async (t) => {
  const { app } = await startSession(t, { name: "settings", env: portalScenario(t) });
  const page = app.page;
  await app.addCompanyButton.waitFor(WAIT);
  await app.addCompanyButton.click();
  await app.addDialog.waitFor(WAIT);
  const mst = app.addDialog.getByLabel("Mã số thuế (tên đăng nhập GDT) *");
  const password = app.addDialog.getByLabel("Mật khẩu cổng GDT *");
  // The dialog takes the keyboard at its first field.
  await expectEqual(() => mst.evaluate((e) => e === document.activeElement), true, "the tax code field has the focus");

  await app.fillCompany("0101234567", "sai-mat-khau");
  await app.saveCompany();
  const failure = app.addDialog.getByText(/^❌ Lỗi khi thêm\/đồng bộ công ty\. .*Chi tiết: .+/);
  await failure.waitFor(SLOW);
  await shot(page, "settings-failed-save");
  await expectEqual(() => mst.inputValue(), "0101234567");
  await expectEqual(() => password.inputValue(), "sai-mat-khau");
  await expectCount(app.heading("Tổng quan"), 0, "the frame jumped to the overview");
  await page.waitForTimeout(1500);
  await expectCount(failure, 1, "the error stayed in the dialog");

  await password.fill(RIGHT_PASSWORD);
  await app.testConnection();
  const result = app.addDialog.getByText(/^✅ (Đã thêm .* Bấm Lưu để đồng bộ hóa đơn\.|Kết nối thành công — .*)$/);
  await result.waitFor(SLOW);
  await page.waitForTimeout(1500);
  await expectCount(result, 1, "the result of the test stayed on the screen");
  await expectCount(app.addDialog, 1, "the dialog stayed");
  await expectEqual(() => mst.inputValue(), "0101234567");
  await expectEqual(() => password.inputValue(), RIGHT_PASSWORD);

  // Escape closes the dialog once nothing runs.
  await page.keyboard.press("Escape");
  await app.addDialog.waitFor({ state: "detached", ...WAIT });
});

test("deleting a company shows its confirmation, also when it was the selected company", async (t) => {
  const { app } = await startSession(t, { name: "settings-delete" });
  const page = app.page;
  await app.addCompanyButton.waitFor(WAIT);
  await saveCompanies(app, [
    ["0101234567", "Công ty Alpha"],
    ["0311111111", "Công ty Beta"],
  ]);
  await page.reload();
  await app.selectedCompany("Công ty Alpha").waitFor(WAIT);
  await app.openPage("Cấu hình hệ thống");

  for (const [name, mst] of [
    ["Công ty Beta", "0311111111"],
    ["Công ty Alpha", "0101234567"],
  ]) {
    await page.getByRole("row", { name: new RegExp(name) }).getByRole("button", { name: "Xóa" }).click();
    const confirm = page.getByRole("dialog", { name: "Xóa công ty này?" });
    await confirm.waitFor(WAIT);
    // The safe choice has the focus.
    await expectEqual(() => confirm.getByRole("button", { name: "Hủy" }).evaluate((e) => e === document.activeElement), true, "Hủy has the focus");
    await confirm.getByRole("button", { name: "Xóa vĩnh viễn" }).click();
    await page.getByText(`✅ Đã xóa ${name} (MST ${mst}) và 0 hóa đơn liên quan`).waitFor(WAIT);
    await confirm.waitFor({ state: "detached", ...WAIT });
  }
  await shot(page, "settings-deleted");
  await app.addCompanyButton.waitFor(WAIT);
});

test("at the window's minimum size the top bar fits, in one line", async (t) => {
  const { app } = await startSession(t, { name: "topbar", browser: { viewport: { width: 1024, height: 680 } } });
  const page = app.page;
  await app.addCompanyButton.waitFor(WAIT);
  await saveCompanies(app, [["0101234567", "Công ty Cổ phần Thương mại và Dịch vụ Kế toán Alpha Việt Nam"]]);
  await page.reload();
  await app.selectedCompany("Công ty Cổ phần").waitFor(WAIT);
  await shot(page, "topbar-1024x680");
  const measure = (bar) => {
    const box = bar.getBoundingClientRect();
    const controls = [...bar.querySelectorAll("button, input")].filter((e) => e.getClientRects().length > 0);
    const outside = controls
      .filter((e) => {
        const r = e.getBoundingClientRect();
        return r.right > box.right + 0.5 || r.left < box.left - 0.5 || r.bottom > box.bottom + 0.5;
      })
      .map((e) => e.getAttribute("aria-label") || e.getAttribute("title") || e.textContent);
    const ask = controls.find((e) => e.textContent?.includes("Trợ lý AI"));
    const lineHeight = ask ? parseFloat(getComputedStyle(ask).lineHeight) || 20 : 0;
    return { outside, viewport: window.innerWidth, scroll: document.documentElement.scrollWidth, askHeight: ask?.getBoundingClientRect().height ?? 0, lineHeight };
  };
  // Measured until the bar has settled at this size.
  await eventually(async () => {
    const layout = await page.locator("header.topbar").evaluate(measure);
    assert.deepEqual(layout.outside, [], `controls cut off: ${layout.outside.join(", ")}`);
    assert.ok(layout.scroll <= layout.viewport, `the page scrolls sideways (${layout.scroll} > ${layout.viewport})`);
    assert.ok(layout.askHeight > 0 && layout.askHeight < layout.lineHeight * 2 + 16, `"Trợ lý AI" wraps: ${JSON.stringify(layout)}`);
  });
});

test("dates read dd/mm/yyyy in a browser of another locale, and the form checks them", async (t) => {
  const { app } = await startSession(t, { name: "dates", browser: { locale: "en-US", timezoneId: "Asia/Ho_Chi_Minh" } });
  const page = app.page;
  await app.addCompanyButton.waitFor(WAIT);
  await app.addCompanyButton.click();
  await app.addDialog.waitFor(WAIT);
  const from = app.addDialog.getByLabel("Đồng bộ dữ liệu từ ngày *");
  const to = app.addDialog.getByLabel("Đến ngày *");
  await expectMatch(() => from.inputValue(), /^01\/01\/\d{4}$/);
  await expectMatch(() => to.inputValue(), /^\d{2}\/\d{2}\/\d{4}$/);
  await to.fill("31/12/2023");
  await app.fillCompany("0101234567", "mk");
  await app.saveCompany();
  // The end before the start: refused at once, nothing called.
  await app.addDialog.getByText("Vui lòng chọn khoảng ngày đồng bộ hợp lệ").waitFor(WAIT);
  await to.fill("12/17/2026");
  await expectEqual(() => to.getAttribute("aria-invalid"), "true", "month 17 is no date");
  await shot(page, "dates-en-US");
});

test("the guide: one clear button in its search, cards lead only to pages of this build", async (t) => {
  const { app } = await startSession(t, { name: "guide" });
  const page = app.page;
  await app.addCompanyButton.waitFor(WAIT);
  await app.openPage("Hướng dẫn sử dụng");
  const search = page.getByPlaceholder("Tìm kiếm tính năng, quy trình...");
  await search.fill("hash");
  await expectEqual(() => search.getAttribute("type"), "text", "a search field would add the browser's own clear button");
  await expectCount(page.getByRole("button", { name: "Xóa tìm kiếm" }), 1, "one clear button");
  const card = page.locator('[data-guide="security_audit"]');
  await card.getByRole("button", { name: "Mở ngay" }).click();
  await app.heading("Sokara").waitFor(WAIT);
  // With no company yet the settings page opens its add dialog by itself; Escape puts it away.
  await app.addDialog.waitFor(WAIT);
  await page.keyboard.press("Escape");
  await app.addDialog.waitFor({ state: "detached", ...WAIT });

  await app.openPage("Hướng dẫn sử dụng");
  // Every card's page is drawn now: the director's radar opens the overview.
  const radar = page.locator('[data-guide="ceo_radar"]');
  await radar.waitFor(WAIT);
  await expectCount(page.getByText("Có trong phiên bản sau"), 0, "no card for a later version");
  await radar.getByRole("button", { name: "Mở ngay" }).click();
  await app.heading("Tổng quan").waitFor(WAIT);
});

test("the daily news: dates dd/mm/yyyy, a news link opens through the back end's URL opener", async (t) => {
  const shell = scratch(t, "shell");
  const news = {
    digest_date: "2024-05-02",
    total: 2,
    items: [
      { id: "a", title: "Thông tư mới về hóa đơn", summary: "Tóm tắt", url: "https://thuvienphapluat.example/a",
        source_domain: "thuvienphapluat.example", published_at: "2024-05-01T07:30:00Z" },
      { id: "b", title: "Tin không có đường dẫn", summary: "", url: "", source_domain: "", published_at: "2024-04-30" },
    ],
  };
  const { app } = await startSession(t, { name: "news", news, env: { SOKARA_TEST_SHELL: shell } });
  const page = app.page;
  const menu = page.getByRole("dialog", { name: "Tin mới hôm nay" });
  await menu.waitFor(WAIT);
  await menu.getByText("02/05/2024 · 2 mục").waitFor(WAIT);
  await menu.getByText("thuvienphapluat.example · 01/05/2024").waitFor(WAIT);
  await menu.getByRole("button", { name: /Thông tư mới về hóa đơn/ }).click();
  const opened = path.join(shell, "opened-urls.jsonl");
  const urls = () => (existsSync(opened) ? readFileSync(opened, "utf8").trim().split("\n").map((l) => JSON.parse(l)) : []);
  await expectEqual(urls, ["https://thuvienphapluat.example/a"], "the link went to the URL opener");
  await expectCount(menu.locator(".dropdown-error"), 0, "no error in the menu");
  await page.keyboard.press("Escape");
  await menu.waitFor({ state: "detached", ...WAIT });
});
