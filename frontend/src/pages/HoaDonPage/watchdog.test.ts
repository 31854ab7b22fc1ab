import { describe, expect, it } from "vitest";

import type { HoaDonRuiRo, KetQuaQuetHoaDon } from "../../ipc/commands.generated";
import { filterRisks, wholeScanAlert } from "./watchdog";

const risk = (r: Pick<HoaDonRuiRo, "so_hd" | "ky_hieu" | "ten_nguoi_ban" | "muc_do_rui_ro" | "loai_vi_pham">): HoaDonRuiRo => ({
  id: 0,
  ngay_hd: "",
  mst_nguoi_ban: "",
  tong_tien: 0,
  tien_thue: 0,
  trang_thai_gdt: "",
  mo_ta_chi_tiet: "",
  tien_phat_du_kien: 0,
  ...r,
});

const scan: KetQuaQuetHoaDon = {
  mst_cty: "0101",
  thoi_diem_quet: "",
  tong_so_hoa_don_mua: 2,
  so_hd_an_toan: 0,
  so_hd_nguy_hiem: 1,
  so_hd_canh_bao: 1,
  tong_tien_thue_rui_ro: 0,
  tong_thiet_hai_du_kien: 1200,
  danh_sach_rui_ro: [
    risk({ so_hd: "11", ky_hieu: "C25TAA", ten_nguoi_ban: "CÔNG TY THÉP MIỀN BẮC", muc_do_rui_ro: "NGUY_HIEM", loai_vi_pham: "DA_BI_HUY" }),
    risk({ so_hd: "12", ky_hieu: "C25TBB", ten_nguoi_ban: "Hộ kinh doanh Lan", muc_do_rui_ro: "CANH_BAO", loai_vi_pham: "BI_THAY_THE" }),
  ],
};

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
