// The accounting page's own logic: its two CSV files byte for byte, the auto-journal's selection and sums, the
// voucher lines a save sends, and the reports of the stock dialogs.
import { describe, expect, it } from "vitest";

import type { DongGiaVon, PreviewJournalLine, TheKho } from "../../ipc/commands.generated";
import { misaImportCsv, misaImportFileName, stockCardCsv, stockCardFileName } from "./accountingCsv";
import { averageCostReport } from "./AverageCostDialog";
import { allVisibleSelected, editAccount, toggleAllVisible, visibleLines, visibleSelectedSums } from "./journalSelection";
import { badAmount, blankVoucher, linesToSave, restoreVoucher, TEXT_NEED_LINES, voucherIsBlank } from "./voucherEntry";
import { TEXT_AMOUNT_FRACTION, TEXT_AMOUNT_GROUPS, TEXT_AMOUNT_UNREADABLE } from "../../shared/format";

const card = (entries: TheKho["dong_the_kho"]): TheKho => ({
  ma_vt: "VT01",
  ten_vt: "Giấy A4",
  dvt: "Ram",
  tk_kho: "156",
  pp_gia_von: "BQ",
  tu_ngay: "2025-03-01",
  den_ngay: "2025-03-31",
  ton_dau_sl: 2,
  ton_dau_tien: 100000,
  dong_the_kho: entries,
  tong_nhap_sl: 10,
  tong_nhap_tien: 500000.5,
  tong_xuat_sl: 0,
  tong_xuat_tien: 0,
  ton_cuoi_sl: 12,
  ton_cuoi_tien: 600000.5,
});

describe("stock card CSV", () => {
  it("starts with the mark, quotes the description and ends every line with a line feed", () => {
    const c = card([
      {
        ngay_ct: "2025-03-05",
        so_ct: "PN001",
        loai_ct: "PN",
        dien_giai: 'Hàng "A", loại 1',
        don_gia: 50000.05,
        nhap_sl: 10,
        nhap_tien: 500000.5,
        xuat_sl: 0,
        xuat_tien: 0,
        ton_sl: 12,
        ton_tien: 600000.5,
      },
    ]);
    const text = stockCardCsv(c);
    expect(stockCardFileName(c)).toBe("TheKho_VT01_2025-03-01_2025-03-31.csv");
    expect(text.startsWith("\uFEFFTHẺ KHO (SỔ CHI TIẾT VẬT TƯ HÀNG HÓA) - MẪU S10-DNN / S12-DN\n")).toBe(true);
    expect(text.endsWith("\n")).toBe(true);
    expect(text.includes("\r")).toBe(false);
    const lines = text.slice(1).split("\n");
    expect(lines.slice(1, 6)).toEqual([
      "Mã vật tư: VT01 - Tên: Giấy A4 - ĐVT: Ram",
      "Từ ngày: 01/03/2025 đến ngày: 31/03/2025",
      "",
      "Ngày CT,Số CT,Loại CT,Diễn giải,Đơn giá,Nhập SL,Nhập Tiền,Xuất SL,Xuất Tiền,Tồn SL,Tồn Tiền",
      ",,Tồn đầu kỳ,,,0,0,0,0,2,100000",
    ]);
    expect(lines[6]).toBe('05/03/2025,PN001,PN,"Hàng ""A"", loại 1",50000.05,10,500000.5,0,0,12,600000.5');
    expect(lines[7]).toBe(",,Tổng cộng phát sinh,,,10,500000.5,0,0,12,600000.5");
    expect(lines.length).toBe(9);
  });

  it("keeps the opening and totals rows of a card without movements", () => {
    const lines = stockCardCsv(card([])).split("\n");
    expect(lines[5]).toMatch(/^,,Tồn đầu kỳ,/);
    expect(lines[6]).toMatch(/^,,Tổng cộng phát sinh,/);
  });
});

const line = (id: string, over: Partial<PreviewJournalLine> = {}): PreviewJournalLine => ({
  id,
  hd_id: 1,
  so_hd: `HD${id}`,
  ky_hieu_hd: "1C25TAA",
  ngay_hd: "2025-03-02",
  mst_doi_tac: "0101234567",
  ten_doi_tac: "Công ty Mực In",
  ten_hang: "Mực in",
  dvt: "Hộp",
  so_luong: 2,
  don_gia: 100,
  tien_hang: 200.4,
  tien_thue: 20.6,
  thue_suat: "10%",
  tk_no: "6422",
  tk_co: "331",
  tk_thue: "1331",
  confidence: "medium",
  match_source: "rule",
  dien_giai: "Mua mực",
  ...over,
});

describe("smart auto-journal", () => {
  const lines = [line("1"), line("2", { ten_hang: "Xăng RON95", tk_no: "6427" }), line("3", { ten_doi_tac: "Petro" })];

  it("filters, selects and sums over the visible lines while the selection keeps hidden ones", () => {
    const visible = visibleLines(lines, "  XĂNG ");
    expect(visible.map((l) => l.id)).toEqual(["2"]);
    const all = new Set(["1", "2", "3"]);
    expect(allVisibleSelected(all, visible)).toBe(false);
    expect(visibleSelectedSums(all, visible)).toEqual({ tienHang: 200.4, tienThue: 20.6 });
    expect([...toggleAllVisible(all, visible)]).toEqual(["2"]);
    expect(toggleAllVisible(new Set(["2"]), visible).size).toBe(0);
    expect(visibleLines(lines, "petro").map((l) => l.id)).toEqual(["3"]);
    expect(visibleLines(lines, " ").length).toBe(3);
  });

  it("an edited account makes the proposal sure", () => {
    expect(editAccount(line("1", { confidence: "low" }), "tk_co", "111")).toMatchObject({ tk_co: "111", confidence: "high" });
  });

  it("writes the import layout with rounded amounts and quoted texts", () => {
    const text = misaImportCsv("mua_vao", [line("1", { ten_hang: 'Mực "đen", loại 1', mst_doi_tac: "" })]);
    expect(misaImportFileName("mua_vao", "2025-03-01", "2025-03-31")).toBe("MISA_Import_mua_vao_2025-03-01_2025-03-31.csv");
    const [header, row, end] = text.slice(1).split("\n");
    expect(text.startsWith("\uFEFFNgày hạch toán,")).toBe(true);
    expect(header.split(",").length).toBe(14);
    expect(row).toBe(
      '2025-03-02,2025-03-02,MHHD1,HD1,1C25TAA,"","Công ty Mực In","Mua mực",6422,331,200,1331,21,"Mực ""đen"", loại 1"',
    );
    expect(end).toBe("");
    expect(misaImportCsv("ban_ra", [line("9")]).split("\n")[1]).toContain(",BHHD9,");
  });
});

describe("voucher entry", () => {
  const l = (so_tien: string, tk_no = "111", tk_co = "511", doi_tuong_id = "") => ({
    tk_no,
    tk_co,
    so_tien,
    dien_giai: "",
    doi_tuong_id,
  });

  it.each([
    ["no number", "", [l("1.000")], TEXT_NEED_LINES],
    ["every amount 0", "PKT01", [l("0"), l("")], TEXT_NEED_LINES],
    ["an amount with letters", "PKT01", [l("12a")], badAmount(1, TEXT_AMOUNT_UNREADABLE)],
    ["an amount with a decimal comma", "PKT01", [l("1.234,5")], badAmount(1, TEXT_AMOUNT_FRACTION)],
    ["an amount cut short on a second line", "PKT01", [l("1.000"), l("1.5")], badAmount(2, TEXT_AMOUNT_GROUPS)],
  ])("refuses %s", (_name, soCt, lines, text) => {
    expect(linesToSave(soCt, lines)).toEqual({ refused: text });
  });

  it("sends only lines above 0, whole đồng exactly as typed, empty texts as null, each naming its partner", () => {
    expect(linesToSave("PKT01", [l("0"), l("9.007.199.254.740.991", "", "511"), l("1.234.568", "1121", "131", "7")])).toEqual([
      { tk_no: null, tk_co: "511", so_tien: 9007199254740991, dien_giai: null, doi_tuong_id: null },
      { tk_no: "1121", tk_co: "131", so_tien: 1234568, dien_giai: null, doi_tuong_id: 7 },
    ]);
  });
});

describe("voucher draft", () => {
  const blank = blankVoucher("2026-12-24");
  const line = { tk_no: "", tk_co: "", so_tien: "0", dien_giai: "", doi_tuong_id: "" };

  it.each([
    ["the form as it opens", blank, true],
    ["shown, dated another day, with empty lines", { ...blank, open: true, ngay_ct: { iso: "2025-03-01", problem: "" }, lines: [line, line] }, true],
    ["an amount cleared to nothing", { ...blank, lines: [{ ...line, so_tien: "" }] }, true],
    ["a voucher number", { ...blank, so_ct: "PKT01" }, false],
    ["another voucher type", { ...blank, loai_ct: "PT" }, false],
    ["an amount on a second line", { ...blank, lines: [line, { ...line, so_tien: "1.000" }] }, false],
    ["an account", { ...blank, lines: [{ ...line, tk_no: "111" }] }, false],
    ["a partner", { ...blank, lines: [{ ...line, doi_tuong_id: "3" }] }, false],
  ])("%s is blank: %s", (_name, draft, expected) => expect(voucherIsBlank(draft)).toBe(expected));

  it("reads a kept draft back whole, its undated text included, and refuses anything else", () => {
    const kept = { ...blank, open: true, so_ct: "PKT01", ngay_ct: { iso: "", problem: "Ngày không hợp lệ", text: "32/12/2026" } };
    expect(restoreVoucher(JSON.parse(JSON.stringify(kept)))).toEqual(kept);
    for (const other of [null, 7, "x", { ...kept, lines: [] }, { ...kept, lines: [{ tk_no: 1 }] }, { ...kept, ngay_ct: "2025-03-01" }]) {
      expect(restoreVoucher(other)).toBeNull();
    }
    // A draft kept before lines named a partner reads back naming none.
    const { doi_tuong_id: _none, ...older } = line;
    expect(restoreVoucher({ ...kept, lines: [older] })?.lines).toEqual([line]);
  });
});

describe("average cost report", () => {
  const row = (tong_gia_von: number): DongGiaVon => ({
    ma_vt: "VT01",
    ten_vt: "Giấy",
    dvt: "Ram",
    sl_xuat_trong_ky: 1,
    don_gia_binh_quan: tong_gia_von,
    tong_gia_von,
    so_chung_tu_tao: null,
  });
  it.each([
    [true, [row(1234567.6)], "Đã tự động sinh bút toán Nợ 632 / Có 156 với tổng giá vốn 1.234.568 đ."],
    [true, [row(0)], "Tổng giá vốn xuất kho: 0 đ."],
    [false, [row(10), row(5)], "cho 2 mặt hàng! Tổng giá vốn xuất kho: 15 đ."],
  ])("posted=%s", (posted, rows, part) => {
    expect(averageCostReport(rows, posted)).toContain(part);
  });
  it("ends with the note of goods sold beyond their stock", () => {
    const note = "Không đủ tồn kho để xuất hết số đã bán, chỉ tính giá vốn cho số còn trong kho. Thiếu: Giấy (VT01) 2 Ram";
    expect(averageCostReport([row(10)], true, note)).toBe(
      `Đã tính xong giá vốn bình quân cho 1 mặt hàng! Đã tự động sinh bút toán Nợ 632 / Có 156 với tổng giá vốn 10 đ. ${note}`,
    );
  });
});
