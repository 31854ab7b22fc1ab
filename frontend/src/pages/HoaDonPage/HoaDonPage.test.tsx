// @vitest-environment happy-dom
// The invoice page over a back end in memory: keyset paging with a total that was not counted, stale and failed
// list replies, the sync run's outcomes, the backfill chip and a row that cannot be viewed.
import { act } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

const listeners = vi.hoisted(() => new Map<string, (e: { payload: unknown }) => void>());
vi.mock("../../ipc/index", async () => ({
  ...(await import("../../shared/fakeBackend.test-support")).fakeIpcModule(),
  listen: async (event: string, handler: (e: { payload: unknown }) => void) => {
    listeners.set(event, handler);
    return () => listeners.delete(event);
  },
}));

import type { HoaDon } from "../../ipc/commands.generated";
import { DynamicIslandProvider } from "../../island/DynamicIsland";
import { click, settle, type, useMountedRoot } from "../../shared/dom.test-support";
import { backend, fail, ok } from "../../shared/fakeBackend.test-support";
import HoaDonPage from "./HoaDonPage";
import { T } from "./texts";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
(globalThis as { ResizeObserver?: unknown }).ResizeObserver ??= class {
  observe() {}
  disconnect() {}
};

const MST = "0101234567";
const mounted = useMountedRoot();

const hd = (id: number | null, over: Partial<HoaDon> = {}): HoaDon => ({
  id,
  loai_hd: "1", // the portal's template number: a VAT invoice
  chieu: "ban_ra",
  ky_hieu_mau: "1",
  ky_hieu_hd: "C25TAA",
  so_hd: String(id ?? 0),
  ngay_hd: "2025-03-05",
  ngay_tao: "2025-03-05",
  ma_cqt: null,
  mst_nguoi_ban: MST,
  ten_nguoi_ban: "Công ty Alpha",
  dia_chi_nguoi_ban: null,
  mst_nguoi_mua: "0309876543",
  ten_nguoi_mua: "Công ty Beta",
  dia_chi_nguoi_mua: null,
  tien_truoc_thue: 1000,
  thue_suat: "10%",
  tien_thue: 100,
  tong_tien: 1100,
  dong_tien: "VND",
  ty_gia: null,
  hinh_thuc_tt: null,
  trang_thai: "Hóa đơn mới",
  ket_qua_kiem_tra: null,
  ma_hd_goc: null,
  raw_json: null,
  file_pdf: null,
  file_xml: null,
  mst_cty: MST,
  created_at: null,
  ...over,
});

/** A page of ids from `from`, with the cursor after it. */
const pageOf = (from: number, n: number, total: number) =>
  ok({
    items: Array.from({ length: n }, (_, i) => hd(from + i)),
    total,
    page: 1,
    page_size: 10,
    next_cursor_ngay: "2025-03-05",
    next_cursor_id: from + n - 1,
  });

async function mount(mst = MST) {
  await act(async () =>
    mounted.root.render(
      <DynamicIslandProvider>
        <HoaDonPage chieu="ban_ra" activeMST={mst} onOpenSheetView={() => {}} />
      </DynamicIslandProvider>,
    ),
  );
  await settle();
}
const text = () => document.body.textContent ?? "";
const button = (name: string): HTMLButtonElement => {
  const found = [...document.querySelectorAll("button")].find((b) => b.textContent?.trim() === name || b.title === name);
  if (!found) throw new Error(`no button "${name}"`);
  return found as HTMLButtonElement;
};
const rowIds = () => [...document.querySelectorAll("tr.invoice-row")].map((r) => (r as HTMLElement).dataset.id);

beforeEach(() => {
  backend.reset();
  backend.set("lay_trang_thai_backfill_chi_tiet", () => ok({ running: false, mst: MST, fetched: 0, total: 0, failed: 0, pending: 0 }));
});

describe("the invoice list", () => {
  it("pages by keyset cursor and keeps the counted total when a page did not count", async () => {
    backend.set("lay_hoa_don_phan_trang", (a) => {
      const p = a.params as { page: number; cursor_id?: number };
      return p.page === 1 ? pageOf(1, 10, 25) : pageOf((p.cursor_id ?? 0) + 1, p.page === 3 ? 5 : 10, -1);
    });
    await mount();
    expect(text()).toContain(T.listCount(10, 25));
    await click(button(T.next));
    await click(button(T.next));
    expect(rowIds()).toEqual(["21", "22", "23", "24", "25"]);
    // "STT" is the position on the page shown.
    const stt = [...document.querySelectorAll("tr.invoice-row")].map((r) => r.querySelector("td")?.textContent);
    expect(stt).toEqual(["1", "2", "3", "4", "5"]);
    expect(text()).toContain(T.pageOf(3, 3));
    expect(text()).toContain(T.listCount(5, 25));
    const calls = backend.called("lay_hoa_don_phan_trang").map((a) => a.params as Record<string, unknown>);
    expect(calls[1]).toMatchObject({ page: 2, cursor_ngay: "2025-03-05", cursor_id: 10 });
    expect(calls[2]).toMatchObject({ page: 3, cursor_id: 20 });
    expect(calls[0]).not.toHaveProperty("cursor_id");
    expect(button(T.next).disabled).toBe(true);
  });

  it("sends status and result filters as their labels and returns to page 1 without cursors", async () => {
    backend.set("lay_hoa_don_phan_trang", () => pageOf(1, 10, 25));
    await mount();
    await click(button(T.next));
    const select = [...document.querySelectorAll("select")].find((s) => s.closest("label")?.textContent?.startsWith(T.statusFilter))!;
    await act(async () => {
      select.value = "6";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await settle();
    const last = backend.called("lay_hoa_don_phan_trang").at(-1)!.params as Record<string, unknown>;
    expect(last).toMatchObject({ page: 1, trang_thai: "Hóa đơn đã bị hủy", ket_qua_kiem_tra: null });
    expect(last).not.toHaveProperty("cursor_id");
  });

  it("filters by the stored kind code and shows each kind's label on its badge", async () => {
    backend.set("lay_hoa_don_phan_trang", () =>
      ok({
        items: [hd(1), hd(2, { loai_hd: "2" }), hd(3, { loai_hd: "6" }), hd(4, { loai_hd: "9" })],
        total: 4,
        page: 1,
        page_size: 10,
        next_cursor_ngay: null,
        next_cursor_id: null,
      }),
    );
    await mount();
    const badges = [...document.querySelectorAll("tr.invoice-row .tag")].filter((t) => /tag-(blue|purple|orange)/.test(t.className));
    expect(badges.map((b) => [b.textContent, b.className.match(/tag-(blue|purple|orange)/)![1]])).toEqual([
      ["GTGT", "blue"],
      ["Bán hàng", "purple"],
      ["Phiếu xuất kho", "orange"],
      ["9", "orange"],
    ]);
    const select = [...document.querySelectorAll("select")].find((s) => s.closest("label")?.textContent?.startsWith(T.typeFilter))!;
    const gtgt = [...select.options].find((o) => o.textContent === "GTGT")!;
    await act(async () => {
      select.value = gtgt.value;
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await settle();
    expect(backend.called("lay_hoa_don_phan_trang").at(-1)!.params).toMatchObject({ page: 1, loai_hd: "1" });
  });

  it("keeps the rows on a reply without success, empties the list on a failed call, shows the error and retries", async () => {
    let answer: () => unknown = () => pageOf(1, 3, 3);
    backend.set("lay_hoa_don_phan_trang", () => answer());
    await mount();
    expect(rowIds()).toEqual(["1", "2", "3"]);
    answer = () => fail("bận");
    const size = document.querySelector('select[aria-label="Số dòng mỗi trang"]') as HTMLSelectElement;
    await act(async () => {
      size.value = "20";
      size.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await settle();
    expect(rowIds()).toEqual(["1", "2", "3"]);
    expect(text()).toContain(`${T.loadFailed}: bận`);
    answer = () => {
      throw "mất kết nối";
    };
    const size2 = document.querySelector('select[aria-label="Số dòng mỗi trang"]') as HTMLSelectElement;
    await act(async () => {
      size2.value = "30";
      size2.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await settle();
    // A rejected load keeps the rows too; a failure never reads as an empty company that only needs a sync.
    expect(rowIds()).toEqual(["1", "2", "3"]);
    expect(text()).toContain(`${T.loadFailed}: mất kết nối`);
    expect(text()).not.toContain(T.noData);
    const failed = document.querySelector(".invoice-load-failed") as HTMLElement;
    expect(failed.getAttribute("role")).toBe("alert");
    answer = () => pageOf(1, 3, 3);
    await act(async () => (failed.querySelector("button") as HTMLButtonElement).click());
    await settle();
    expect(rowIds()).toEqual(["1", "2", "3"]);
    expect(text()).not.toContain(T.loadFailed);
  });

  it("never shows the rows of other dates when their read fails: the failure stands in their place", async () => {
    let answer: () => unknown = () => pageOf(1, 3, 3);
    backend.set("lay_hoa_don_phan_trang", () => answer());
    await mount();
    expect(rowIds()).toEqual(["1", "2", "3"]);
    answer = () => fail("bận");
    await type(document.querySelector(".invoice-filter-fields input") as HTMLInputElement, "01/11/2025");
    await settle();
    expect(backend.called("lay_hoa_don_phan_trang").at(-1)!.params).toMatchObject({ tu_ngay: "2025-11-01" });
    expect(rowIds()).toEqual([]);
    expect(text()).toContain(`${T.loadFailed}: bận`);
    expect(text()).not.toContain(T.noData);
    expect(text()).not.toMatch(/\d+\/3 hóa đơn/);
  });

  it("drops a reply that arrives after a newer request", async () => {
    let release: (v: unknown) => void = () => {};
    let n = 0;
    backend.set("lay_hoa_don_phan_trang", () => (++n === 1 ? new Promise((r) => (release = r)) : pageOf(100, 2, 2)));
    await mount();
    const size = document.querySelector("select") as HTMLSelectElement; // type filter: a newer request
    await act(async () => {
      size.value = "BH";
      size.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await settle();
    expect(rowIds()).toEqual(["100", "101"]);
    release(pageOf(1, 3, 3));
    await settle();
    expect(rowIds()).toEqual(["100", "101"]);
  });

  it("disables the view of a row without id", async () => {
    backend.set("lay_hoa_don_phan_trang", () => ok({ items: [hd(null)], total: 1, page: 1, page_size: 10, next_cursor_ngay: null, next_cursor_id: null }));
    await mount();
    expect(button(T.viewButton).disabled).toBe(true);
  });
});

describe("the template workbook", () => {
  const workbook = (warnings: string[]) =>
    ok({ sheet_count: 3, line_count: 28, file_path: "/home/kt/xuat/mau.xlsx", missing_detail_count: 0, invoice_count: 28, warnings });

  it("says what the workbook left out with its result, and keeps it until it is closed", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const left = "Bỏ qua 1 hóa đơn không còn hiệu lực: 1 hóa đơn đã bị hủy";
      backend.set("lay_hoa_don_phan_trang", () => pageOf(1, 2, 2));
      backend.set("plugin:dialog|open", () => "/home/kt/xuat");
      backend.set("export_excel_template", () => workbook([left, ""]));
      await mount();
      await click(button(T.templateButton));
      const status = () => document.querySelector(".invoice-page > .notice") as HTMLElement | null;
      expect(status()?.className).toContain("notice-warning");
      expect([...status()!.querySelectorAll("li")].map((li) => li.textContent)).toEqual([left]);
      expect(status()?.textContent).toContain(T.exportDone(3, 28, "/home/kt/xuat/mau.xlsx"));
      await act(async () => vi.advanceTimersByTime(60_000));
      expect(status()?.textContent).toContain(left);
      await click(status()!.querySelector("button") as HTMLButtonElement);
      expect(status()).toBeNull();

      // Nothing left out: a success, gone after its time.
      backend.set("export_excel_template", () => workbook([]));
      await click(button(T.templateButton));
      expect(status()?.className).toContain("notice-success");
      await act(async () => vi.advanceTimersByTime(6_100));
      expect(status()).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("sync and backfill", () => {
  it("a successful sync reloads the list, says how many arrived and starts the detail download", async () => {
    backend.set("lay_hoa_don_phan_trang", () => pageOf(1, 2, 2));
    backend.set("dong_bo_gdt", () => ok({ imported: 7 }));
    backend.set("bat_dau_backfill_chi_tiet", () => ok({ running: true, mst: MST, fetched: 2, total: 7, failed: 1, pending: 5 }));
    await mount();
    await click(button(T.syncButton));
    await click(button(T.startSync));
    expect(text()).toContain(T.syncDone(7));
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(text()).toContain(T.backfillRunning(2, 7) + T.backfillFailed(1));
    expect(backend.called("dong_bo_gdt")[0]).toMatchObject({ mst: MST, chieu: "ban_ra", tthai: null, ttxly: null });
    expect(backend.called("lay_hoa_don_phan_trang").length).toBe(2);
  });

  it("a sync that reversed bookings of cancelled or replaced invoices says so beside what arrived", async () => {
    const note = "Đã đảo 3 chứng từ, phiếu kho đã ghi sổ của hóa đơn bị hủy hoặc bị thay thế trên cổng thuế";
    backend.set("lay_hoa_don_phan_trang", () => pageOf(1, 2, 2));
    backend.set("dong_bo_gdt", () => ok({ imported: 2, reversed: 3, reversal_note: note }));
    await mount();
    await click(button(T.syncButton));
    await click(button(T.startSync));
    expect(text()).toContain(`${T.syncDone(2)} ${note}`);
  });

  it("a date the sync dialog refuses shows its reason, never stays as if taken, and nothing is sent for it", async () => {
    backend.set("lay_hoa_don_phan_trang", () => pageOf(1, 2, 2));
    backend.set("dong_bo_gdt", () => ok({ imported: 1 }));
    await mount();
    await click(button(T.syncButton));
    const dialog = document.querySelector('[role="dialog"]') as HTMLElement;
    const from = dialog.querySelector(`input[aria-label="${T.pickFrom}"]`) as HTMLInputElement;
    const to = dialog.querySelector(`input[aria-label="${T.pickTo}"]`) as HTMLInputElement;
    const summary = () => dialog.querySelector(".sync-summary")?.textContent ?? "";
    const tomorrow = new Date();
    tomorrow.setDate(tomorrow.getDate() + 1);
    const vn = (d: Date) => `${String(d.getDate()).padStart(2, "0")}/${String(d.getMonth() + 1).padStart(2, "0")}/${d.getFullYear()}`;
    const long = (d: Date) => `Ngày ${String(d.getDate()).padStart(2, "0")} tháng ${String(d.getMonth() + 1).padStart(2, "0")} năm ${d.getFullYear()}`;

    await type(from, vn(tomorrow));
    expect(from.getAttribute("aria-invalid")).toBe("true");
    expect(dialog.textContent).toContain(`Chọn ngày đến ${vn(new Date())} là muộn nhất`);
    expect(summary()).not.toContain(long(tomorrow));
    expect(button(T.startSync).disabled).toBe(true);

    // A "to" date outside the window: the field says so and the start waits for a day it takes.
    await type(from, "01/01/2025");
    await type(to, "15/02/2025");
    expect(to.getAttribute("aria-invalid")).toBe("true");
    expect(dialog.textContent).toContain("Chọn ngày từ 01/01/2025 đến 31/01/2025");
    expect(summary()).not.toContain("Ngày 15 tháng 02 năm 2025");
    expect(button(T.startSync).disabled).toBe(true);
    await type(to, "20/01/2025");
    expect(summary()).toContain("Ngày 01 tháng 01 năm 2025 → Ngày 20 tháng 01 năm 2025");
    await click(button(T.startSync));
    expect(backend.called("dong_bo_gdt")[0]).toMatchObject({ tuNgay: "2025-01-01", denNgay: "2025-01-20" });
  });

  it("a running download stops at the user's word and says what was kept, without the look of a failure", async () => {
    const STOPPED = "Đã dừng tải hóa đơn GDT theo yêu cầu. Hóa đơn đã tải vẫn được giữ; lần đồng bộ sau sẽ tải lại khoảng này.";
    let finish: (reply: unknown) => void = () => {};
    backend.set("lay_hoa_don_phan_trang", () => pageOf(1, 2, 2));
    backend.set("dong_bo_gdt", () => new Promise((resolve) => (finish = resolve)));
    backend.set("dung_dong_bo_gdt", () => {
      finish(fail(STOPPED));
      return ok({ stopped: 1 });
    });
    await mount();
    await click(button(T.syncButton));
    await click(button(T.startSync));
    expect(() => button(T.cancel)).toThrow();
    await click(button(T.stopSync));
    await settle();
    expect(backend.called("dung_dong_bo_gdt")).toEqual([{ mst: MST }]);
    const notice = [...document.querySelectorAll(".notice")].find((n) => n.textContent === STOPPED) as HTMLElement;
    expect(notice.className).not.toContain("error");
    expect(text()).not.toContain(T.syncError(STOPPED));
    expect(button(T.startSync).disabled).toBe(false);
  });

  it("a sync that went to another tax code says so and neither reloads nor starts the detail download", async () => {
    backend.set("lay_hoa_don_phan_trang", () => pageOf(1, 2, 2));
    backend.set("dong_bo_gdt", () =>
      ok({ company_created: true, from_mst: MST, imported: 0, redirected_mst: "0309999999", status: "redirected", ten_cty: "Công ty B" }),
    );
    await mount();
    await click(button(T.syncButton));
    await click(button(T.startSync));
    expect(text()).toContain(T.redirectedCreated("Công ty B", "0309999999"));
    expect(backend.called("lay_hoa_don_phan_trang").length).toBe(1);
    expect(backend.called("bat_dau_backfill_chi_tiet")).toEqual([]);
  });

  it("takes progress events of this company or of none, never another company's", async () => {
    backend.set("lay_hoa_don_phan_trang", () => pageOf(1, 2, 2));
    await mount();
    const progress = (mst: string | null, fetched: number) =>
      act(async () =>
        listeners.get("detail-backfill-progress")!({
          payload: { failed: 0, fetched, last_error: null, mst, pending: 9 - fetched, priority_len: 0, running: true, total: 9 },
        }),
      );
    await progress("0309999999", 1);
    expect(text()).not.toContain(T.backfillRunning(1, 9));
    await progress(null, 2);
    expect(text()).toContain(T.backfillRunning(2, 9));
    await progress(MST, 3);
    expect(text()).toContain(T.backfillRunning(3, 9));
  });

  it.each([
    ["a reply without success", () => fail("Sai mật khẩu"), T.syncError("Sai mật khẩu")],
    ["a reply without success or text", () => fail(""), T.syncError(T.unknownError)],
    ["a rejected call without text", () => Promise.reject(""), T.syncError(T.portalUnreachable)],
  ])("%s keeps the dialog open and says why", async (_name, reply, expected) => {
    backend.set("lay_hoa_don_phan_trang", () => pageOf(1, 2, 2));
    backend.set("dong_bo_gdt", reply);
    await mount();
    await click(button(T.syncButton));
    await click(button(T.startSync));
    expect(text()).toContain(expected);
    expect(document.querySelector('[role="dialog"]')).not.toBeNull();
  });
});
