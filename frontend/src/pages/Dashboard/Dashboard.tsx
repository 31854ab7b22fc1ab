// The start page: the accountant's overview of the selected company's year (invoice counts, revenue and cost, VAT,
// tax-dossier progress) or, in director mode, the cash and debt radar. The mode is remembered in the web view's
// storage; the page starts afresh with every company change, and answers that arrive after it was left or after the
// tax code changed are dropped. A read that fails says so in red with "Thử lại" and keeps what was shown; before any
// read succeeded the figures show no number, never a zero.
import { FileText, Gauge, Landmark } from "lucide-react";
import { lazy, Suspense, useCallback, useEffect, useState } from "react";

import { callApi } from "../../ipc/call";
import { formatMoney, formatShortMoney } from "../../shared/format";
import { EMPTY_CELL, FailureNotice } from "../../shared/listKit";
import { useRead } from "../../shared/useRead";
import { readStored, STORAGE_KEYS, writeStored } from "../../shared/storage";
import { CeoRadarView } from "./CeoRadarView";
import "./Dashboard.css";
import { dossierProgress, EMPTY_STATS, netTax, readStats, type ThongKe } from "./overview";
import { T } from "./texts";

const AccountantCharts = lazy(() => import("./Charts").then((m) => ({ default: m.AccountantCharts })));

type Health = "checking" | "ok" | "error" | "offline";
type Mode = "ceo" | "accountant";

interface Props {
  activeMST: string;
  onOpenTaxPortal: () => void;
}

export default function Dashboard({ activeMST, onOpenTaxPortal }: Props) {
  const mst = activeMST.trim();
  const [mode, setMode] = useState<Mode>(() => (readStored(STORAGE_KEYS.viewMode) === "ceo" ? "ceo" : "accountant"));
  const switchMode = (next: Mode) => {
    writeStored(STORAGE_KEYS.viewMode, next);
    setMode(next);
  };
  if (mode === "ceo") return <CeoRadarView mst={mst} onAccountantMode={() => switchMode("accountant")} />;
  return <AccountantView mst={mst} onOpenTaxPortal={onOpenTaxPortal} onCeoMode={() => switchMode("ceo")} />;
}

function AccountantView({ mst, onOpenTaxPortal, onCeoMode }: { mst: string; onOpenTaxPortal: () => void; onCeoMode: () => void }) {
  const year = new Date().getFullYear();
  const [health, setHealth] = useState<Health>("checking");
  const statsRead = useRead(
    useCallback(() => callApi("thong_ke", { mst, nam: year }), [mst, year]),
    { skip: !mst, failedText: T.statsFailed },
  );
  const dossierRead = useRead(
    useCallback(() => callApi("thue_dien_tu_lay_danh_sach", { mst }), [mst]),
    { skip: !mst, failedText: T.dossiersFailed },
  );

  useEffect(() => {
    let live = true;
    setHealth("checking");
    void callApi("health_check", {}).then((o) => {
      if (live) setHealth(o.kind === "ok" ? "ok" : o.kind === "failed" ? "error" : "offline");
    });
    return () => {
      live = false;
    };
  }, [mst, year]);

  // Without a company the year is truly empty; with one, no figure shows until a read gave it.
  const stats: ThongKe | null = !mst ? EMPTY_STATS : statsRead.data ? readStats(statsRead.data) : null;
  const figure = (show: (s: ThongKe) => string) => (stats ? show(stats) : EMPTY_CELL);
  const dossiers = dossierRead.data ?? [];
  const dossiersKnown = !mst || dossierRead.loaded;
  const net = stats ? netTax(stats) : 0;
  const progress = dossierProgress(dossiers);

  return (
    <section className="page overview-page">
      <div className="overview-strip">
        <h1 className="overview-title">{T.pageTitle}</h1>
        {mst ? <span className="chip">{T.mstChip(mst)}</span> : <span className="chip chip-warning">{T.noCompany}</span>}
        <span className={`chip health-${health}`}>
          <span className="health-dot" /> {T.health[health]}
        </span>
        <span className="muted">{T.yearOverview(year)}</span>
        <button type="button" className="btn overview-ceo" title={T.ceoButtonTitle} onClick={onCeoMode}>
          <Gauge size={16} /> {T.ceoButton}
        </button>
      </div>

      {statsRead.failure && <FailureNotice failure={statsRead.failure} />}
      <div className="overview-figures">
        <div className="card overview-figure">
          <div className="muted">{T.invoicesOfYear(year)}</div>
          <strong data-figure="tong_hoa_don">{figure((s) => String(s.tong_hoa_don))}</strong>
          <div className="small">{T.totalInvoices}</div>
          <div className="small">
            {figure((s) => `${T.sales(s.ban_ra)} ${T.purchases(s.mua_vao)}`)}
          </div>
        </div>
        <div className="card overview-figure">
          <div className="muted">{T.netTax}</div>
          <strong className={net < 0 ? "negative" : undefined}>{figure(() => formatShortMoney(net))}</strong>
          <div className="small">{T.netTaxNote}</div>
          <div className="overview-minis">
            <span>
              {T.output} <b>{figure((s) => formatShortMoney(s.thue_dau_ra))}</b>
            </span>
            <span>
              {T.input} <b>{figure((s) => formatShortMoney(s.thue_dau_vao))}</b>
            </span>
          </div>
        </div>
      </div>

      <div className="overview-body">
        {stats ? (
          <Suspense fallback={<div className="card muted">{T.chartsLoading}</div>}>
            <AccountantCharts stats={stats} year={year} />
          </Suspense>
        ) : (
          <div className="card muted">{statsRead.failure ? T.noFigures : T.figuresLoading}</div>
        )}

        <aside className="overview-side">
          <div className="card">
            <div className="card-header">
              <h3>
                <FileText size={16} /> {T.progressTitle}
              </h3>
              <button type="button" className="btn" onClick={onOpenTaxPortal}>
                <Landmark size={14} /> {T.taxPortal}
              </button>
            </div>
            {dossierRead.failure && <FailureNotice failure={dossierRead.failure} />}
            {dossiersKnown && (
              <p className="muted small">
                {dossiers.length === 0 ? T.noDossiers : T.dossiersWithProgress(progress.withSteps, dossiers.length)}
              </p>
            )}
            {progress.list.length > 0 ? (
              <ul className="overview-dossiers">
                {progress.list.map((d) => (
                  <li key={d.ma_ho_so}>
                    <button type="button" title={T.openTaxPortal} onClick={onOpenTaxPortal}>
                      <span className="overview-dossier-head">
                        <code>{d.ma_ho_so}</code> <span className="tag">{T.steps(d.count)}</span>
                      </span>
                      <strong>{d.title}</strong>
                      {d.body && <span className="muted small">{d.body}</span>}
                      {d.status && <span className="small">{d.status}</span>}
                    </button>
                  </li>
                ))}
              </ul>
            ) : (
              <div>
                {dossiersKnown && <p className="muted small">{dossiers.length > 0 ? T.noProgressYet : T.searchFirst}</p>}
                <button type="button" className="btn" onClick={onOpenTaxPortal}>
                  {T.goTaxPortal}
                </button>
              </div>
            )}
          </div>

          <div className="card">
            <h3>{T.summaryTitle}</h3>
            <dl className="overview-summary">
              {(
                [
                  [T.revenue, stats?.doanh_thu ?? 0],
                  [T.cost, stats?.chi_phi ?? 0],
                  [T.outputTax, stats?.thue_dau_ra ?? 0],
                  [T.inputTax, stats?.thue_dau_vao ?? 0],
                ] as const
              ).map(([label, value]) => (
                <div key={label}>
                  <dt>{label}</dt>
                  <dd>{stats ? `${formatMoney(value)} ₫` : EMPTY_CELL}</dd>
                </div>
              ))}
              <div className="overview-net">
                <dt>{T.netTaxShort}</dt>
                <dd>{figure(() => `${formatMoney(net)} ₫`)}</dd>
              </div>
            </dl>
          </div>
        </aside>
      </div>
    </section>
  );
}
