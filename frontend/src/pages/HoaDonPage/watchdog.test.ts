import { describe, expect, it } from "vitest";

import { filterRisks, readScan, wholeScanAlert } from "./watchdog";

const scan = readScan({
  so_hd_nguy_hiem: 1,
  tong_thiet_hai_du_kien: 1200,
  danh_sach_rui_ro: [
    { so_hd: "11", ky_hieu: "C25TAA", ten_nguoi_ban: "CÔNG TY THÉP MIỀN BẮC", muc_do_rui_ro: "NGUY_HIEM", loai_vi_pham: "DA_BI_HUY" },
    { so_hd: "12", ky_hieu: "C25TBB", ten_nguoi_ban: "Hộ kinh doanh Lan", muc_do_rui_ro: "CANH_BAO", loai_vi_pham: "BI_THAY_THE" },
  ],
})!;

describe("watchdog table", () => {
  it.each([
    ["all", "", ["11", "12"]],
    ["cancelled", "", ["11"]],
    ["changed", "", ["12"]],
    ["all", "  thép miền ", ["11"]],
    ["changed", "thép", []],
  ] as const)("filter %s, search %j", (filter, search, expected) => {
    expect(filterRisks(scan.danh_sach_rui_ro, filter, search).map((r) => r.so_hd)).toEqual(expected);
  });

  it("alerts the whole scan whatever the filter", () => {
    expect(wholeScanAlert("0101", scan).danh_sach_so_hd).toEqual(["C25TAA/11", "C25TBB/12"]);
  });
});
