// The oversight dialogs' rules: verdict bands, alert texts, preset periods, deadline and token badges.
import { describe, expect, it } from "vitest";

import {
  deadlineBadges,
  documentBadges,
  findingAlert,
  presetRange,
  reportAlert,
  tokenInvoices,
  tokenValidity,
  verdictOf,
} from "./oversight";

describe("inspection verdict", () => {
  const cases = [
    { name: "no result yet", score: null, tone: "green", title: "Hồ sơ an toàn & Đạt chuẩn" },
    { name: "100", score: 100, tone: "green", title: "Hồ sơ an toàn & Đạt chuẩn" },
    { name: "85", score: 85, tone: "green", title: "Hồ sơ an toàn & Đạt chuẩn" },
    { name: "84", score: 84, tone: "amber", title: "Cảnh báo rủi ro mức trung bình" },
    { name: "60", score: 60, tone: "amber", title: "Cảnh báo rủi ro mức trung bình" },
    { name: "59", score: 59, tone: "red", title: "Rủi ro cao - Nguy cơ thanh tra phạt" },
    { name: "0", score: 0, tone: "red", title: "Rủi ro cao - Nguy cơ thanh tra phạt" },
  ];
  it.each(cases)("$name", ({ score, tone, title }) => {
    expect(verdictOf(score)).toMatchObject({ tone, title });
  });
});

describe("Zalo alerts", () => {
  it("of one finding: title, four lines with the amount as money, the finding's level", () => {
    expect(
      findingAlert({
        tieu_de: "Quỹ tiền mặt âm",
        mo_ta: "TK 111 âm",
        so_tien_anh_huong: 1234567.6,
        can_cu_phap_ly: "Luật Kế toán",
        huong_dan_khac_phuc: "Rà soát phiếu chi",
        muc_do: "CRITICAL",
      }),
    ).toEqual({
      tieu_de: "CẢNH BÁO THUẾ: Quỹ tiền mặt âm",
      noi_dung: "TK 111 âm\n• Số tiền ảnh hưởng: 1.234.568 đ\n• Căn cứ: Luật Kế toán\n• Khắc phục: Rà soát phiếu chi",
      muc_do: "CRITICAL",
    });
  });

  it("of a whole report, and without a result the score 0 and the level CANH_BAO", () => {
    expect(reportAlert({ diem_suc_khoe: 45, muc_do_rui_ro: "NGUY_HIEM", tong_so_loi: 3, tong_tien_rui_ro: 25_000_000 })).toEqual({
      tieu_de: "BÁO CÁO RÀ SOÁT THUẾ (Điểm: 45/100)",
      noi_dung:
        "Kết quả rà soát hồ sơ thuế:\n• Điểm sức khỏe: 45/100 (NGUY_HIEM)\n• Tổng số cảnh báo: 3\n• Tổng tiền rủi ro: 25.000.000 đ\nĐề nghị kế toán trưởng kiểm tra chi tiết trên phần mềm.",
      muc_do: "NGUY_HIEM",
    });
    const empty = reportAlert(null);
    expect(empty.tieu_de).toBe("BÁO CÁO RÀ SOÁT THUẾ (Điểm: 0/100)");
    expect(empty.muc_do).toBe("CANH_BAO");
    expect(reportAlert({ diem_suc_khoe: 90, muc_do_rui_ro: "", tong_so_loi: 0, tong_tien_rui_ro: 0 }).muc_do).toBe("CANH_BAO");
  });
});

describe("inspection periods and documents", () => {
  it("presets run from the first day of the month, quarter or year to today", () => {
    const now = new Date(2025, 7, 20);
    expect(presetRange("thang", now)).toEqual({ tuNgay: "2025-08-01", denNgay: "2025-08-20" });
    expect(presetRange("quy", now)).toEqual({ tuNgay: "2025-07-01", denNgay: "2025-08-20" });
    expect(presetRange("nam", now)).toEqual({ tuNgay: "2025-01-01", denNgay: "2025-08-20" });
    expect(presetRange("quy", new Date(2025, 2, 31))).toEqual({ tuNgay: "2025-01-01", denNgay: "2025-03-31" });
  });

  it("shows five related documents and counts the rest", () => {
    expect(documentBadges(["1", "2", "3", "4", "5", "6", "7"])).toEqual({ shown: ["1", "2", "3", "4", "5"], rest: 2 });
    expect(documentBadges(["1"])).toEqual({ shown: ["1"], rest: 0 });
  });
});

describe("service hub badges", () => {
  const deadlines = [
    { name: "filed", row: { trang_thai_nop: "da_nop", so_ngay_con_lai: -10 }, countdown: ["✓ Đã nộp CQT", "green"], status: "Hoàn thành" },
    { name: "3 days late", row: { trang_thai_nop: "chua_nop", so_ngay_con_lai: -3 }, countdown: ["Quá hạn 3 ngày", "red"], status: "Chưa nộp" },
    { name: "5 days", row: { trang_thai_nop: "chua_nop", so_ngay_con_lai: 5 }, countdown: ["Còn 5 ngày", "red"], status: "Chưa nộp" },
    { name: "6 days", row: { trang_thai_nop: "chua_nop", so_ngay_con_lai: 6 }, countdown: ["Còn 6 ngày", "orange"], status: "Chưa nộp" },
    { name: "15 days", row: { trang_thai_nop: "chua_nop", so_ngay_con_lai: 15 }, countdown: ["Còn 15 ngày", "orange"], status: "Chưa nộp" },
    { name: "16 days", row: { trang_thai_nop: "chua_nop", so_ngay_con_lai: 16 }, countdown: ["Còn 16 ngày", "green"], status: "Chưa nộp" },
  ];
  it.each(deadlines)("deadline $name", ({ row, countdown, status }) => {
    const b = deadlineBadges(row);
    expect([b.countdown.text, b.countdown.tone]).toEqual(countdown);
    expect(b.status.text).toBe(status);
  });

  it("token validity and invoices left follow the back end's warnings", () => {
    expect(tokenValidity({ so_ngay_con_lai: null, canh_bao_gia_han: true })).toBeNull();
    expect(tokenValidity({ so_ngay_con_lai: 12, canh_bao_gia_han: true })).toEqual({ text: "⚠ Còn 12 ngày", tone: "red" });
    expect(tokenValidity({ so_ngay_con_lai: 120, canh_bao_gia_han: false })).toEqual({ text: "Còn 120 ngày", tone: "green" });
    expect(tokenInvoices({ so_hd_con_lai: 40, so_hd_tong: 500, canh_bao_het_hd: true })).toEqual({ text: "40 / 500 HĐ", tone: "orange" });
    expect(tokenInvoices({ so_hd_con_lai: 400, so_hd_tong: 500, canh_bao_het_hd: false }).tone).toBe("green");
  });
});
