// The fixed-asset tab's figures, its month navigation and the notice of a depreciation run.
import { describe, expect, it } from "vitest";

import {
  accumulated,
  currentPeriod,
  depreciationNotice,
  fullyDepreciated,
  monthlyAmount,
  nextPeriod,
  periodKey,
  periodRangeText,
  previousPeriod,
  summarize,
} from "./fixedAssets";

describe("fixed-asset figures", () => {
  const cases = [
    { name: "straight line", asset: { nguyen_gia: 36_000_000, gia_tri_con_lai: 30_000_000, so_thang_kh: 36 }, monthly: 1_000_000, done: 6_000_000, full: false },
    { name: "0 months counts as 1", asset: { nguyen_gia: 5_000_000, gia_tri_con_lai: 5_000_000, so_thang_kh: 0 }, monthly: 5_000_000, done: 0, full: false },
    { name: "absent months counts as 1", asset: { nguyen_gia: 7_000, gia_tri_con_lai: 7_000, so_thang_kh: null }, monthly: 7_000, done: 0, full: false },
    { name: "capped at what remains", asset: { nguyen_gia: 36_000_000, gia_tri_con_lai: 400_000, so_thang_kh: 36 }, monthly: 400_000, done: 35_600_000, full: false },
    { name: "fully depreciated", asset: { nguyen_gia: 12_000_000, gia_tri_con_lai: 0, so_thang_kh: 12 }, monthly: 0, done: 12_000_000, full: true },
    { name: "remaining above cost", asset: { nguyen_gia: 1_000, gia_tri_con_lai: 2_000, so_thang_kh: 1 }, monthly: 1_000, done: 0, full: false },
  ];
  it.each(cases)("$name", ({ asset, monthly, done, full }) => {
    expect(monthlyAmount(asset)).toBe(monthly);
    expect(accumulated(asset)).toBe(done);
    expect(fullyDepreciated(asset)).toBe(full);
  });

  it("sums cost, remaining value and the monthly amounts of assets still depreciating", () => {
    expect(summarize(cases.map((c) => c.asset))).toEqual({
      count: 6,
      tongNguyenGia: 89_008_000,
      tongConLai: 35_409_000,
      mucTrichThang: 1_000_000 + 5_000_000 + 7_000 + 400_000 + 1_000,
    });
    expect(summarize([])).toEqual({ count: 0, tongNguyenGia: 0, tongConLai: 0, mucTrichThang: 0 });
  });
});

describe("depreciation month", () => {
  const navigation = [
    { name: "January back to December", from: { year: 2020, month: 1 }, prev: { year: 2019, month: 12 }, next: { year: 2020, month: 2 } },
    { name: "December on to January", from: { year: 2030, month: 12 }, prev: { year: 2030, month: 11 }, next: { year: 2031, month: 1 } },
    { name: "mid-year", from: { year: 2025, month: 6 }, prev: { year: 2025, month: 5 }, next: { year: 2025, month: 7 } },
  ];
  it.each(navigation)("$name", ({ from, prev, next }) => {
    expect(previousPeriod(from)).toEqual(prev);
    expect(nextPeriod(from)).toEqual(next);
  });

  it("starts at the local month and reads as the back end's month and the range text", () => {
    expect(currentPeriod(new Date(2024, 0, 31, 23, 59))).toEqual({ year: 2024, month: 1 });
    expect(periodKey({ year: 2024, month: 3 })).toBe("2024-03");
    expect(periodRangeText({ year: 2024, month: 2 })).toBe("01/02/2024 ➔ 29/02/2024");
    expect(periodRangeText({ year: 2025, month: 2 })).toBe("01/02/2025 ➔ 28/02/2025");
    expect(periodRangeText({ year: 2025, month: 12 })).toBe("01/12/2025 ➔ 31/12/2025");
  });

  it("announces a run with the month's voucher, the listed assets and the total booked", () => {
    expect(depreciationNotice({ year: 2025, month: 3 }, { created: 1, tong_khau_hao: 1_416_666.67 }, 2)).toBe(
      "Đã trích khấu hao kỳ Tháng 03/2025! Đã tạo chứng từ số KH202503 cho 2 TSCĐ, tổng mức trích: 1.416.667 đ (Nợ TK Chi phí / Có TK 214).",
    );
    expect(depreciationNotice({ year: 2025, month: 11 }, null, 0)).toContain("chứng từ số KH202511 cho 0 TSCĐ, tổng mức trích: 0 đ");
  });
});
