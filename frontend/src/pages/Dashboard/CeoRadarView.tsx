// The director mode of the overview: the company's cash and debt radar, the 30-day cash forecast computed here from
// available money and receivables, the largest debtors, and the morning digest sent to the director's Zalo. A radar
// read that fails says so in red with "Thử lại" and keeps the figures shown; before a radar was read no figure, no
// forecast, no "no debtor" verdict and no time of update shows.
import { ArrowRight, Lightbulb, RefreshCw } from "lucide-react";
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from "react";

import { callApi } from "../../ipc/call";
import { formatDateTimeVN, formatMoney } from "../../shared/format";
import { EMPTY_CELL, FailureNotice } from "../../shared/listKit";
import { useRead } from "../../shared/useRead";
import { useBanner } from "../../shared/useBanner";
import type { RadarCeo } from "../../ipc/commands.generated";
import { cashForecast, forecastRises, healthLabel, healthNote } from "./overview";
import { C, T } from "./texts";

const ForecastChart = lazy(() => import("./Charts").then((m) => ({ default: m.ForecastChart })));

export function CeoRadarView({ mst, onAccountantMode }: { mst: string; onAccountantMode: () => void }) {
  const radarRead = useRead(
    useCallback(() => callApi("ceo_lay_du_lieu_radar", { mstCty: mst }), [mst]),
    { skip: !mst, failedText: C.radarFailed },
  );
  const { data: radar, loading, unavailable } = radarRead;
  const load = radarRead.reload;
  const [sending, setSending] = useState(false);
  const banner = useBanner(5000);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );

  const sendDigest = async () => {
    setSending(true);
    const o = await callApi("ceo_gui_daily_digest_zalo", {
      request: { mst_cty: mst, webhook_url: null, secret_token: null, sdt_nguoi_nhan: null },
    });
    if (!live.current) return;
    setSending(false);
    if (o.kind === "ok") {
      banner.show(C.digestSent);
    } else if (o.kind === "failed") window.alert(o.error || o.message || C.digestError);
    else {
      console.error("[CeoRadar]", o.error);
      window.alert(o.unavailable ? C.notInBuild : C.digestRejected(o.error));
    }
  };

  const r: RadarCeo | null = radar;
  // An amount of the radar, or no number before a radar was read.
  const dong = (v: number | undefined) => (r ? `${formatMoney(v ?? 0)} đ` : EMPTY_CELL);
  const health = r?.danh_gia_suc_khoe ?? "";
  const points = cashForecast(r?.tien_kha_dung ?? 0, r?.khoan_phai_thu ?? 0);
  const note = healthNote(health);
  // When the figures shown were computed: the radar's own time, "vừa xong" for a radar just read without one; never a
  // time for figures that were not read.
  const updatedAt = r
    ? formatDateTimeVN(r.thoi_diem_tinh) || (radarRead.failure ? C.notUpdated : C.justNow)
    : radarRead.failure
      ? C.notUpdated
      : C.reading;

  return (
    <section className="page overview-page ceo-page">
      <div className="card ceo-header">
        <div>
          <div className="ceo-title">
            <h1>{C.heading}</h1>
            <span className="tag tag-purple">{C.badge}</span>
          </div>
          <p className="muted">
            {C.company}
            <strong>{r?.ten_cty || mst}</strong>
            {C.mstUpdated(mst)}
            {updatedAt}
          </p>
        </div>
        <div className="toolbar">
          <button type="button" className="btn btn-primary" disabled={sending || !r} onClick={() => void sendDigest()}>
            {C.sendDigest}
          </button>
          <button
            type="button"
            className="icon-button"
            title={C.refresh}
            aria-label={C.refresh}
            disabled={loading}
            onClick={() => void load()}
          >
            <RefreshCw size={16} className={loading ? "spin" : undefined} />
          </button>
          <button type="button" className="btn" onClick={onAccountantMode}>
            {C.backToAccountant}
          </button>
        </div>
      </div>
      {unavailable ? (
        <div className="notice notice-info">{C.radarNotInBuild}</div>
      ) : (
        radarRead.failure && <FailureNotice failure={radarRead.failure} />
      )}
      {banner.text && (
        <div className="notice notice-success" role="status">
          {banner.text}
        </div>
      )}

      <div className="overview-figures ceo-figures">
        <div className="card overview-figure">
          <div className="muted">{C.available}</div>
          <strong>{dong(r?.tien_kha_dung)}</strong>
          <div className="small">
            {C.bank}
            {dong(r?.tien_ngan_hang)}
          </div>
          <div className="small">
            {C.cash}
            {dong(r?.tien_mat)}
          </div>
        </div>
        <div className="card overview-figure">
          <div className="muted">{C.runway}</div>
          <strong>{r ? C.runwayDays(r.runway_so_ngay) : EMPTY_CELL}</strong>
          <div className="small">
            {C.burn}
            {r ? formatMoney(r.burn_rate_ngay) : EMPTY_CELL}
            {C.perDay}
          </div>
        </div>
        <div className="card overview-figure">
          <div className="muted">{C.profit}</div>
          <strong className={(r?.loi_nhuan_thang_nay ?? 0) < 0 ? "negative" : "positive"}>
            {dong(r?.loi_nhuan_thang_nay)}
          </strong>
          <div className="small">
            {C.income}
            {dong(r?.doanh_thu_thang_nay)}
          </div>
          <div className="small">
            {C.spend}
            {dong(r?.chi_phi_thang_nay)}
          </div>
        </div>
        <div className="card overview-figure">
          <div className="muted">{C.health}</div>
          <strong data-health={health}>{r ? healthLabel(health) : EMPTY_CELL}</strong>
          {note && <div className="small">{note}</div>}
        </div>
      </div>

      {r?.loi_khuyen_ceo && (
        <div className="card ceo-advice">
          <h3>
            <Lightbulb size={16} /> {C.adviceTitle}
          </h3>
          <p>{r.loi_khuyen_ceo}</p>
        </div>
      )}

      <div className="overview-body">
        <div className="card">
          <div className="card-header">
            <div>
              <h3>{C.forecastTitle}</h3>
              <p className="muted small">{C.forecastNote}</p>
            </div>
            {r && (
              <span className={`tag ${forecastRises(points) ? "tag-green" : "tag-red"}`}>
                {forecastRises(points) ? C.trendUp : C.trendDown}
              </span>
            )}
          </div>
          {r ? (
            <Suspense fallback={<div className="muted">{T.chartsLoading}</div>}>
              <ForecastChart available={r.tien_kha_dung} receivable={r.khoan_phai_thu} />
            </Suspense>
          ) : (
            <p className="muted">{radarRead.failure ? C.noRadar : T.figuresLoading}</p>
          )}
        </div>

        <aside className="overview-side">
          <div className="card">
            <div className="card-header">
              <h3>{C.debtorsTitle}</h3>
              <span className="tag tag-red">{C.debtorsBadge}</span>
            </div>
            <p className="muted small">{C.debtorsNote}</p>
            {r && r.top_no_phai_thu.length > 0 ? (
              <ul className="ceo-debtors">
                {r.top_no_phai_thu.map((d, i) => (
                  <li key={`${d.ma_doi_tuong}-${i}`}>
                    <div>
                      <strong>{d.ten_doi_tuong}</strong>
                      <div className="small">{dong(d.so_tien)}</div>
                      <div className="muted small">{C.overdue(d.so_ngay_qua_han)}</div>
                    </div>
                    <span className="small">
                      {C.collect} <ArrowRight size={12} />
                    </span>
                  </li>
                ))}
              </ul>
            ) : r ? (
              <p className="muted">{C.noDebtors}</p>
            ) : (
              <p className="muted">{EMPTY_CELL}</p>
            )}
            <p className="small">
              {C.tipIcon}
              <strong>{C.tipLead}</strong>
              {C.tipText}
            </p>
          </div>
        </aside>
      </div>
    </section>
  );
}
