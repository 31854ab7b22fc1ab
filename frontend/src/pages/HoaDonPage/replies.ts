// The replies of the tax-portal commands that answer free JSON, read once here: the detail-backfill status, the
// sync result and one invoice's detail.
import { num, obj, optNum, str } from "../../shared/text";

export interface BackfillStatus {
  running: boolean;
  mst: string | null;
  fetched: number;
  total: number;
  failed: number;
  pending: number | null;
  missing_in_db: number | null;
  last_error: string | null;
}

export function readBackfill(value: unknown): BackfillStatus | null {
  if (!value || typeof value !== "object") return null;
  const o = obj(value);
  return {
    running: o.running === true,
    mst: typeof o.mst === "string" ? o.mst : null,
    fetched: num(o.fetched),
    total: num(o.total),
    failed: num(o.failed),
    pending: optNum(o.pending),
    missing_in_db: optNum(o.missing_in_db),
    last_error: str(o.last_error) || null,
  };
}

export const pendingCount = (s: BackfillStatus): number => s.pending ?? s.missing_in_db ?? 0;

export function readSyncResult(value: unknown) {
  const o = obj(value);
  return {
    status: str(o.status),
    redirectedMst: str(o.redirected_mst),
    companyCreated: o.company_created === true,
    tenCty: str(o.ten_cty),
    imported: num(o.imported),
  };
}

export function readDetail(value: unknown): { source: string; detail: Record<string, unknown> | null } {
  const o = obj(value);
  const d = o.detail;
  return { source: str(o.source), detail: d && typeof d === "object" && !Array.isArray(d) ? (d as Record<string, unknown>) : null };
}
