// @vitest-environment happy-dom
// The two oversight dialogs over a back end in memory: the inspection's scan on opening, its verdict bands and
// alerts; the hub's deadlines, token register and MISA export with their refusals.
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../ipc/index", async () => (await import("../../shared/fakeBackend.test-support")).fakeIpcModule());

import type { HanNopToKhai, KetQuaThanhTra, TokenHsm } from "../../ipc/commands.generated";
import { button, click, settle, type, useMountedRoot } from "../../shared/dom.test-support";
import { backend, fail, ok } from "../../shared/fakeBackend.test-support";
import { localDateISO, TEXT_AMOUNT_UNREADABLE } from "../../shared/format";
import {
  ServiceHubDialog,
  TEXT_CONFIRM_CLOSE_TOKEN,
  TEXT_NEED_COMPANY,
  TEXT_NEED_TOKEN_MST,
  TEXT_TOKEN_QUOTA,
  TEXT_TOKEN_SAVED,
} from "./ServiceHubDialog";
import { TaxInspectionDialog, TEXT_BEFORE_SCAN, TEXT_ZALO_SENT } from "./TaxInspectionDialog";

const MST = "0101234567";
const mounted = useMountedRoot();
let notices: string[];
const notify = (t: string) => notices.push(t);

const inspection = (score: number, over: Partial<KetQuaThanhTra> = {}): KetQuaThanhTra => ({
  diem_suc_khoe: score,
  muc_do_rui_ro: score >= 85 ? "AN_TOAN" : score >= 60 ? "CANH_BAO" : "NGUY_HIEM",
  tong_so_loi: 1,
  tong_tien_rui_ro: 25_000_000,
  tong_hoa_don_quet: 12,
  thoi_gian_quet: "2025-03-01 08:30:05",
  chi_tiet_loi: [
    {
      id: "ERR_TIEN_MAT_AM",
      nhom: "RỦI RO TIỀN MẶT & SỔ SÁCH",
      tieu_de: "Quỹ tiền mặt (TK 111) bị âm thời điểm",
      mo_ta: "Quỹ âm",
      muc_do: "CRITICAL",
      so_tien_anh_huong: 25_000_000,
      so_luong_vi_pham: 7,
      danh_sach_hoa_don: ["CT1", "CT2", "CT3", "CT4", "CT5", "CT6", "CT7"],
      can_cu_phap_ly: "Luật Kế toán",
      huong_dan_khac_phuc: "Rà soát phiếu chi",
    },
  ],
  ...over,
});

const text = () => document.body.textContent ?? "";

beforeEach(() => {
  backend.reset();
  notices = [];
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe("tax inspection dialog", () => {
  const mount = async () => {
    await act(async () => mounted.root.render(<TaxInspectionDialog mst={MST} notify={notify} onClose={() => undefined} />));
    await settle();
  };

  const bands = [
    { score: 84, verdict: "Cảnh báo rủi ro mức trung bình", tone: "amber" },
    { score: 60, verdict: "Cảnh báo rủi ro mức trung bình", tone: "amber" },
    { score: 59, verdict: "Rủi ro cao - Nguy cơ thanh tra phạt", tone: "red" },
    { score: 85, verdict: "Hồ sơ an toàn & Đạt chuẩn", tone: "green" },
  ];
  it.each(bands)("scans this year on opening; score $score reads $verdict", async ({ score, verdict, tone }) => {
    backend.set("ke_toan_chay_thanh_tra_thue_ao", () => ok(inspection(score)));
    await mount();
    expect(backend.called("ke_toan_chay_thanh_tra_thue_ao")).toEqual([
      { mst: MST, tuNgay: `${new Date().getFullYear()}-01-01`, denNgay: localDateISO() },
    ]);
    expect(notices).toEqual([`Đã hoàn thành rà soát thuế! Điểm sức khỏe thuế: ${score}/100 (1 cảnh báo).`]);
    const summary = document.querySelector(".inspection-summary")!;
    expect(summary.className).toContain(`tone-${tone}`);
    expect(summary.querySelector(".verdict strong")?.textContent).toBe(verdict);
    expect(text()).toContain("Đã kiểm tra 12 hóa đơn lúc 01/03/2025 08:30:05");
  });

  it("shows five related documents, counts the rest, and sends one finding or the whole report to Zalo", async () => {
    backend.set("ke_toan_chay_thanh_tra_thue_ao", () => ok(inspection(45)));
    backend.set("ke_toan_gui_canh_bao_zalo", () => ok({ success: true, message: TEXT_ZALO_SENT }));
    await mount();
    const card = document.querySelector(".finding-card")!;
    expect([...card.querySelectorAll(".tag")].map((t) => t.textContent)).toEqual(["Nghiêm trọng", "CT1", "CT2", "CT3", "CT4", "CT5"]);
    expect(card.textContent).toContain("...và 2 chứng từ khác");

    await click(button("Gửi Zalo"));
    expect(backend.called("ke_toan_gui_canh_bao_zalo")[0]).toEqual({
      request: {
        mst: MST,
        tieu_de: "CẢNH BÁO THUẾ: Quỹ tiền mặt (TK 111) bị âm thời điểm",
        noi_dung: "Quỹ âm\n• Số tiền ảnh hưởng: 25.000.000 đ\n• Căn cứ: Luật Kế toán\n• Khắc phục: Rà soát phiếu chi",
        muc_do: "CRITICAL",
        nguoi_nhan_id: null,
      },
    });
    backend.set("ke_toan_gui_canh_bao_zalo", () => fail(""));
    await click(button("Gửi Báo Cáo Sang Zalo Sếp"));
    const report = backend.called("ke_toan_gui_canh_bao_zalo")[1].request as Record<string, unknown>;
    expect([report.tieu_de, report.muc_do]).toEqual(["BÁO CÁO RÀ SOÁT THUẾ (Điểm: 45/100)", "NGUY_HIEM"]);
    expect(notices.slice(1)).toEqual([TEXT_ZALO_SENT, "Lỗi gửi tin nhắn Zalo"]);
  });

  it("keeps the page quiet but says why when the scan fails, and has no report to send", async () => {
    backend.set("ke_toan_chay_thanh_tra_thue_ao", () => Promise.reject("Không mở được sổ"));
    await mount();
    expect(notices).toEqual(["Không mở được sổ"]);
    expect(text()).toContain(TEXT_BEFORE_SCAN);
    expect(() => button("Gửi Báo Cáo Sang Zalo Sếp")).toThrow();
  });

  it("refuses a period whose end precedes its start without calling", async () => {
    backend.set("ke_toan_chay_thanh_tra_thue_ao", () => ok(inspection(90, { chi_tiet_loi: [], tong_so_loi: 0, tong_tien_rui_ro: 0 })));
    await mount();
    expect(text()).toContain("Chúc mừng! Hồ sơ thuế hoàn toàn sạch sẽ");
    // An end before the start is refused by the field itself, which says why; the scan sends nothing.
    const end = document.querySelector<HTMLInputElement>('input[aria-label="Đến"]')!;
    await type(end, "01/01/2000");
    expect(end.getAttribute("aria-invalid")).toBe("true");
    expect(end.title).toBe(`Chọn ngày từ 01/01/${new Date().getFullYear()} trở đi`);
    await click(button("Quét Rà Soát"));
    expect(backend.called("ke_toan_chay_thanh_tra_thue_ao")).toHaveLength(1);
    // The scan is refused with the field's own reason.
    expect(notices.at(-1)).toBe(`Đến: ${end.title}`);
    // A start moved past the end makes the end field say so, and the scan is refused with that reason.
    await type(end, "02/01/2000");
    await type(document.querySelector<HTMLInputElement>('input[aria-label="Từ"]')!, "01/01/2000");
    await type(end, "05/01/2000");
    await type(document.querySelector<HTMLInputElement>('input[aria-label="Từ"]')!, "10/01/2000");
    await click(button("Quét Rà Soát"));
    expect(backend.called("ke_toan_chay_thanh_tra_thue_ao")).toHaveLength(1);
    expect(end.getAttribute("aria-invalid")).toBe("true");
    expect(notices.at(-1)).toBe("Đến: Chọn ngày từ 10/01/2000 trở đi");
  });
});

describe("service hub dialog", () => {
  const deadline = (over: Partial<HanNopToKhai> = {}): HanNopToKhai => ({
    mst: MST,
    ten_cty: "Công ty Alpha",
    so_hd_mua_vao: 3,
    so_hd_ban_ra: 4,
    tong_tien_mua: 0,
    tong_tien_ban: 0,
    so_chung_tu_da_lap: 5,
    ky_hien_tai: "Quý 4/2026",
    han_nop_to_khai: "2027-01-31",
    so_ngay_con_lai: 5,
    muc_do_canh_bao: "DO",
    trang_thai_nop: "chua_nop",
    ...over,
  });
  const token = (over: Partial<TokenHsm> = {}): TokenHsm => ({
    id: 7,
    mst_cty: MST,
    ten_cty: null,
    nha_cung_cap: "Viettel-CA",
    loai_chu_ky: "USB_TOKEN",
    seri_token: null,
    ngay_het_han: null,
    so_ngay_con_lai: null,
    canh_bao_gia_han: false,
    so_hd_tong: 500,
    so_hd_da_dung: 460,
    so_hd_con_lai: 40,
    canh_bao_het_hd: true,
    ghi_chu: null,
    ...over,
  });
  const mount = async () => {
    await act(async () => mounted.root.render(<ServiceHubDialog notify={notify} onClose={() => undefined} />));
    await settle();
  };

  it("loads the deadlines on opening and exports the first company's invoices", async () => {
    backend.set("ke_toan_service_tax_dashboard", () => ok([deadline(), deadline({ mst: "0202", ten_cty: "Beta", so_ngay_con_lai: -3 })]));
    backend.set("ke_toan_export_misa_bridge", () => ok({ file: "/tmp/x.xlsx", message: "Đã xuất 3 dòng", total_rows: 3 }));
    await mount();
    const rows = [...document.querySelectorAll("tbody tr")].map((tr) => [...tr.querySelectorAll("td")].slice(7).map((td) => td.textContent));
    expect(rows).toEqual([
      ["Còn 5 ngày", "Chưa nộp"],
      ["Quá hạn 3 ngày", "Chưa nộp"],
    ]);
    await click(button("Cầu nối xuất MISA SME (Excel 2 chiều)"));
    expect(backend.called("ke_toan_service_tax_dashboard")).toHaveLength(1);
    await click(button("Xuất file Excel chuẩn Import MISA SME"));
    expect(backend.called("ke_toan_export_misa_bridge")).toEqual([
      { mst: MST, chieu: "mua_vao", tuNgay: `${new Date().getFullYear()}-01-01`, denNgay: localDateISO() },
    ]);
    expect(notices).toEqual(["✓ Đã xuất 3 dòng! File đã lưu tại: /tmp/x.xlsx"]);
  });

  it("without any company refuses the export; a failed load says why", async () => {
    backend.set("ke_toan_service_tax_dashboard", () => fail(""));
    await mount();
    expect(notices).toEqual(["Lỗi tải tiến độ thuế"]);
    await click(button("Cầu nối xuất MISA SME (Excel 2 chiều)"));
    await click(button("Xuất file Excel chuẩn Import MISA SME"));
    expect(notices[1]).toBe(TEXT_NEED_COMPANY);
    expect(backend.called("ke_toan_export_misa_bridge")).toEqual([]);
  });

  it("keeps the token form through a switch of section, and asks before closing drops what was not saved", async () => {
    backend.set("ke_toan_service_tax_dashboard", () => ok([]));
    backend.set("ke_toan_list_tokens", () => ok([]));
    backend.set("ke_toan_save_token", () => ok({ saved: true }));
    let closed = 0;
    await act(async () => mounted.root.render(<ServiceHubDialog notify={notify} onClose={() => (closed += 1)} />));
    await settle();
    const closeButton = () => document.querySelector('.modal button[aria-label="Đóng"]') as HTMLButtonElement;
    await click(closeButton());
    expect(closed).toBe(1);

    await click(button("Quản lý Chữ ký số (Token / HSM) & Hạn Hóa đơn"));
    await click(button("Thêm Chữ ký số / Hạn HĐ"));
    await type(document.querySelector<HTMLInputElement>('input[aria-label="Mã số thuế (*)"]')!, "0303");
    await type(document.querySelector<HTMLInputElement>('input[aria-label="Hạn mức HĐ mua"]')!, "1000");
    await click(button("Tiến độ Kê khai Thuế tập trung (Tax Deadlines)"));
    await click(button("Quản lý Chữ ký số (Token / HSM) & Hạn Hóa đơn"));
    const kept = () => ["Mã số thuế (*)", "Hạn mức HĐ mua"].map((l) => document.querySelector<HTMLInputElement>(`input[aria-label="${l}"]`)?.value);
    expect(kept()).toEqual(["0303", "1.000"]);

    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    await click(closeButton());
    expect([confirm.mock.calls, closed]).toEqual([[[TEXT_CONFIRM_CLOSE_TOKEN]], 1]);
    expect(kept()).toEqual(["0303", "1.000"]);
    await click(button("Lưu thông tin"));
    expect(backend.called("ke_toan_save_token")).toHaveLength(1);
    await click(closeButton());
    expect([confirm.mock.calls.length, closed]).toEqual([1, 2]);
    confirm.mockRestore();
  });

  it("saves a token only with a tax code, as a new entry, and deletes after the confirmation", async () => {
    backend.set("ke_toan_service_tax_dashboard", () => ok([]));
    backend.set("ke_toan_list_tokens", () => ok([token()]));
    backend.set("ke_toan_save_token", () => ok({ saved: true }));
    backend.set("ke_toan_delete_token", () => ok({ deleted: true }));
    await mount();
    await click(button("Quản lý Chữ ký số (Token / HSM) & Hạn Hóa đơn"));
    const cells = [...document.querySelectorAll("tbody tr td")].map((td) => td.textContent);
    expect(cells.slice(0, 7)).toEqual([MST, "—", "Viettel-CA", "USB_TOKEN", "Chưa cập nhật", "—", "40 / 500 HĐ"]);

    await click(button("Thêm Chữ ký số / Hạn HĐ"));
    await click(button("Lưu thông tin"));
    expect(notices).toEqual([TEXT_NEED_TOKEN_MST]);
    await type(document.querySelector<HTMLInputElement>('input[aria-label="Mã số thuế (*)"]')!, " 0303 ");
    // A quota the field cannot read is refused with its reason, never saved as 0; "1.000" is a thousand.
    const quota = document.querySelector<HTMLInputElement>('input[aria-label="Hạn mức HĐ mua"]')!;
    await type(quota, "abc");
    await click(button("Lưu thông tin"));
    expect(notices[1]).toBe(`${TEXT_TOKEN_QUOTA}: ${TEXT_AMOUNT_UNREADABLE}`);
    expect(backend.called("ke_toan_save_token")).toEqual([]);
    await type(quota, "1.000");
    await click(button("Lưu thông tin"));
    expect(backend.called("ke_toan_save_token")).toEqual([
      {
        input: {
          mst_cty: "0303",
          ten_cty: null,
          nha_cung_cap: "Viettel-CA",
          loai_chu_ky: "USB_TOKEN",
          seri_token: null,
          ngay_het_han: null,
          so_hd_tong: 1000,
          so_hd_da_dung: 0,
          ghi_chu: null,
        },
      },
    ]);
    expect(notices[2]).toBe(TEXT_TOKEN_SAVED);
    expect(backend.called("ke_toan_list_tokens")).toHaveLength(2);

    vi.spyOn(window, "confirm").mockReturnValue(true);
    await click(document.querySelector<HTMLButtonElement>('button[aria-label="Xóa chữ ký số 0101234567"]')!);
    expect(backend.called("ke_toan_delete_token")).toEqual([{ id: 7 }]);
    expect(notices[3]).toBe("Đã xóa");
  });
});
