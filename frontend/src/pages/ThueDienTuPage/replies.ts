// The tax-portal replies as the page reads them: the search counts with their gaps filled, and one dossier's detail
// from the portal (the portal's own data passed on as it came, read once here).
import type { KetQuaBatch, DossierSearchResult } from "../../ipc/commands.generated";
import { num, obj, str } from "../../shared/text";
import { jsonListOfTexts, jsonObjectOfTexts } from "./helpers";

export interface SearchCounts {
  saved: number;
  total: number;
  files: number;
  enriched: number;
  validated: number;
}

/** The counts of a search; the files saved, else the files the sidecar downloaded; a missing count is 0. */
export function readSearchCounts(value: Partial<DossierSearchResult>): SearchCounts {
  return {
    saved: value.saved ?? 0,
    total: value.total ?? 0,
    files: value.files_saved ?? value.downloaded ?? 0,
    enriched: value.enriched ?? 0,
    validated: value.validated ?? 0,
  };
}

export interface PortalDetail {
  ma_ho_so: string;
  fields: [string, string][];
  tien_trinh: string[];
}

/** The portal's detail: `fields` an object of label to value, `tien_trinh` a list of steps (each read as text). */
export function readPortalDetail(value: unknown): PortalDetail {
  const o = obj(value);
  return {
    ma_ho_so: str(o.ma_ho_so),
    fields: jsonObjectOfTexts(JSON.stringify(obj(o.fields))),
    tien_trinh: Array.isArray(o.tien_trinh) ? jsonListOfTexts(JSON.stringify(o.tien_trinh)) : [],
  };
}

/** A batch run answered as free JSON (the stock run), read into the record the posting run answers typed. */
export function readBatchResult(value: unknown): KetQuaBatch {
  const o = obj(value);
  const rows = Array.isArray(o.chi_tiet_tung_mst) ? o.chi_tiet_tung_mst : [];
  return {
    tong_mst_xu_ly: num(o.tong_mst_xu_ly),
    tong_chung_tu_sinh: num(o.tong_chung_tu_sinh),
    tong_phieu_kho_sinh: num(o.tong_phieu_kho_sinh),
    tong_tien_toan_bo: num(o.tong_tien_toan_bo),
    thoi_gian_hoan_tat: str(o.thoi_gian_hoan_tat),
    chi_tiet_tung_mst: rows.map((r) => {
      const e = obj(r);
      return {
        mst: str(e.mst),
        ten_cty: str(e.ten_cty),
        so_chung_tu_tao: num(e.so_chung_tu_tao),
        so_phieu_kho_tao: num(e.so_phieu_kho_tao),
        tong_tien_hach_toan: num(e.tong_tien_hach_toan),
        trang_thai: str(e.trang_thai),
        thong_bao: str(e.thong_bao),
        hoa_don_khong_doc_duoc: (Array.isArray(e.hoa_don_khong_doc_duoc) ? e.hoa_don_khong_doc_duoc : []).map((h) => {
          const i = obj(h);
          return { hoa_don_id: num(i.hoa_don_id), ky_hieu_hd: str(i.ky_hieu_hd), so_hd: str(i.so_hd), loi: str(i.loi) };
        }),
      };
    }),
  };
}

/** How many companies of a run succeeded; "all" only when every one of the run's companies reports success. */
export function batchSuccess(r: KetQuaBatch): { ok: number; all: boolean } {
  const ok = r.chi_tiet_tung_mst.filter((e) => e.trang_thai === "THANH_CONG").length;
  return { ok, all: r.tong_mst_xu_ly > 0 && ok === r.tong_mst_xu_ly };
}
