// The tax e-portal page of the selected company: the search on the portal (the user completes it in the portal
// window the back end opens; the page waits for the command), the dossiers kept on this computer with a local date
// filter, one dossier's detail (the local copy first, then the portal), downloads in the background and showing a
// saved file in the file manager. Every long action reports through the notification island on its own id and ends
// there with a success, a warning or a failure.
import { Download, Eye, FolderOpen, Loader2, Search, Settings, Workflow } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { callApi } from "../../ipc/call";
import type { HoSoThueDienTu } from "../../ipc/commands.generated";
import { useDynamicIsland } from "../../island/DynamicIsland";
import { DateInput } from "../../shared/DateInput";
import { periodProblem, useEntryOver } from "../../shared/dateEntry";
import { FailureNotice, type ListFailure, listHeldText } from "../../shared/listKit";
import { failureOf, Notice, reportUncaught } from "../../shared/Notice";
import { formatDateVN, formatLongDateVN } from "../../shared/format";
import { monthEnd, monthStart } from "../HoaDonPage/invoiceDates";
import { BatchStation } from "./BatchStation";
import { DossierDialog } from "./DossierDialog";
import {
  type DetailTab,
  type DossierDetail,
  fieldsOfRow,
  filingSpan,
  fileNameOf,
  jsonListOfTexts,
  jsonObjectOfTexts,
  localDetailOfRow,
  mergeFields,
  openingTab,
  rowsInWindow,
} from "./helpers";
import { readPortalDetail, readSearchCounts } from "./replies";
import { DOSSIER_FOLDER, T } from "./texts";
import "./ThueDienTuPage.css";

interface Props {
  activeMST: string;
  onConfigureCompany: () => void;
}

/** What the page is busy with: nothing, the portal search, or the detail of one dossier. */
type Busy = null | { kind: "search" } | { kind: "detail"; code: string };

export default function ThueDienTuPage({ activeMST, onConfigureCompany }: Props) {
  const mst = activeMST.trim();
  const island = useDynamicIsland();
  const [rows, setRows] = useState<HoSoThueDienTu[]>([]);
  // Whether a read of the saved dossiers has succeeded, and the last read's failure: a failed read keeps the rows and
  // says so in red with "Thử lại"; the page says there is no dossier only after a read succeeded.
  const [listed, setListed] = useState(false);
  const [listFailure, setListFailure] = useState<ListFailure | null>(null);
  const [from, setFrom] = useState(() => monthStart());
  const [to, setTo] = useState(() => monthEnd());
  // A date typed that is no day (or one left blank) keeps the filter's day and says so under the filter.
  const [fromEntry, reportFrom] = useEntryOver(from);
  const [toEntry, reportTo] = useEntryOver(to);
  const filterHeld = periodProblem(fromEntry, toEntry, [T.filterFrom, T.filterTo]);
  const [busy, setBusy] = useState<Busy>(null);
  const [downloading, setDownloading] = useState<ReadonlySet<string>>(new Set());
  const downloadingRef = useRef(new Set<string>());
  const [detail, setDetail] = useState<DossierDetail | null>(null);
  const [tab, setTab] = useState<DetailTab>("info");
  const [batchOpen, setBatchOpen] = useState(false);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  /** Reads the saved dossiers; resolves with them, or null when the read did not succeed. */
  const reload = useCallback(async (): Promise<HoSoThueDienTu[] | null> => {
    if (!mst) return null;
    const outcome = await callApi("thue_dien_tu_lay_danh_sach", { mst });
    if (!alive.current) return null;
    if (outcome.kind !== "ok") {
      const why = failureOf(outcome, "");
      setListFailure({ text: why ? `${T.listFailed}: ${why}` : T.listFailed, retry: () => void reload() });
      if (outcome.kind === "rejected") reportUncaught(outcome);
      return null;
    }
    const loaded = outcome.data ?? [];
    setRows(loaded);
    setListed(true);
    setListFailure(null);
    return loaded;
  }, [mst]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const shown = useMemo(() => rowsInWindow(rows, from, to), [rows, from, to]);
  const searching = busy?.kind === "search";

  const openDetail = (d: DossierDetail, asked?: DetailTab) => {
    setDetail(d);
    setTab(openingTab(d, asked));
  };

  const search = async () => {
    if (!mst) {
      island.show({
        id: "tax-search:missing-company",
        title: T.missingCompanyTitle,
        message: T.missingCompanyMessage,
        details: T.missingCompanyDetails,
        variant: "warning",
      });
      return;
    }
    const id = `tax-search:${mst}`;
    setBusy({ kind: "search" });
    island.show({
      id,
      title: T.searchTitle,
      message: T.searchWaitMessage,
      variant: "loading",
      priority: "high",
      progress: { kind: "indeterminate", label: T.searchWaitProgress },
      duration: null,
      dismissible: false,
    });
    const outcome = await callApi("thue_dien_tu_tim_kiem", { mst });
    if (outcome.kind === "ok") {
      // The table opens on a window that holds every dossier the search saved, whatever month they were filed in.
      const loaded = await reload();
      const held = loaded ? filingSpan(loaded) : null;
      if (held) {
        setFrom((f) => (held.from < f ? held.from : f));
        setTo((t) => (held.to > t ? held.to : t));
      }
      const c = readSearchCounts(outcome.data ?? {});
      island.succeed(id, T.searchDone(c.saved, c.total, c.files), T.searchDoneDetails(c.enriched, c.validated));
    } else {
      const reason = outcome.error.trim() || (outcome.kind === "failed" ? outcome.message?.trim() : "") || T.unknownError;
      island.fail(id, T.searchFailed(reason));
    }
    if (alive.current) setBusy(null);
  };

  const showDetail = async (row: HoSoThueDienTu, asked?: DetailTab) => {
    const id = `tax-detail:${row.ma_ho_so}`;
    const local = localDetailOfRow(row);
    const localIsRich = jsonObjectOfTexts(row.chi_tiet_json).length > 0 || jsonListOfTexts(row.tien_trinh_json).length > 0;
    if (local && localIsRich) {
      openDetail(local, asked);
      island.show({
        id,
        title: T.detailTitle,
        message: asked === "progress" ? T.detailLocalProgress : T.detailLocal,
        variant: "success",
        duration: 2500,
      });
      return;
    }
    if (local) openDetail(local, asked);
    setBusy({ kind: "detail", code: row.ma_ho_so });
    island.show({
      id,
      title: T.detailTitle,
      message: local ? T.detailLocalThenRemote(row.ma_ho_so) : T.detailRemoteOnly(row.ma_ho_so),
      variant: "loading",
      progress: { kind: "indeterminate" },
      duration: null,
      dismissible: true,
    });
    const outcome = await callApi("thue_dien_tu_lay_chi_tiet", { mst, maHoSo: row.ma_ho_so });
    if (outcome.kind === "ok" && outcome.data) {
      await reload();
      const remote = readPortalDetail(outcome.data);
      if (alive.current) {
        openDetail(
          {
            ma_ho_so: remote.ma_ho_so || row.ma_ho_so,
            fields: mergeFields(fieldsOfRow(row), remote.fields),
            tien_trinh: remote.tien_trinh,
            file_path: row.file_path || null,
            source: "remote",
          },
          asked,
        );
      }
      island.succeed(id, T.detailUpdated(remote.ma_ho_so || row.ma_ho_so));
    } else {
      const error = outcome.kind === "ok" ? T.unknownError : outcome.error || T.unknownError;
      if (local) {
        island.show({ id, title: T.detailTitle, message: T.detailKeptLocal, details: error, variant: "warning" });
      } else {
        island.fail(id, error);
      }
    }
    if (alive.current) setBusy(null);
  };

  const download = async (row: HoSoThueDienTu) => {
    const code = row.ma_ho_so;
    if (downloadingRef.current.has(code)) return;
    downloadingRef.current.add(code);
    setDownloading(new Set(downloadingRef.current));
    const id = `tax-download:${code}`;
    island.show({
      id,
      title: T.downloadTitle,
      message: T.downloadWait(code),
      variant: "loading",
      progress: { kind: "indeterminate" },
      duration: null,
      dismissible: true,
    });
    const outcome = await callApi("thue_dien_tu_tai_ho_so", { mst, maHoSo: code });
    if (outcome.kind === "ok") {
      await reload();
      const path = outcome.data?.file_path ?? "";
      island.succeed(id, T.downloadDone, path);
      if (path && alive.current) {
        openDetail(
          {
            ma_ho_so: code,
            fields: fieldsOfRow(row),
            tien_trinh: jsonListOfTexts(row.tien_trinh_json),
            file_path: path,
            source: "local",
          },
          "file",
        );
      }
    } else {
      island.fail(id, outcome.error || T.unknownError);
    }
    downloadingRef.current.delete(code);
    if (alive.current) setDownloading(new Set(downloadingRef.current));
  };

  const reveal = async (path: string) => {
    const id = `tax-open-file:${path}`;
    const outcome = await callApi("thue_dien_tu_mo_file", { path });
    if (outcome.kind === "ok") {
      island.show({ id, title: T.openFileTitle, message: T.openFileDone, details: path, variant: "success", duration: 3500 });
    } else {
      island.show({
        id,
        title: T.openFileTitle,
        message: outcome.error || T.unknownError,
        details: path,
        variant: "error",
        dismissible: true,
      });
    }
  };

  return (
    <section className="page tax-portal-page">
      <div className="card batch-banner">
        <div>
          <h2>
            <Workflow size={18} /> {T.batchBannerTitle} <span className="tag tag-purple">{T.batchBannerTag}</span>
          </h2>
          <p className="muted">{T.batchBannerText}</p>
        </div>
        <button type="button" className="btn" onClick={() => setBatchOpen(true)}>
          {T.batchOpen}
        </button>
      </div>

      <div className="card">
        <div className="card-header">
          <div>
            <h1>{T.searchTitle}</h1>
            <p className="muted">{T.searchNote}</p>
          </div>
          <span className="chip">{mst ? T.mstChip(mst) : T.mstNone}</span>
        </div>
        {mst ? (
          <div className="portal-steps">
            <ol>
              <li>
                {T.step1a}
                <strong>{T.step1b}</strong>
                {T.step1c}
                <code>{T.step1path}</code>
              </li>
              <li>
                {T.step2a}
                <strong>{T.step2b}</strong>
              </li>
              <li>
                {T.step3}
                <code>{DOSSIER_FOLDER}</code>
              </li>
            </ol>
            <p className="muted">{T.searchHint}</p>
            <button type="button" className="btn btn-primary" disabled={busy !== null} onClick={() => void search()}>
              {searching ? <Loader2 size={16} className="spin" /> : <Search size={16} />}{" "}
              {searching ? T.searchWaiting : T.searchButton}
            </button>
          </div>
        ) : (
          <div className="empty-state">
            <strong>{T.setupTitle}</strong>
            <p>{T.setupText}</p>
            <button type="button" className="btn btn-primary" onClick={onConfigureCompany}>
              <Settings size={16} /> {T.setupButton}
            </button>
          </div>
        )}
      </div>

      <div className="card">
        <div className="card-header">
          <h2>{T.listTitle}</h2>
          <span className="muted">
            {searching && <Loader2 size={14} className="spin" />} {listed && T.listCount(shown.length, rows.length)}
          </span>
        </div>
        {rows.length > 0 && (
          <div className="dossier-filter">
            <div>
              <strong>{T.filterTitle}</strong>
              <div className="muted">{T.filterNote}</div>
              <div className="muted">
                {formatLongDateVN(from)} → {formatLongDateVN(to)}
              </div>
            </div>
            <label>
              {T.filterFrom}
              <DateInput
                ariaLabel={T.filterFrom}
                value={fromEntry}
                max={to}
                onChange={(v) => {
                  reportFrom(v);
                  if (v.iso && v.iso <= to) setFrom(v.iso);
                }}
              />
            </label>
            <label>
              {T.filterTo}
              <DateInput
                ariaLabel={T.filterTo}
                value={toEntry}
                min={from}
                onChange={(v) => {
                  reportTo(v);
                  if (v.iso && v.iso >= from) setTo(v.iso);
                }}
              />
            </label>
            <span className="muted">{T.filterCount(shown.length, rows.length)}</span>
            {filterHeld && (
              <Notice tone="warning" className="list-failure">
                {listHeldText(filterHeld)}
              </Notice>
            )}
          </div>
        )}
        {listFailure && <FailureNotice failure={listFailure} />}
        {rows.length === 0 ? (
          !listed || listFailure ? null : (
          <div className="empty-state">
            <strong>{T.emptyTitle}</strong>
            <p>{T.emptyText}</p>
          </div>
          )
        ) : shown.length === 0 ? (
          <div className="empty-state">
            <strong>{T.emptyWindowTitle}</strong>
            <p>{T.emptyWindowText}</p>
          </div>
        ) : (
          <div className="table-scroll">
            <table className="table dossier-table">
              <thead>
                <tr>
                  {T.columns.map((c) => (
                    <th key={c}>{c}</th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {shown.map((row, i) => {
                  const isDownloading = downloading.has(row.ma_ho_so);
                  const fetching = busy?.kind === "detail" && busy.code === row.ma_ho_so;
                  return (
                    <tr key={row.ma_ho_so}>
                      <td>{i + 1}</td>
                      <td>
                        <code>{row.ma_ho_so}</code>
                      </td>
                      <td>
                        <strong>{row.ten_tthc || T.dash}</strong>
                        <div className="muted small">{row.to_khai || T.noDeclaration}</div>
                      </td>
                      <td>{row.ky_tinh_thue || T.dash}</td>
                      <td>{formatDateVN(row.ngay_nop) || T.dash}</td>
                      <td>
                        {row.trang_thai ? <span className="tag tag-green">{row.trang_thai}</span> : T.statusUnknown}
                      </td>
                      <td>
                        {row.file_path ? (
                          <>
                            <span className="tag tag-green">{T.fileSaved}</span>{" "}
                            <button
                              type="button"
                              className="link-button"
                              title={row.file_path}
                              onClick={() => void reveal(row.file_path!)}
                            >
                              {fileNameOf(row.file_path)}
                            </button>
                          </>
                        ) : (
                          <span className="tag tag-orange">{T.fileMissing}</span>
                        )}
                      </td>
                      <td className="dossier-actions">
                        <button
                          type="button"
                          className="icon-button"
                          title={T.viewTip}
                          aria-label={T.viewTip}
                          disabled={searching || isDownloading}
                          onClick={() => void showDetail(row)}
                        >
                          {fetching ? <Loader2 size={16} className="spin" /> : <Eye size={16} />}
                        </button>
                        {row.file_path ? (
                          <button
                            type="button"
                            className="icon-button"
                            title={T.folderTip}
                            aria-label={T.folderTip}
                            onClick={() => void reveal(row.file_path!)}
                          >
                            <FolderOpen size={16} />
                          </button>
                        ) : (
                          <button
                            type="button"
                            className="icon-button"
                            title={T.downloadTip}
                            aria-label={T.downloadTip}
                            disabled={searching || isDownloading}
                            onClick={() => void download(row)}
                          >
                            {isDownloading ? <Loader2 size={16} className="spin" /> : <Download size={16} />}
                          </button>
                        )}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        )}
      </div>

      {detail && (
        <DossierDialog
          detail={detail}
          tab={tab}
          onTab={setTab}
          onReveal={(p) => void reveal(p)}
          onClose={() => setDetail(null)}
        />
      )}
      {batchOpen && <BatchStation onClose={() => setBatchOpen(false)} />}
    </section>
  );
}
