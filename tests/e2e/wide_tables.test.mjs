// The wide tables at laptop and desktop widths (1024 × 680, the window's minimum; 1366 × 768; 1920 × 1080) in
// headless Chromium over `sokara --serve`, with generated invoices, the vouchers made from them and the smart
// journal's proposals: no amount is ever cut, and each row's buttons stay on screen without scrolling sideways.
// Screenshots of every table at every width go to the artifacts.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { startSession } from "./app_model.mjs";
import { artifacts, root, run } from "./support.mjs";

const WAIT = { timeout: 20000 };
const generator = process.env.SOKARA_GEN_INVOICES || path.join(root, "build/bench/gen_invoices");
const WIDTHS = [
  { width: 1024, height: 680 },
  { width: 1366, height: 768 },
  { width: 1920, height: 1080 },
];

const two = (n) => String(n).padStart(2, "0");
const iso = (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;

/**
 * What a user cannot read of the visible tables: amount cells whose text is wider than the cell or shown only in part
 * (cut by the edge of the box that scrolls the table, or under the pinned action column), and row buttons that lie
 * outside the window or outside the box that scrolls the table (hidden until the user scrolls sideways).
 */
const layoutFaults = (page) =>
  page.evaluate(() => {
    const faults = [];
    const visible = (el) => el.getClientRects().length > 0;
    const scroller = (el) => {
      for (let p = el.parentElement; p; p = p.parentElement) {
        const style = getComputedStyle(p);
        if (/(auto|scroll|hidden)/.test(style.overflowX)) return p;
      }
      return null;
    };
    for (const table of document.querySelectorAll("table")) {
      if (!visible(table)) continue;
      for (const cell of table.querySelectorAll("td.num, th.num")) {
        if (!visible(cell)) continue;
        // The cell or its content (a bold amount, a badge) wider than the room it has.
        const inner = [cell, ...cell.querySelectorAll("*")];
        if (inner.some((el) => el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== "visible"))
          faults.push(`amount cut inside its cell: "${cell.textContent.trim()}"`);
        const range = document.createRange();
        range.selectNodeContents(cell);
        const text = range.getBoundingClientRect();
        const box = cell.getBoundingClientRect();
        if (text.width > box.width + 1) faults.push(`amount wider than its cell: "${cell.textContent.trim()}"`);
        // Shown only in part: cut by the edge of the box that scrolls the table, or lying under a column pinned in place.
        const frame = scroller(table)?.getBoundingClientRect() ?? { left: 0, right: window.innerWidth };
        let right = Math.min(frame.right, window.innerWidth);
        let left = Math.max(frame.left, 0);
        for (const pinned of cell.parentElement.children) {
          if (pinned === cell || getComputedStyle(pinned).position !== "sticky") continue;
          const r = pinned.getBoundingClientRect();
          if (r.left >= box.right - 1) right = Math.min(right, r.left);
          else if (r.right <= box.left + 1) left = Math.max(left, r.right);
        }
        const shown = Math.min(text.right, right) - Math.max(text.left, left);
        if (shown > 0 && shown < text.width - 1) faults.push(`amount shown in part: "${cell.textContent.trim()}"`);
      }
      const box = scroller(table);
      const limit = box ? box.getBoundingClientRect() : { left: 0, right: window.innerWidth };
      for (const button of table.querySelectorAll("tbody button")) {
        if (!visible(button)) continue;
        const r = button.getBoundingClientRect();
        const right = Math.min(limit.right, window.innerWidth);
        if (r.left < Math.max(limit.left, 0) - 1 || r.right > right + 1)
          faults.push(`row button out of view: "${button.getAttribute("aria-label") || button.textContent.trim()}"`);
      }
    }
    return faults;
  });

async function shotAt(page, name, size) {
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, `wide-${name}-${size.width}.png`) });
}

/** Sokara over `count` generated invoices of the current month, its one company selected. */
async function openWithInvoices(t, count) {
  const now = new Date();
  const first = iso(new Date(now.getFullYear(), now.getMonth(), 1));
  let company = null;
  const session = await startSession(t, {
    name: "wide",
    browser: { viewport: WIDTHS[0] },
    prepare: async (user) => {
      mkdirSync(user.dataDir, { recursive: true });
      const args = ["--db", path.join(user.dataDir, "sokara.db"), "--invoices", String(count), "--from", first, "--to", iso(now), "--lines", "2"];
      const done = await run(generator, args, { env: user.env, timeoutMs: 120000 });
      assert.equal(done.code, 0, done.stderr);
      const [mst, ten] = done.stdout.trim().split("\n")[0].split("\t");
      company = { mst, ten };
    },
  });
  const { app } = session;
  await app.addCompanyButton.waitFor(WAIT);
  const saved = await app.invoke("luu_cau_hinh", { tenCty: company.ten, mst: company.mst, matKhau: "mk", thuMucLuu: null });
  assert.equal(saved.ok && saved.value.success, true, JSON.stringify(saved));
  await app.page.reload();
  await app.selectedCompany(company.ten).waitFor(WAIT);
  return { ...session, company };
}

/** Checks the shown view at every width and keeps its screenshots; `everyColumn` also asks for no sideways scroll. */
async function checkAtEveryWidth(page, name, everyColumn = null) {
  for (const size of WIDTHS) {
    await page.setViewportSize(size);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await shotAt(page, name, size);
    assert.deepEqual(await layoutFaults(page), [], `${name} at ${size.width} × ${size.height}`);
    if (everyColumn) {
      const { scroll, room } = await page.locator(everyColumn).evaluate((box) => ({ scroll: box.scrollWidth, room: box.clientWidth }));
      assert.ok(scroll <= room, `${name} at ${size.width}: every column in view (${scroll} > ${room})`);
    }
  }
  await page.setViewportSize(WIDTHS[0]);
}

test("the invoice lists and the accounting tables keep amounts whole and row buttons on screen", async (t) => {
  const { app } = await openWithInvoices(t, 60);
  const { page } = app;

  for (const label of ["Hóa đơn bán ra", "Hóa đơn mua vào"]) {
    await app.openPage(label);
    await page.locator("tr.invoice-row").first().waitFor(WAIT);
    await checkAtEveryWidth(page, label === "Hóa đơn bán ra" ? "sales" : "purchases", ".invoice-scroll");
  }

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
  await checkAtEveryWidth(page, "smart-journal");
  await dialog.getByTitle("Đóng", { exact: true }).click();
  await dialog.waitFor({ state: "detached", ...WAIT });

  await tabs.getByRole("button", { name: "Sổ sách", exact: true }).click();
  await app.button("Sổ nhật ký chung").click();
  await page.locator("td.num").first().waitFor(WAIT);
  await checkAtEveryWidth(page, "books");
});
