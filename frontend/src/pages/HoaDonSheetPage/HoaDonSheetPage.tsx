// The spreadsheet view of the invoices of one direction, with the local filters of the invoice page: a read-only
// workbook, and "Xuất Excel" to save the same invoices as a workbook where the user chooses (a save dialog; never a
// fixed shared folder).
import { ArrowLeft, FileSpreadsheet, RefreshCw } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";

import { callApi, callShell } from "../../ipc/call";
import type { HoaDon } from "../../ipc/commands.generated";
import { TEXT_RETRY } from "../../shared/listKit";
import { Notice } from "../../shared/Notice";
import { errorText, str } from "../../shared/text";
import "./HoaDonSheetPage.css";
import { buildWorkbook } from "./sheetData";
import { folderOf, S } from "./texts";

interface Props {
  activeMST: string;
  filters: Record<string, unknown>;
  onBack: () => void;
}

type Load = { state: "loading" } | { state: "error"; text: string } | { state: "ready"; rows: HoaDon[] };

export default function HoaDonSheetPage({ activeMST, filters, onBack }: Props) {
  const chieu = str(filters.chieu) === "mua_vao" ? "mua_vao" : "ban_ra";
  const tuNgay = str(filters.tuNgay);
  const denNgay = str(filters.denNgay);
  const loaiHd = str(filters.loaiHd);
  const [load, setLoad] = useState<Load>({ state: "loading" });
  // The export's outcome in place of the hint: a success goes after 4 s, a failure stays until it is closed.
  const [hint, setHint] = useState<{ text: string; failed: boolean } | null>(null);
  const [exporting, setExporting] = useState(false);
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    if (!activeMST) {
      setLoad({ state: "error", text: S.noCompany });
      return;
    }
    let cancelled = false;
    setLoad({ state: "loading" });
    const params = { mst: activeMST, loai: chieu, tu_ngay: tuNgay, den_ngay: denNgay, loai_hd: loaiHd || null };
    void callApi("lay_hoa_don", { params }).then((o) => {
      if (cancelled) return;
      if (o.kind === "ok" && o.data) {
        const rows = o.data.filter((hd) => hd.chieu === chieu && (!loaiHd || hd.loai_hd === loaiHd));
        setLoad({ state: "ready", rows });
      } else if (o.kind === "rejected") setLoad({ state: "error", text: o.error || S.loadRejected });
      else setLoad({ state: "error", text: (o.kind === "failed" && o.error) || S.loadFailed });
    });
    return () => {
      cancelled = true;
    };
  }, [activeMST, chieu, tuNgay, denNgay, loaiHd, attempt]);

  useEffect(() => {
    if (!hint || hint.failed) return;
    const t = setTimeout(() => setHint(null), 4000);
    return () => clearTimeout(t);
  }, [hint]);

  const rows = load.state === "ready" ? load.rows : [];
  const workbook = useMemo(() => (load.state === "ready" && load.rows.length > 0 ? buildWorkbook(chieu, load.rows) : null), [load, chieu]);

  const exportExcel = async () => {
    setExporting(true);
    try {
      const target = await callShell<unknown>("plugin:dialog|save", {
        options: Object.freeze({
          title: S.saveTitle,
          defaultPath: `hoa_don_${chieu}_${tuNgay}_${denNgay}.xlsx`,
          filters: [{ name: "Excel", extensions: ["xlsx"] }],
        }),
      });
      if (typeof target !== "string" || !target) return;
      const params = { mst: activeMST, loai: chieu, tu_ngay: tuNgay, den_ngay: denNgay, loai_hd: loaiHd || null };
      const o = await callApi("export_excel", { params, duongDanLuu: target });
      setHint(o.kind === "ok" ? { text: S.exported(folderOf(target)), failed: false } : { text: S.exportFailed, failed: true });
    } catch {
      setHint({ text: S.exportFailed, failed: true });
    } finally {
      setExporting(false);
    }
  };

  return (
    <section className="page sheet-page">
      <header className="sheet-head card">
        <button type="button" className="btn" onClick={onBack}>
          <ArrowLeft size={16} aria-hidden="true" /> {S.back}
        </button>
        <div className="sheet-title">
          <h1>{S.title(chieu)}</h1>
          <p className="muted">{S.window(tuNgay, denNgay, loaiHd, load.state === "ready" ? rows.length : null)}</p>
        </div>
        {hint?.failed ? (
          <Notice tone="error" className="sheet-hint" onDismiss={() => setHint(null)}>
            {hint.text}
          </Notice>
        ) : (
          <span className="sheet-hint" role="status">
            {hint?.text || S.hint}
          </span>
        )}
        <button
          type="button"
          className="btn btn-primary"
          disabled={load.state !== "ready" || rows.length === 0 || exporting}
          onClick={() => void exportExcel()}
        >
          <FileSpreadsheet size={16} aria-hidden="true" /> {S.export}
        </button>
      </header>
      {load.state === "loading" ? (
        <div className="card empty-state">
          <strong>{S.loading}</strong>
          <p>{S.loadingHint}</p>
        </div>
      ) : load.state === "error" ? (
        <div className="card empty-state" role="alert">
          <strong>{S.loadFailedTitle}</strong>
          <p>{load.text}</p>
          {activeMST && (
            <button type="button" className="btn small" onClick={() => setAttempt((n) => n + 1)}>
              <RefreshCw size={14} aria-hidden="true" /> {TEXT_RETRY}
            </button>
          )}
        </div>
      ) : workbook === null ? (
        <div className="card empty-state">
          <strong>{S.empty}</strong>
          <p>{S.emptyHint}</p>
        </div>
      ) : (
        <Spreadsheet workbook={workbook} />
      )}
    </section>
  );
}

/** The spreadsheet, built again whenever its workbook changes; its component loads on first use. */
function Spreadsheet({ workbook }: { workbook: object }) {
  const box = useRef<HTMLDivElement>(null);
  const [failed, setFailed] = useState("");
  useEffect(() => {
    let dispose: (() => void) | null = null;
    let live = true;
    void import("./univerSheet")
      .then(({ mountWorkbook }) => {
        if (live && box.current) dispose = mountWorkbook(box.current, workbook);
      })
      .catch((e) => live && setFailed(`${S.sheetFailed}: ${errorText(e)}`));
    return () => {
      live = false;
      dispose?.();
    };
  }, [workbook]);
  if (failed) {
    return (
      <div className="card empty-state" role="alert">
        <p>{failed}</p>
      </div>
    );
  }
  return <div className="sheet-box card" ref={box} data-testid="invoice-sheet" />;
}
