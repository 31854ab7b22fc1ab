// The filter and search of the invoice-status watchdog's table of risky purchase invoices, and the Zalo alerts
// made from its scan.
import type { HoaDonRuiRo, KetQuaQuetHoaDon } from "../../ipc/commands.generated";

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
