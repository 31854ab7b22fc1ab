// The application frame in headless Chromium over `sokara --serve`, with loopback stand-ins for the connectivity
// probes and the service backend: the network gate, the first start, adding a company, switching companies and a
// portal redirect. Tests that need back-end commands this build does not have yet skip, naming them, and run as
// soon as those commands answer.
import assert from "node:assert/strict";
import { test } from "node:test";

import { startSession } from "./app_model.mjs";
import { expectCount, expectEqual, expectMatch } from "./support.mjs";

const WAIT = { timeout: 20000 };

// Accounts of the stand-in tax portal (resources/gdt-sidecar): one that logs in as itself, and one whose profile
// answers with another tax code.
const PORTAL_COMPANY = { mst: "0101234567", password: "matkhau-e2e" };
const PORTAL_REDIRECT = { mst: "0100000001", password: "matkhau-e2e", redirectedTo: "0311111111" };
// Asks whether the login test is built without saving a company: the stand-in refuses an empty password.
const PROBE_LOGIN = { mst: "0000000000", matKhau: "" };

/** One Sokara bridge, its stand-ins and a browser page, fresh for each test. */
const session = (t, options = {}) => startSession(t, { name: "frame", ...options });

test("offline shows the network gate and Thử lại recovers", async (t) => {
  const { app, standIns } = await session(t, { online: false });
  await app.offlineGate.waitFor(WAIT);
  await expectCount(app.sidebar, 0, "the layout is not mounted behind the gate");
  standIns.setOnline(true);
  await app.retry();
  await app.sidebar.getByRole("button", { name: "Tổng quan", exact: true }).waitFor(WAIT);
  await expectCount(app.offlineGate, 0, "the gate is gone");
});

test("start-up fetches the frame's chunks, the chart and spreadsheet chunks and their style sheets, never the PDF viewer", async (t) => {
  const fetched = [];
  const { app } = await session(t);
  app.page.on("request", (r) => fetched.push(new URL(r.url()).pathname));
  await app.page.reload();
  await app.addCompanyButton.waitFor(WAIT);
  // The entry page as served (the running page adds links of its own for the pages it opens).
  const links = await app.page.evaluate(async () => {
    const html = await (await fetch("/", { credentials: "same-origin" })).text();
    const head = new DOMParser().parseFromString(html, "text/html").head;
    return [...head.querySelectorAll("link[rel=modulepreload], link[rel=stylesheet]")].map((l) => {
      const href = l.getAttribute("href");
      return [l.rel, href.replace(/^\/assets\/|-[\w-]{8}\.(js|css)$/g, "") + (href.endsWith(".css") ? ".css" : "")];
    });
  });
  assert.deepEqual(links, [
    ["modulepreload", "vendor-react"],
    ["modulepreload", "vendor-motion"],
    ["modulepreload", "vendor-icons"],
    ["modulepreload", "vendor-markdown"],
    ["modulepreload", "vendor-charts"],
    ["modulepreload", "vendor-sheet"],
    ["stylesheet", "vendor-sheet.css"],
    ["stylesheet", "index.css"],
  ]);
  assert.deepEqual(fetched.filter((p) => /pdf|docx/.test(p)), [], "nothing of the document viewer at start");
});

test("a first start with no company leads to the add dialog", async (t) => {
  const { app } = await session(t);
  await app.addCompanyButton.waitFor(WAIT);
  await expectMatch(() => app.addCompanyButton.innerText(), /Chưa cấu hình/);
  await app.addCompanyButton.click();
  await app.addDialog.waitFor(WAIT);
  await app.heading("Thêm công ty mới").waitFor(WAIT);
  // The dialog asks for the login and the first download's window, from 1 January to today.
  await expectMatch(() => app.addDialog.getByLabel("Đồng bộ dữ liệu từ ngày *").inputValue(), /^01\/01\/\d{4}$/);
});

test("switching company mounts the page afresh for the new company", async (t) => {
  const { app } = await session(t);
  await app.addCompanyButton.waitFor(WAIT);
  for (const [mst, ten] of [
    ["0101234567", "Công ty Alpha"],
    ["0311111111", "Công ty Beta"],
  ]) {
    const reply = await app.invoke("luu_cau_hinh", { tenCty: ten, mst, matKhau: "mk", thuMucLuu: null });
    assert.equal(reply.ok && reply.value.success, true, JSON.stringify(reply));
  }
  await app.page.reload();
  await app.selectedCompany("Công ty Alpha").waitFor(WAIT);

  await app.openPage("Hướng dẫn sử dụng");
  const search = app.page.getByPlaceholder("Tìm kiếm tính năng, quy trình...");
  await search.fill("watchdog");
  await app.pageContainer.evaluate((e) => (e.dataset.e2eMark = "cũ"));

  await app.switchTo("Công ty Alpha", "Công ty Beta");
  await app.selectedCompany("Công ty Beta").waitFor(WAIT);
  await app.heading("Tổng quan").waitFor(WAIT);
  await expectEqual(() => app.pageContainer.getAttribute("data-e2e-mark"), null, "the page area was not remounted");
  await expectEqual(() => app.page.evaluate(() => localStorage.getItem("sokara-active-mst")), "0311111111");

  await app.openPage("Hướng dẫn sử dụng");
  await expectEqual(() => search.inputValue(), "", "the guide kept the old company's state");
});

test("adding a company runs the login test and the first download and lands on the overview", async (t) => {
  const { app } = await session(t);
  await app.addCompanyButton.waitFor(WAIT);
  const missing = await app.missing([
    ["kiem_tra_ket_noi", PROBE_LOGIN],
    ["dong_bo_gdt_lan_dau", { mst: "0000000000", tuNgay: "2024-01-01", denNgay: "2024-01-02" }],
  ]);
  if (missing.length) return t.skip(`chưa có trong bản dựng này: ${missing.join(", ")}`);

  await app.addCompanyButton.click();
  await app.fillCompany(PORTAL_COMPANY.mst, PORTAL_COMPANY.password);
  await app.saveCompany();
  await app.heading("Tổng quan").waitFor({ timeout: 60000 });
  await app.page.locator("header").getByText(`MST: ${PORTAL_COMPANY.mst}`).waitFor(WAIT);
  // The outcome of the first download stays visible after the page was replaced.
  await app.page.getByRole("status").getByText(/Đã lưu .* và import \d+ hóa đơn/).waitFor({ timeout: 60000 });
});

test("a portal redirect selects the company of the new tax code", async (t) => {
  const { app } = await session(t);
  await app.addCompanyButton.waitFor(WAIT);
  const missing = await app.missing([["kiem_tra_ket_noi", PROBE_LOGIN]]);
  if (missing.length) return t.skip(`chưa có trong bản dựng này: ${missing.join(", ")}`);

  await app.addCompanyButton.click();
  await app.fillCompany(PORTAL_REDIRECT.mst, PORTAL_REDIRECT.password);
  await app.testConnection();
  await app.heading("Tổng quan").waitFor({ timeout: 60000 });
  await app.page.locator("header").getByText(`MST: ${PORTAL_REDIRECT.redirectedTo}`).waitFor(WAIT);
  await expectEqual(() => app.page.evaluate(() => localStorage.getItem("sokara-active-mst")), PORTAL_REDIRECT.redirectedTo);
});

test("a manual update check on an installation without an update key says updates are not set up", async (t) => {
  const { app, standIns } = await session(t);
  await app.addCompanyButton.waitFor(WAIT);
  // The silent check after start says nothing.
  await app.page.waitForTimeout(3500);
  await expectCount(app.page.getByRole("dialog", { name: "Cập nhật ứng dụng" }), 0, "the silent check says nothing");
  await app.page.getByRole("button", { name: "Kiểm tra cập nhật" }).click();
  const dialog = app.page.getByRole("dialog", { name: "Cập nhật ứng dụng" });
  await dialog.getByText(/chưa được thiết lập nguồn cập nhật/).waitFor(WAIT);
  await expectCount(dialog.getByText("Ứng dụng đã là phiên bản mới nhất"), 0, "never claims the latest version");
  assert.deepEqual(standIns.backendRequests.filter((url) => url.includes("/updates/")), [], "the feed is not asked");
});
