// The tax-portal replies as the page reads them: the search counts with their gaps filled, one dossier's detail from
// the portal (the portal's own data passed on as it came, read once here), and how a batch run went.
import type { KetQuaBatch, DossierSearchResult } from "../../ipc/commands.generated";
import { obj, str } from "../../shared/text";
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

/** How many companies of a run succeeded; "all" only when every one of the run's companies reports success. */
export function batchSuccess(r: KetQuaBatch): { ok: number; all: boolean } {
  const ok = r.chi_tiet_tung_mst.filter((e) => e.trang_thai === "THANH_CONG").length;
  return { ok, all: r.tong_mst_xu_ly > 0 && ok === r.tong_mst_xu_ly };
}
