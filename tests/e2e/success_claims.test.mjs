// Success is said only when it happened, over the bridge in headless Chromium: "Xuất XML HTKK" with a clipboard that
// refuses the write (as the desktop window's web view does) says the XML was made and not copied; the offline first
// screen of a company that would sync starts no sync and shows no notice of one, which starts once the network is back.
import assert from "node:assert/strict";
import { test } from "node:test";

import { startSession } from "./app_model.mjs";
import { notice, shot, startWithCompany, tab, WAIT } from "./accounting_model.mjs";
import { expectCount, expectEqual } from "./support.mjs";

test("Xuất XML HTKK with a clipboard that refuses the write says the XML was made but not copied", async (t) => {
  const { app } = await startWithCompany(t, 2, "success-xml");
  const page = app.page;
  // The web view's clipboard refuses every write, as WebKitGTK does after an awaited call.
  await page.context().addInitScript(() => {
    const refuse = () => Promise.reject(new DOMException("Write permission denied.", "NotAllowedError"));
    Object.defineProperty(navigator, "clipboard", { value: { write: refuse, writeText: refuse }, configurable: true });
  });
  await page.reload();
  await app.openPage("Kế toán");
  await tab(app, "Báo cáo & BCTC").click();
  await app.button("Xuất XML HTKK").click();
  const said = notice(page).getByText(/^Đã tạo XML BCTC \(cân đối phát sinh\)/);
  await said.waitFor(WAIT);
  await expectEqual(
    () => said.innerText(),
    "Đã tạo XML BCTC (cân đối phát sinh) nhưng chưa sao chép được vào bộ nhớ tạm — hãy bấm lại “Xuất XML HTKK”",
  );
  await expectEqual(() => notice(page).getAttribute("class"), "notice notice-warning");
  await expectCount(page.getByText(/log\/clipboard|và sao chép vào bộ nhớ tạm/), 0, "never that it was copied");
  await shot(page, "success-xml-not-copied");
});

test("offline, the first screen starts no sync and shows none; back online the company syncs", async (t) => {
  const { app, standIns } = await startSession(t, { name: "success-offline", online: false });
  const page = app.page;
  await app.offlineGate.waitFor(WAIT);
  const saved = await app.invoke("luu_cau_hinh", { tenCty: "Công ty Ngoại Tuyến", mst: "0101234567", matKhau: "mk", thuMucLuu: null });
  assert.equal(saved.ok && saved.value.success, true, JSON.stringify(saved));
  const calls = app.recordCalls();
  const listed = page.waitForRequest((r) => r.url().endsWith("/__ipc/invoke") && /lay_danh_sach_cong_ty/.test(r.postData() ?? ""), WAIT);
  await page.reload();
  await app.offlineGate.waitFor(WAIT);
  // The company list is read behind the gate and the company selected (the assistant is told of it in the same
  // moment a sync would start); no sync follows it while offline.
  await listed;
  await expectEqual(
    () => calls.filter((c) => c?.cmd === "rag_set_active_company").map((c) => c.args),
    [{ mst: "0101234567" }],
    "the company is selected behind the gate",
  );
  await expectEqual(() => calls.filter((c) => c?.cmd === "dong_bo_gdt_ngam"), [], "no sync while offline");
  await expectCount(page.getByText(/Đồng bộ công ty|Đang cập nhật dữ liệu MST/), 0, "no notice of a sync");
  await shot(page, "success-offline-gate");

  standIns.setOnline(true);
  await app.retry();
  await app.selectedCompany("Công ty Ngoại Tuyến").waitFor(WAIT);
  await expectEqual(() => calls.filter((c) => c?.cmd === "dong_bo_gdt_ngam").map((c) => c.args), [{ mst: "0101234567" }], "the company syncs");
});
