// The sales-invoice and purchase-invoice page of the selected company: the invoices stored on this machine, filtered
// locally and paged by keyset; a sync of one month from the tax portal; the progress of the detail download; the
// template workbook; the printable document of any invoice.
//
// The page is mounted afresh for each company and direction. Each list load carries a number; a reply to an older
// load is dropped, so a slow answer never replaces a newer one.
import { FileSpreadsheet, RefreshCw, Shield, Table } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";

import { ActionButton, WORKING } from "../../shared/ActionButton";
import { callApi, callShell, failureText } from "../../ipc/call";
import { type BackfillStatus, EVENTS, type HoaDon } from "../../ipc/commands.generated";
import { listen } from "../../ipc";
import { useDynamicIsland } from "../../island/DynamicIsland";
import { DateInput } from "../../shared/DateInput";
import { periodProblem, useEntryOver } from "../../shared/dateEntry";
import { listHeldText } from "../../shared/listKit";
import { formatLongDateVN } from "../../shared/format";
import { buildInvoiceHtml, fillInvoiceTemplate, invoiceDetail, TEMPLATE_PATH } from "../../shared/invoiceHtml";
import { Notice, type NoticeTone } from "../../shared/Notice";
import { errorText } from "../../shared/text";
import { staysUntilClosed } from "../../shared/useBanner";
import { BackfillChip } from "./BackfillChip";
import "./HoaDonPage.css";
import { monthEnd, monthStart, syncWindowValid, todayISO } from "./invoiceDates";
import { InvoicePreview, type Preview } from "./InvoicePreview";
import { InvoiceTable } from "./InvoiceTable";
import { applyPageReply, type CursorMap, pageCount } from "./paging";
import { SyncDialog } from "./SyncDialog";
import { type Chieu, labelOf, RESULT_OPTIONS, STATUS_OPTIONS, T, TYPE_OPTIONS } from "./texts";
import { WatchdogDialog } from "./WatchdogDialog";
import { Progress } from "./Progress";

interface Props {
  chieu: Chieu;
  activeMST: string;
  onOpenSheetView: (filters: Record<string, unknown>) => void;
}

type Filters = { from: string; to: string; type: string; status: string; result: string; pageSize: number };

export default function HoaDonPage({ chieu, activeMST, onOpenSheetView }: Props) {
  const mst = activeMST;
  const island = useDynamicIsland();
  const [filters, setFilters] = useState<Filters>(() => ({
    from: monthStart(),
    to: monthEnd(),
    type: "",
    status: "",
    result: "",
    pageSize: 10,
  }));
  const [page, setPage] = useState(1);
  const [rows, setRows] = useState<HoaDon[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(mst !== "");
  const [reloadTick, setReloadTick] = useState(0);
  const [loadError, setLoadError] = useState("");
  const [listed, setListed] = useState(false);
  const cursors = useRef<CursorMap>(new Map());
  const totalRef = useRef(0);
  const requests = useRef(0);
  // The page and filters whose rows are shown, and the filters whose total is ("" for none).
  const rowsOf = useRef("");
  const totalOf = useRef("");

  const [syncOpen, setSyncOpen] = useState(false);
  const [syncWindow, setSyncWindow] = useState(() => ({ from: monthStart(), to: todayISO() }));
  const [syncing, setSyncing] = useState(false);
  const [stopping, setStopping] = useState(false);
  const stopAsked = useRef(false);
  const [progress, setProgress] = useState(0);
  const [status, setStatus] = useState("");
  const [statusTone, setStatusTone] = useState<NoticeTone>("info");
  // The notes that come with the status (what an export left out), one a line under it.
  const [statusNotes, setStatusNotes] = useState<readonly string[]>([]);
  const statusTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const [backfill, setBackfill] = useState<BackfillStatus | null>(null);
  const [preview, setPreview] = useState<Preview | null>(null);
  const [preparingId, setPreparingId] = useState<number | null>(null);
  const [watchdogOpen, setWatchdogOpen] = useState(false);

  // The status line; an error or a warning stays until it is closed or replaced, whatever time the caller gives it.
  const say = useCallback((text: string, tone: NoticeTone, clearAfterMs?: number, notes: readonly string[] = []) => {
    clearTimeout(statusTimer.current);
    setStatus(text);
    setStatusNotes(notes);
    setStatusTone(tone);
    if (clearAfterMs && !staysUntilClosed(tone)) statusTimer.current = setTimeout(() => setStatus(""), clearAfterMs);
  }, []);
  useEffect(() => () => clearTimeout(statusTimer.current), []);

  // The date fields of the filter: a day typed replaces the filter's; a text that is no day (or a field left blank)
  // keeps the filter's day and says so above the list.
  const [fromEntry, reportFrom] = useEntryOver(filters.from);
  const [toEntry, reportTo] = useEntryOver(filters.to);
  const filterHeld = periodProblem(fromEntry, toEntry, [T.fromDate, T.toDate]);

  // A change of any filter starts again from page 1 without cursors.
  const changeFilters = (change: Partial<Filters>) => {
    cursors.current = new Map();
    setFilters((f) => ({ ...f, ...change }));
    setPage(1);
  };
  const changePage = (next: number) => {
    if (next === 1) cursors.current = new Map();
    setPage(next);
  };

  useEffect(() => {
    if (!mst) {
      setRows([]);
      setTotal(0);
      setLoading(false);
      return;
    }
    const n = ++requests.current;
    setLoading(true);
    const cursor = page > 1 ? cursors.current.get(page) : undefined;
    const params = {
      mst,
      loai: chieu,
      tu_ngay: filters.from,
      den_ngay: filters.to,
      loai_hd: filters.type || null,
      trang_thai: labelOf(STATUS_OPTIONS, filters.status) || null,
      ket_qua_kiem_tra: labelOf(RESULT_OPTIONS, filters.result) || null,
      page,
      page_size: filters.pageSize,
      ...(cursor ?? {}),
    };
    // The filters and the page the request is for: the rows shown are of one page of one set of filters (the page
    // size only cuts the same invoices otherwise).
    const filterKey = JSON.stringify([mst, chieu, filters.from, filters.to, filters.type, filters.status, filters.result]);
    const key = `${filterKey}#${page}`;
    void callApi("lay_hoa_don_phan_trang", { params }).then((outcome) => {
      if (n !== requests.current) return;
      setLoading(false);
      setLoadError(outcome.kind === "ok" ? "" : failureText(outcome, T.loadFailed));
      if (outcome.kind === "ok") {
        if (!outcome.data) return;
        const next = applyPageReply(outcome.data, page, totalRef.current, cursors.current);
        cursors.current = next.cursors;
        totalRef.current = next.total;
        rowsOf.current = key;
        totalOf.current = filterKey;
        setRows(outcome.data.items);
        setTotal(next.total);
        setListed(true);
        return;
      }
      // A load that does not succeed keeps the rows of the same page and filters (a refresh that failed); rows of
      // another page go, and with other dates or filters their total too, so nothing is shown under the wrong
      // filter. The failure says so with "Thử lại".
      if (totalOf.current !== filterKey) {
        totalOf.current = "";
        totalRef.current = 0;
        setTotal(0);
      }
      if (rowsOf.current !== key) {
        rowsOf.current = "";
        setRows([]);
        setListed(false);
      }
    });
  }, [mst, chieu, filters, page, reloadTick]);

  // The detail download: its status at mount and every progress event of this company (or of none).
  useEffect(() => {
    if (!mst) return;
    let live = true;
    void callApi("lay_trang_thai_backfill_chi_tiet", { mst }).then((o) => {
      if (live && o.kind === "ok") setBackfill(o.data);
    });
    let stop: (() => void) | null = null;
    // The event carries the same record as the status command (without `missing_in_db`).
    void listen(EVENTS.detailBackfillProgress, (e) => {
      const s = e.payload;
      if (s && (!s.mst || s.mst === mst)) setBackfill(s);
    }).then((unlisten) => (live ? (stop = unlisten) : unlisten()));
    return () => {
      live = false;
      stop?.();
    };
  }, [mst]);

  const startBackfill = useCallback(async () => {
    const o = await callApi("bat_dau_backfill_chi_tiet", { mst });
    if (o.kind === "ok") setBackfill(o.data);
  }, [mst]);
  const stopBackfill = async () => {
    await callApi("dung_backfill_chi_tiet", {});
    const o = await callApi("lay_trang_thai_backfill_chi_tiet", { mst });
    if (o.kind === "ok") setBackfill(o.data);
  };

  // Scroll lock while a dialog of the page covers it.
  useEffect(() => {
    if (!preview && !syncOpen) return;
    const targets = [document.body, document.querySelector<HTMLElement>(".page-area")].filter(
      (el): el is HTMLElement => el !== null,
    );
    const before = targets.map((el) => el.style.overflow);
    targets.forEach((el) => {
      el.classList.add("invoice-detail-open");
      el.style.overflow = "hidden";
    });
    return () =>
      targets.forEach((el, i) => {
        el.classList.remove("invoice-detail-open");
        el.style.overflow = before[i];
      });
  }, [preview, syncOpen]);

  const runSync = async () => {
    if (!mst) return say(T.needCompany, "warning", 4000);
    const { from, to } = syncWindow;
    if (!syncWindowValid(from, to)) return say(T.badWindow, "warning");
    const id = `invoice-sync:${mst}:${chieu}`;
    setSyncing(true);
    setStopping(false);
    stopAsked.current = false;
    setProgress(15);
    say(T.connecting, "info");
    island.show({
      id,
      title: T.syncTitle(chieu),
      message: T.connecting,
      variant: "loading",
      priority: "high",
      progress: { kind: "determinate", value: 15, label: T.stageConnect },
      duration: null,
      dismissible: false,
    });
    const outcome = await callApi("dong_bo_gdt", { mst, chieu, tuNgay: from, denNgay: to, tthai: null, ttxly: null });
    setProgress(75);
    say(T.savingStatus, "info");
    island.update(id, { message: T.savingIsland, progress: { kind: "determinate", value: 75, label: T.stageSave } });
    if (outcome.kind === "ok") {
      const r = outcome.data;
      setProgress(100);
      if (r?.status === "redirected" && r.redirected_mst) {
        const name = r.ten_cty ?? "";
        say(r.company_created ? T.redirectedCreated(name, r.redirected_mst) : T.redirected(name, r.redirected_mst), "success", 5000);
        island.succeed(id, T.redirectedIsland(r.redirected_mst));
      } else {
        const imported = r?.imported ?? 0;
        cursors.current = new Map();
        setReloadTick((t) => t + 1);
        // What the sync took out of the books (invoices cancelled or replaced after they were booked) is said too.
        const note = r?.reversal_note;
        say(note ? `${T.syncDone(imported)} ${note}` : T.syncDone(imported), note ? "warning" : "success", 5000);
        island.succeed(id, T.syncDoneIsland(imported));
        setSyncOpen(false);
        void startBackfill();
      }
    } else {
      const text =
        (outcome.kind === "failed" ? outcome.error || T.unknownError : outcome.unavailable ? T.notInBuild : outcome.error) ||
        T.portalUnreachable;
      // A download the user stopped ends as asked: its text says what was kept, without the look of a failure.
      if (stopAsked.current) {
        say(text, "warning", 5000);
        island.succeed(id, text);
      } else {
        say(T.syncError(text), "error", 5000);
        island.fail(id, text);
      }
    }
    setSyncing(false);
    setStopping(false);
  };

  const stopSync = async () => {
    if (!mst) return;
    stopAsked.current = true;
    setStopping(true);
    const outcome = await callApi("dung_dong_bo_gdt", { mst });
    if (outcome.kind !== "ok") {
      stopAsked.current = false;
      setStopping(false);
      say(T.syncError(failureText(outcome, T.unknownError)), "error", 5000);
    }
  };

  const exportTemplate = async () => {
    if (!mst) return;
    let folder: unknown;
    try {
      folder = await callShell("plugin:dialog|open", {
        options: Object.freeze({ directory: true, multiple: false, title: T.exportFolderTitle }),
      });
    } catch (e) {
      return say(T.exportFailed(errorText(e)), "error", 6000);
    }
    if (typeof folder !== "string" || !folder) return;
    const id = `invoice-export:${mst}:${chieu}`;
    island.show({
      id,
      title: T.exportTitle,
      message: T.exportRunning,
      variant: "loading",
      progress: { kind: "indeterminate" },
      duration: null,
      dismissible: false,
    });
    const params = { mst, loai: chieu, tu_ngay: filters.from, den_ngay: filters.to };
    const o = await callApi("export_excel_template", { params, duongDanThuMuc: folder });
    if (o.kind === "ok" && o.data) {
      const r = o.data;
      const done = T.exportDone(r.sheet_count, r.line_count, r.file_path) + (r.missing_detail_count > 0 ? T.exportMissing(r.missing_detail_count) : "");
      // What the workbook left out or filled in another way ("Bỏ qua 1 hóa đơn…"): said with the result, and kept
      // until the user closes it.
      const warnings = (r.warnings ?? []).filter((w) => w.trim() !== "");
      if (warnings.length === 0) {
        say(done, "success", 6000);
        island.succeed(id, T.exportDoneIsland(r.line_count), r.file_path);
      } else {
        say(done, "warning", 6000, warnings);
        island.update(id, {
          variant: "warning",
          message: T.exportDoneWithNotes(r.line_count, warnings.length),
          details: warnings.join("\n"),
          progress: undefined,
          dismissible: true,
        });
      }
    } else {
      const text = o.kind === "rejected" ? (o.unavailable ? T.notInBuild : o.error) || T.exportError : (o.kind === "failed" && o.error) || T.exportError;
      say(T.exportFailed(text), "error", 6000);
      island.fail(id, text);
    }
  };

  const viewInvoice = async (hd: HoaDon) => {
    if (hd.id === null) return;
    const rowId = hd.id;
    setPreparingId(rowId);
    say(T.preparing, "info");
    try {
      const o = await callApi("lay_chi_tiet_hoa_don_gdt", { id: rowId });
      if (o.kind !== "ok" || !o.data) {
        throw new Error(o.kind === "rejected" ? (o.unavailable ? T.notInBuild : o.error) || T.detailError : (o.kind === "failed" && o.error) || T.detailError);
      }
      const { source } = o.data;
      const detail = invoiceDetail(o.data.detail);
      const origin = window.location.origin;
      const response = await fetch(TEMPLATE_PATH, { cache: "no-store" });
      const html = response.ok
        ? fillInvoiceTemplate(await response.text(), hd, detail, origin)
        : buildInvoiceHtml(hd, detail, origin);
      setPreview({ kyHieu: hd.ky_hieu_hd, soHd: hd.so_hd, source, html });
      say("", "info");
    } catch (e) {
      say(T.viewError(errorText(e)), "error", 5000);
    } finally {
      setPreparingId(null);
    }
  };

  if (!mst) {
    return (
      <section className="page invoice-page">
        <div className="card empty-state">
          <p>{T.noCompany}</p>
        </div>
      </section>
    );
  }

  const count = pageCount(total, filters.pageSize);
  return (
    <section className="page invoice-page" data-chieu={chieu}>
      <div className="card invoice-filters">
        <div className="invoice-filters-head">
          <div>
            <h2>{T.filterTitle}</h2>
            <p className="muted">{T.filterHint}</p>
            <p className="invoice-window">
              {formatLongDateVN(filters.from)} → {formatLongDateVN(filters.to)}
            </p>
          </div>
          <div className="invoice-actions">
            {chieu === "mua_vao" && (
              <button type="button" className="btn" title={T.watchdogTooltip} onClick={() => setWatchdogOpen(true)}>
                <Shield size={16} aria-hidden="true" /> {T.watchdogButton}
              </button>
            )}
            <button type="button" className="btn btn-primary" disabled={syncing} onClick={() => setSyncOpen(true)}>
              <RefreshCw size={16} aria-hidden="true" /> {T.syncButton}
            </button>
            <button
              type="button"
              className="btn"
              onClick={() => onOpenSheetView({ chieu, tuNgay: filters.from, denNgay: filters.to, loaiHd: filters.type })}
            >
              <Table size={16} aria-hidden="true" /> {T.sheetButton}
            </button>
            <ActionButton className="btn" working={WORKING.exporting} onAction={exportTemplate}>
              <FileSpreadsheet size={16} aria-hidden="true" /> {T.templateButton}
            </ActionButton>
          </div>
        </div>
        <div className="invoice-filter-fields">
          <label>
            {T.fromDate}
            <DateInput
              value={fromEntry}
              onChange={(v) => {
                reportFrom(v);
                if (v.iso) changeFilters({ from: v.iso });
              }}
            />
          </label>
          <label>
            {T.toDate}
            <DateInput
              value={toEntry}
              onChange={(v) => {
                reportTo(v);
                if (v.iso) changeFilters({ to: v.iso });
              }}
            />
          </label>
          <FilterSelect label={T.typeFilter} options={TYPE_OPTIONS} value={filters.type} onChange={(type) => changeFilters({ type })} />
          <FilterSelect label={T.statusFilter} options={STATUS_OPTIONS} value={filters.status} onChange={(status) => changeFilters({ status })} />
          <FilterSelect label={T.resultFilter} options={RESULT_OPTIONS} value={filters.result} onChange={(result) => changeFilters({ result })} />
        </div>
        {filterHeld && (
          <Notice tone="warning" className="list-failure">
            {listHeldText(filterHeld)}
          </Notice>
        )}
      </div>

      {syncOpen && (
        <SyncDialog
          chieu={chieu}
          mst={mst}
          from={syncWindow.from}
          to={syncWindow.to}
          localFrom={filters.from}
          localTo={filters.to}
          syncing={syncing}
          stopping={stopping}
          progress={progress}
          status={status}
          onChange={setSyncWindow}
          onStart={() => void runSync()}
          onStop={() => void stopSync()}
          onClose={() => setSyncOpen(false)}
        />
      )}

      {backfill && <BackfillChip status={backfill} onContinue={startBackfill} onStop={stopBackfill} />}

      {syncing ? (
        <div className="invoice-status" role="status">
          <span>
            {status} {progress}%
          </span>
          <Progress percent={progress} />
        </div>
      ) : (
        status && (
          <Notice tone={statusTone} onDismiss={staysUntilClosed(statusTone) ? () => setStatus("") : undefined}>
            {status}
            {statusNotes.length > 0 && (
              <ul className="status-notes">
                {statusNotes.map((note, i) => (
                  <li key={i}>{note}</li>
                ))}
              </ul>
            )}
          </Notice>
        )
      )}

      <InvoiceTable
        chieu={chieu}
        mst={mst}
        rows={rows}
        total={total}
        loading={loading}
        page={page}
        pageCount={count}
        pageSize={filters.pageSize}
        preparingId={preparingId}
        onPage={changePage}
        onPageSize={(pageSize) => changeFilters({ pageSize })}
        onView={(hd) => void viewInvoice(hd)}
        loadError={loadError}
        listed={listed}
        onRetry={() => setReloadTick((t) => t + 1)}
      />

      {preview && <InvoicePreview preview={preview} onClose={() => setPreview(null)} />}
      {watchdogOpen && <WatchdogDialog mst={mst} onClose={() => setWatchdogOpen(false)} />}
    </section>
  );
}

function FilterSelect(p: { label: string; options: readonly { value: string; label: string }[]; value: string; onChange: (v: string) => void }) {
  return (
    <label>
      {p.label}
      <select value={p.value} onChange={(e) => p.onChange(e.target.value)}>
        {p.options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}
