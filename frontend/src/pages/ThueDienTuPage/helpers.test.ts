import { describe, expect, it } from "vitest";

import type { HoSoThueDienTu, KetQuaBatch, KetQuaBatchMst } from "../../ipc/commands.generated";
import {
  filingDate,
  filingSpan,
  jsonListOfTexts,
  jsonObjectOfTexts,
  lastStep,
  localDetailOfRow,
  openingTab,
  rowsInWindow,
  stepTitleBody,
} from "./helpers";
import { batchSuccess, readSearchCounts } from "./replies";

const row = (over: Partial<HoSoThueDienTu>): HoSoThueDienTu => ({
  id: 1,
  mst_cty: "0101234567",
  ma_ho_so: "HS1",
  ten_tthc: null,
  to_khai: null,
  ky_tinh_thue: null,
  loai_to_khai: null,
  lan_nop_bo_sung: null,
  lan_nop: null,
  co_quan_tiep_nhan: null,
  ngay_nop: null,
  trang_thai: null,
  ho_so_dinh_kem: null,
  chi_tiet_json: null,
  tien_trinh_json: null,
  file_path: null,
  synced_at: "2026-12-01 00:00:00",
  ...over,
});

describe("stored JSON columns", () => {
  it.each([
    ["an object, trimmed, blanks and nulls dropped", '{"A":" x ","B":"  ","C":null,"D":5}', [["A", "x"], ["D", "5"]]],
    ["an array", '["a"]', []],
    ["invalid JSON", "{", []],
    ["blank", "  ", []],
  ])("object of texts: %s", (_name, text, want) => {
    expect(jsonObjectOfTexts(text)).toEqual(want);
  });

  it.each([
    ["texts, blanks dropped", '[" Bước một ", "", "  "]', ["Bước một"]],
    ["not an array", '{"a":1}', []],
    ["invalid", "[", []],
    ["the portal's step objects, status first", '[{"thoi_gian":"20/04/2024 08:15:00","trang_thai":"Đã nộp"}]', ["Đã nộp: 20/04/2024 08:15:00"]],
  ])("list of texts: %s", (_name, text, want) => {
    expect(jsonListOfTexts(text)).toEqual(want);
  });
});

describe("progress steps", () => {
  it.each([
    ["numbered title and colon", "1.  Tiếp nhận:   đã nhận hồ sơ", 1, { title: "Tiếp nhận", body: "đã nhận hồ sơ" }],
    ["spaced dash", "2) Chấp nhận – hồ sơ hợp lệ", 2, { title: "Chấp nhận", body: "hồ sơ hợp lệ" }],
    ["no colon or spaced dash", "Hồ sơ đang xử lý", 3, { title: "Bước 3", body: "Hồ sơ đang xử lý" }],
    ["colon after one character only", "A: b", 4, { title: "Bước 4", body: "A: b" }],
  ])("%s", (_name, step, n, want) => {
    expect(stepTitleBody(step, n)).toEqual(want);
  });

  it("the last step carries the count", () => {
    expect(lastStep([])).toBeNull();
    expect(lastStep(["Nộp: ok", "Duyệt: xong"])).toEqual({ count: 2, title: "Duyệt", body: "xong" });
  });
});

describe("filing dates and the date window", () => {
  it.each([
    ["day/month/year with one digit", "5/3/2024", "2024-03-05"],
    ["day-month-year with a time", "20-04-2024 08:15", "2024-04-20"],
    ["year/month/day", "2024/4/2", "2024-04-02"],
    ["not a day of the calendar", "31/02/2024", null],
    ["unreadable", "hôm qua", null],
  ])("%s", (_name, text, want) => {
    expect(filingDate(text)).toBe(want);
  });

  it("keeps rows inside the window, inclusive, and hides unreadable dates", () => {
    const rows = [
      row({ ma_ho_so: "a", ngay_nop: "01/03/2024" }),
      row({ ma_ho_so: "b", ngay_nop: "31/03/2024" }),
      row({ ma_ho_so: "c", ngay_nop: "01/04/2024" }),
      row({ ma_ho_so: "d", ngay_nop: null }),
    ];
    expect(rowsInWindow(rows, "2024-03-01", "2024-03-31").map((r) => r.ma_ho_so)).toEqual(["a", "b"]);
    // The window that holds every readable filing date, written either way.
    expect(filingSpan(rows)).toEqual({ from: "2024-03-01", to: "2024-04-01" });
    expect(filingSpan([row({ ngay_nop: "hôm qua" })])).toBeNull();
  });
});

describe("local detail of a row", () => {
  it("is none for a row holding only its code", () => {
    expect(localDetailOfRow(row({}))).toBeNull();
  });

  it("lays the stored detail over the row's columns, same label from the JSON", () => {
    const d = localDetailOfRow(
      row({ trang_thai: "Đang xử lý", ten_tthc: "Tờ khai", chi_tiet_json: '{"Trạng thái":"Đã chấp nhận","Người nộp":"A"}' }),
    )!;
    expect(d.fields).toEqual([
      ["Mã hồ sơ", "HS1"],
      ["Tên TTHC", "Tờ khai"],
      ["Trạng thái", "Đã chấp nhận"],
      ["Người nộp", "A"],
    ]);
    expect(d.source).toBe("local");
  });

  it("names the codes of the portal's detail in Vietnamese, the code's column label winning", () => {
    const d = localDetailOfRow(row({ chi_tiet_json: '{"ma_ho_so":"HS1","nguoi_nop":"Công ty A","mst":"0101234567","Khác":"x"}' }))!;
    expect(d.fields).toEqual([
      ["Mã hồ sơ", "HS1"],
      ["Người nộp", "Công ty A"],
      ["MST", "0101234567"],
      ["Khác", "x"],
    ]);
  });

  it("opens the file tab for a file alone, else the information tab unless a tab with content is asked", () => {
    const file = { ma_ho_so: "x", fields: [], tien_trinh: [], file_path: "/f.zip", source: "local" as const };
    expect(openingTab(file)).toBe("file");
    const steps = { ...file, fields: [["A", "b"]] as [string, string][], tien_trinh: ["s"] };
    expect(openingTab(steps)).toBe("info");
    expect(openingTab(steps, "progress")).toBe("progress");
    expect(openingTab({ ...steps, tien_trinh: [] }, "progress")).toBe("info");
  });
});

describe("replies", () => {
  it("counts files saved, else downloaded, missing counts 0", () => {
    expect(readSearchCounts({ saved: 4, total: 4, downloaded: 2 })).toEqual({ saved: 4, total: 4, files: 2, enriched: 0, validated: 0 });
    expect(readSearchCounts({ files_saved: 1, downloaded: 2 }).files).toBe(1);
  });

  it("claims full success only when every company of the run succeeded", () => {
    const entry: KetQuaBatchMst = {
      mst: "1",
      ten_cty: "A",
      so_chung_tu_tao: 1,
      tong_tien_hach_toan: 0,
      so_phieu_kho_tao: 0,
      trang_thai: "THANH_CONG",
      thong_bao: "",
      hoa_don_khong_doc_duoc: [],
    };
    const run = (tong_mst_xu_ly: number, chi_tiet_tung_mst: KetQuaBatchMst[]): KetQuaBatch => ({
      tong_mst_xu_ly,
      tong_chung_tu_sinh: 0,
      tong_phieu_kho_sinh: 0,
      tong_tien_toan_bo: 0,
      chi_tiet_tung_mst,
      thoi_gian_hoan_tat: "",
    });
    expect(batchSuccess(run(2, [entry, entry]))).toEqual({ ok: 2, all: true });
    expect(batchSuccess(run(2, [entry, { ...entry, trang_thai: "LOI" }]))).toEqual({ ok: 1, all: false });
    expect(batchSuccess(run(0, [])).all).toBe(false);
  });
});
