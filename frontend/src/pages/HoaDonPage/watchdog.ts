// The invoice-status watchdog's scan result, read once from its reply, and the filter, search and paging of its
// table of risky purchase invoices.
import { num, obj, str } from "../../shared/text";

export interface HoaDonRuiRo {
  id: number;
  so_hd: string;
  ky_hieu: string;
  ngay_hd: string;
  mst_nguoi_ban: string;
  ten_nguoi_ban: string;
  tong_tien: number;
  tien_thue: number;
  muc_do_rui_ro: string;
  loai_vi_pham: string;
  mo_ta_chi_tiet: string;
  tien_phat_du_kien: number;
}

export interface KetQuaQuetHoaDon {
  thoi_diem_quet: string;
  tong_so_hoa_don_mua: number;
  so_hd_an_toan: number;
  so_hd_nguy_hiem: number;
  so_hd_canh_bao: number;
  tong_thiet_hai_du_kien: number;
  danh_sach_rui_ro: HoaDonRuiRo[];
}

export function readScan(value: unknown): KetQuaQuetHoaDon | null {
  if (!value || typeof value !== "object") return null;
  const o = obj(value);
  const list = Array.isArray(o.danh_sach_rui_ro) ? o.danh_sach_rui_ro : [];
  return {
    thoi_diem_quet: str(o.thoi_diem_quet),
    tong_so_hoa_don_mua: num(o.tong_so_hoa_don_mua),
    so_hd_an_toan: num(o.so_hd_an_toan),
    so_hd_nguy_hiem: num(o.so_hd_nguy_hiem),
    so_hd_canh_bao: num(o.so_hd_canh_bao),
    tong_thiet_hai_du_kien: num(o.tong_thiet_hai_du_kien),
    danh_sach_rui_ro: list.map((item) => {
      const r = obj(item);
      return {
        id: num(r.id),
        so_hd: str(r.so_hd),
        ky_hieu: str(r.ky_hieu),
        ngay_hd: str(r.ngay_hd),
        mst_nguoi_ban: str(r.mst_nguoi_ban),
        ten_nguoi_ban: str(r.ten_nguoi_ban),
        tong_tien: num(r.tong_tien),
        tien_thue: num(r.tien_thue),
        muc_do_rui_ro: str(r.muc_do_rui_ro),
        loai_vi_pham: str(r.loai_vi_pham),
        mo_ta_chi_tiet: str(r.mo_ta_chi_tiet),
        tien_phat_du_kien: num(r.tien_phat_du_kien),
      };
    }),
  };
}

export type RiskFilter = "all" | "cancelled" | "changed";

export function filterRisks(rows: readonly HoaDonRuiRo[], filter: RiskFilter, search: string): HoaDonRuiRo[] {
  const q = search.trim().toLowerCase();
  return rows.filter((r) => {
    if (filter === "cancelled" && r.loai_vi_pham !== "DA_BI_HUY") return false;
    if (filter === "changed" && r.muc_do_rui_ro !== "CANH_BAO") return false;
    if (!q) return true;
    return [r.so_hd, r.ky_hieu, r.mst_nguoi_ban, r.ten_nguoi_ban].some((f) => f.toLowerCase().includes(q));
  });
}

/** The alert of the whole scan: every risky invoice, whatever the table's filter. */
export function wholeScanAlert(mst: string, scan: KetQuaQuetHoaDon) {
  return {
    mst_cty: mst,
    webhook_url: null,
    secret_token: null,
    tong_so_hd_nguy_hiem: scan.so_hd_nguy_hiem,
    tong_thiet_hai: scan.tong_thiet_hai_du_kien,
    danh_sach_so_hd: scan.danh_sach_rui_ro.map((r) => `${r.ky_hieu}/${r.so_hd}`),
    ghi_chu: null,
  };
}

export function rowAlert(mst: string, r: HoaDonRuiRo) {
  return {
    mst_cty: mst,
    webhook_url: null,
    secret_token: null,
    tong_so_hd_nguy_hiem: 1,
    tong_thiet_hai: r.tien_phat_du_kien,
    danh_sach_so_hd: [r.so_hd],
    ghi_chu: null,
  };
}
