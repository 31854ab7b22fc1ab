// A tax-portal login that meets a captcha, in headless Chromium over `sokara --serve`: the stand-in sidecar asks for
// a captcha before it logs in, the frame shows the image, and the invoice detail completes once the typed answer is
// sent; closing the dialog instead gives the login up at once.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";

import { startSession } from "./app_model.mjs";
import { expectEqual } from "./support.mjs";

const WAIT = { timeout: 20000 };
const COMPANY = { mst: "0101234567", matKhau: "matkhau-e2e" };
const ANSWER = "K7M2Q";
// A 1 x 1 PNG.
const IMAGE = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

test("a portal captcha is answered in the frame and the invoice detail completes", async (t) => {
  // The stand-in sidecar reads its scenario from this file at each login; it asks for no captcha until rewritten.
  const scenarioDir = mkdtempSync(path.join(tmpdir(), "sokara-e2e-captcha-scenario-"));
  t.after(() => rmSync(scenarioDir, { recursive: true, force: true }));
  const scenario = path.join(scenarioDir, "sidecar-scenario.json");
  writeFileSync(scenario, "{}");
  const { app } = await startSession(t, { name: "captcha", env: { SOKARA_SIDECAR_SCENARIO: scenario } });
  await app.addCompanyButton.waitFor(WAIT);

  // A company with a few invoices of an old window, so no detail backfill fetches them first.
  const saved = await app.invoke("kiem_tra_ket_noi", COMPANY);
  assert.equal(saved.ok && saved.value.success, true, JSON.stringify(saved));
  const synced = await app.invoke("dong_bo_gdt", {
    mst: COMPANY.mst,
    chieu: "ban_ra",
    tuNgay: "2024-01-01",
    denNgay: "2024-01-07",
    tthai: null,
    ttxly: null,
  });
  assert.equal(synced.ok && synced.value.success, true, JSON.stringify(synced));
  const listed = await app.invoke("lay_hoa_don_moi_nhat", { mst: COMPANY.mst, limit: 2 });
  assert.equal(listed.ok && listed.value.success, true, JSON.stringify(listed));
  const [first, second] = listed.value.data.map((h) => h.id);
  assert.ok(first && second, JSON.stringify(listed));

  // From now on every portal login asks for a captcha first.
  writeFileSync(scenario, JSON.stringify({ captcha: { image_base64: IMAGE, answer: ANSWER } }));
  const dialog = app.page.getByRole("dialog", { name: "Nhập mã captcha cổng GDT" });

  const detail = app.invoke("lay_chi_tiet_hoa_don_gdt", { id: first });
  await dialog.waitFor(WAIT);
  await expectEqual(
    () => dialog.getByRole("img", { name: "Ảnh mã captcha" }).evaluate((img) => img.naturalWidth),
    1,
    "the captcha image is shown",
  );
  await dialog.getByLabel("Mã captcha").fill(ANSWER);
  await dialog.getByRole("button", { name: "Gửi mã" }).click();
  const answered = await detail;
  assert.equal(answered.ok, true, JSON.stringify(answered));
  assert.equal(answered.value.success, true, JSON.stringify(answered.value));
  assert.equal(answered.value.data.source, "gdt");
  await dialog.waitFor({ state: "hidden", ...WAIT });

  // Closing the dialog ends the waiting login with its own text, without waiting for any time-out.
  const given_up = app.invoke("lay_chi_tiet_hoa_don_gdt", { id: second });
  await dialog.waitFor(WAIT);
  await dialog.getByRole("button", { name: "Hủy đăng nhập" }).click();
  const refused = await given_up;
  assert.equal(refused.ok, false, JSON.stringify(refused));
  assert.match(refused.error, /Hủy nhập mã captcha hoặc lỗi phiên/);
  await dialog.waitFor({ state: "hidden", ...WAIT });
});
