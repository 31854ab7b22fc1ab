// The selected company of the frame: loading the company list and choosing the company to work on, switching,
// the page area's epoch (a new epoch mounts every page afresh), telling the document assistant which company is
// active, and the background synchronisation of the selected company with its island item (only once the network
// is online). A company list that cannot be read keeps the companies and the selection as they were (at start-up,
// the stored selection) and says so with a retry; only a list read that succeeds and holds no company leaves the
// frame without one.
import { useCallback, useEffect, useRef, useState } from "react";

import { call, callApi } from "../ipc/call";
import type { CauHinhCongTy, InvoiceQueryAnswer } from "../ipc/commands.generated";
import type { DynamicIslandApi } from "../island/DynamicIsland";
import type { ListFailure } from "../shared/listKit";
import { failureOf } from "../shared/Notice";
import { readStored, removeStored, SESSION_KEYS, STORAGE_KEYS, writeStored } from "../shared/storage";
import { noSpaces, obj, str } from "../shared/text";
import type { PageKey } from "./pageKeys";

export interface ActiveCompany {
  ten: string;
  mst: string;
}

/** A company of the list, as `lay_danh_sach_cong_ty` gives it. */
export type Company = Pick<CauHinhCongTy, "mst" | "ten_cty"> & Partial<CauHinhCongTy>;

export type SyncStatus = "syncing" | "done" | "error" | "skipped";

/** The answer panel of the invoice question bar: the answer, and the invoices of a search. */
export type AiResult = Pick<InvoiceQueryAnswer, "answer" | "items">;

export interface LoadOptions {
  remount?: boolean;
  goDashboard?: boolean;
  skipNgamOnce?: boolean;
}

export const EMPTY_COMPANY: ActiveCompany = { ten: "Chưa có cấu hình", mst: "" };
export const TEXT_COMPANIES_FAILED = "Không tải được danh sách công ty";

const sameMst = (a: string | null | undefined, b: string | null | undefined) =>
  !!a && !!b && noSpaces(a) === noSpaces(b);

/** The company to select: the first match of the preferred, the current, the stored tax code, else the first. */
export function chooseCompany(
  list: Company[],
  preferred: string | undefined,
  current: string,
  stored: string | null,
): Company {
  for (const want of [preferred, current, stored]) {
    const hit = want ? list.find((c) => sameMst(c.mst, want)) : undefined;
    if (hit) return hit;
  }
  return list[0];
}

/**
 * `online`: whether the connectivity check said online. The background synchronisation of the selected company
 * waits for it: offline it would only fail, and its notice would claim work under way over the network gate.
 */
export function useActiveCompany(navigateTo: (page: PageKey) => void, island: DynamicIslandApi, online = true) {
  // The caller's navigation may be a new function at every render; the loaders must not change with it.
  const navigateRef = useRef(navigateTo);
  navigateRef.current = navigateTo;
  const navigate = useCallback((page: PageKey) => navigateRef.current(page), []);
  const [activeMST, setActiveMST] = useState<ActiveCompany>(EMPTY_COMPANY);
  const [companies, setCompanies] = useState<Company[]>([]);
  const [companyDataEpoch, setEpoch] = useState(0);
  const [syncStatus, setSyncStatus] = useState<Record<string, SyncStatus>>({});
  const [hoaDonSheetFilters, setHoaDonSheetFilters] = useState<Record<string, unknown> | null>(null);
  const [aiQuery, setAiQuery] = useState("");
  const [aiResult, setAiResult] = useState<AiResult | null>(null);
  const [listLoaded, setListLoaded] = useState(false);
  const [listFailure, setListFailure] = useState<ListFailure | null>(null);

  const activeRef = useRef<ActiveCompany>(EMPTY_COMPANY);
  const syncGeneration = useRef(0);
  const runningMst = useRef<string | null>(null);
  const skipOnceMst = useRef<string | null>(null);

  const select = useCallback((company: ActiveCompany) => {
    activeRef.current = company;
    setActiveMST(company);
  }, []);

  const setStatus = useCallback(
    (mst: string, status: SyncStatus) => setSyncStatus((s) => ({ ...s, [mst]: status })),
    [],
  );

  const loadActiveCompany = useCallback(
    async (preferredMst?: string, options: LoadOptions = {}) => {
      const outcome = await callApi("lay_danh_sach_cong_ty", {});
      if (outcome.kind !== "ok") {
        // The companies and the selection stay; the first read of a start keeps the stored selection.
        console.error("[ActiveCompany] Không tải được danh sách công ty:", outcome.error);
        const why = failureOf(outcome, "");
        setListFailure({
          text: why ? `${TEXT_COMPANIES_FAILED}: ${why}` : TEXT_COMPANIES_FAILED,
          retry: () => void loadActiveCompany(preferredMst, options),
        });
        const stored = readStored(STORAGE_KEYS.activeMst);
        if (activeRef.current.mst === "" && stored) select({ ten: "", mst: stored });
        return;
      }
      setListFailure(null);
      setListLoaded(true);
      const rows: Company[] = (outcome.data ?? []).filter((c) => c.mst !== "");
      if (rows.length === 0) {
        setCompanies([]);
        select(EMPTY_COMPANY);
        removeStored(STORAGE_KEYS.activeMst);
        setEpoch((e) => e + 1);
        return;
      }
      const before = activeRef.current.mst;
      const chosen = chooseCompany(rows, preferredMst, before, readStored(STORAGE_KEYS.activeMst));
      setCompanies(rows);
      select({ ten: chosen.ten_cty, mst: chosen.mst });
      writeStored(STORAGE_KEYS.activeMst, chosen.mst);
      const changed = preferredMst !== undefined || options.remount === true || chosen.mst !== before;
      if (options.skipNgamOnce && preferredMst !== undefined) {
        skipOnceMst.current = sameMst(chosen.mst, preferredMst) ? chosen.mst : noSpaces(preferredMst);
      }
      const firstSelection = before === "" && !options.remount && preferredMst === undefined;
      if (firstSelection) return;
      if (changed || options.remount) {
        syncGeneration.current += 1;
        setEpoch((e) => e + 1);
        setHoaDonSheetFilters(null);
        setAiResult(null);
        setAiQuery("");
        if (preferredMst !== undefined && options.goDashboard !== false) navigate("dashboard");
      }
    },
    [navigate, select],
  );

  const switchCompany = useCallback(
    (company: Company) => {
      select({ ten: company.ten_cty, mst: company.mst });
      writeStored(STORAGE_KEYS.activeMst, company.mst);
      syncGeneration.current += 1;
      setEpoch((e) => e + 1);
      setHoaDonSheetFilters(null);
      navigate("dashboard");
    },
    [navigate, select],
  );

  // The settings page's callbacks. With a tax code (a company saved or reached by a redirect) the frame switches to
  // it and starts the page area afresh; without one (a company deleted) it reloads the list and starts afresh only
  // when the selected company had to change, so the settings page that reported the deletion stays.
  const onUpdate = useCallback(
    (mst?: string) =>
      loadActiveCompany(mst, {
        remount: mst !== undefined,
        goDashboard: readStored(SESSION_KEYS.companySetupReturn, "session") === null,
        skipNgamOnce: mst !== undefined,
      }),
    [loadActiveCompany],
  );
  const onCompanySaved = useCallback(() => {
    const back = readStored(SESSION_KEYS.companySetupReturn, "session");
    removeStored(SESSION_KEYS.companySetupReturn, "session");
    if (back === "thue_dien_tu") navigate("thue_dien_tu");
  }, [navigate]);

  useEffect(() => {
    void loadActiveCompany();
  }, [loadActiveCompany]);

  // The document assistant learns the selected company whenever it changes, once the list has been read.
  const toldAssistant = useRef<string | null | undefined>(undefined);
  useEffect(() => {
    if (!listLoaded) return;
    const mst = activeMST.mst || null;
    if (mst) writeStored(STORAGE_KEYS.activeMst, mst);
    if (toldAssistant.current === mst) return;
    toldAssistant.current = mst;
    call("rag_set_active_company", { mst }).catch(() => undefined);
  }, [activeMST.mst, listLoaded]);

  // Background synchronisation of the selected company, at every selection and every fresh page area, once online.
  useEffect(() => {
    const mst = activeMST.mst;
    if (!mst || !online) return;
    if (skipOnceMst.current === mst) {
      skipOnceMst.current = null;
      setStatus(mst, "done");
      return;
    }
    const generation = ++syncGeneration.current;
    runningMst.current = mst;
    setStatus(mst, "syncing");
    const id = `company-sync:${mst}`;
    island.show({
      id,
      title: "Đồng bộ công ty",
      message: `Đang cập nhật dữ liệu MST ${mst}...`,
      variant: "loading",
      priority: "low",
      progress: { kind: "indeterminate" },
      duration: null,
      dismissible: false,
    });
    let cancelled = false;
    const current = () => !cancelled && generation === syncGeneration.current;
    void (async () => {
      const outcome = await callApi("dong_bo_gdt_ngam", { mst });
      if (!current()) {
        // The answer belongs to a company that is no longer selected: its item must not spin for ever.
        island.dismiss(id);
        return;
      }
      try {
        if (outcome.kind === "failed") {
          setStatus(mst, "error");
          island.fail(id, str(obj(outcome.data).message) || "Đồng bộ ngầm thất bại");
          console.warn("[DongBoNgam]", mst, outcome.error);
          return;
        }
        if (outcome.kind === "rejected") {
          if (outcome.unavailable) {
            setStatus(mst, "skipped");
            island.update(id, {
              title: "Tạm bỏ qua đồng bộ",
              message: outcome.error,
              variant: "info",
              priority: "low",
              progress: undefined,
              duration: 4000,
              dismissible: true,
            });
          } else {
            setStatus(mst, "error");
            island.fail(id, "Không thể đồng bộ dữ liệu công ty.", outcome.error);
          }
          console.warn("[DongBoNgam]", mst, outcome.error);
          return;
        }
        const data = outcome.data;
        const redirected = (data?.redirected_mst ?? "").trim();
        if (data?.status === "redirected" && redirected) {
          setStatus(mst, "skipped");
          island.update(id, {
            title: "Đồng bộ đã chuyển công ty",
            message: `Chuyển sang MST ${redirected}`,
            variant: "info",
            priority: "low",
            progress: undefined,
          });
          console.info("[DongBoNgam] chuyển MST", mst, "→", redirected);
          await loadActiveCompany(redirected, { remount: true, goDashboard: true, skipNgamOnce: true });
          return;
        }
        if (data?.status === "skipped") {
          setStatus(mst, "skipped");
          const reason = data.reason ?? "";
          const message = data.message ?? "";
          const base = { progress: undefined, dismissible: true } as const;
          if (reason === "initial_sync_required") {
            island.update(id, { ...base, title: "Chưa đồng bộ lần đầu", message: "Vào Hóa đơn / Cấu hình để đồng bộ GDT khi cần.", variant: "info", priority: "low", duration: 3500 });
          } else if (reason === "session_expired") {
            island.update(id, { ...base, title: "Cần đăng nhập GDT", message: message || "Phiên GDT hết hạn — đồng bộ thủ công khi cần.", variant: "info", priority: "low", duration: 4000 });
          } else if (reason === "password_decrypt_failed") {
            island.update(id, { ...base, title: "Tạm bỏ qua đồng bộ", message: message || "Cần lưu lại mật khẩu GDT trong Cấu hình", variant: "warning", priority: "normal" });
          } else {
            island.update(id, { ...base, title: "Tạm bỏ qua đồng bộ", message: message || reason || "Cần kiểm tra lại cấu hình GDT", variant: "info", priority: "low", duration: 4000 });
          }
          console.info("[DongBoNgam] bỏ qua", mst, reason);
          return;
        }
        setStatus(mst, "done");
        // A run that covered less than the time since the last one says which days it took.
        island.succeed(id, `Đã cập nhật dữ liệu MST ${mst}.`, data?.message ?? undefined);
      } finally {
        if (generation === syncGeneration.current && runningMst.current === mst) runningMst.current = null;
      }
    })();
    return () => {
      cancelled = true;
    };
    // The run starts for a new company or a new epoch only, or when the network comes back.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [activeMST.mst, companyDataEpoch, online]);

  return {
    activeMST,
    companies,
    listFailure,
    companyDataEpoch,
    syncStatus,
    hoaDonSheetFilters,
    setHoaDonSheetFilters,
    aiQuery,
    setAiQuery,
    aiResult,
    setAiResult,
    loadActiveCompany,
    switchCompany,
    onUpdate,
    onCompanySaved,
  };
}
