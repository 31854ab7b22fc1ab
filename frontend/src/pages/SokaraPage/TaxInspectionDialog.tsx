// The simulated tax inspection: a scan of the company's books and invoices over a period, its health score and
// verdict, the findings with their legal basis and remedy, and alerts about one finding or the whole report sent to
// the company's Zalo bot.
import { Send, ShieldCheck } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";

import { ActionButton, WORKING } from "../../shared/ActionButton";
import { callApi } from "../../ipc/call";
import { failureOf, toneOf } from "../../shared/Notice";
import { ChoiceButtons, FailureNotice, type ListFailure } from "../../shared/listKit";
import { readFailure } from "../../shared/useRead";
import { WideDialog } from "../../shared/WideDialog";
import type { Notify } from "./pageKit";
import type { KetQuaThanhTra, LoiThanhTra } from "../../ipc/commands.generated";
import { DateInput } from "../../shared/DateInput";
import { dateEntry, periodProblem } from "../../shared/dateEntry";
import { formatDateTimeVN, formatMoney } from "../../shared/format";
import { documentBadges, findingAlert, findingLevel, findingTone, presetRange, PRESETS, reportAlert, type Alert, type PresetId, verdictOf } from "./oversight";
import { TEXT_BAD_RANGE, yearOf } from "./reports";

export const TEXT_INSPECTION_TITLE = "🛡️ Phòng Thanh Tra Thuế Ảo (AI Tax Pre-Audit Engine)";
export const TEXT_INSPECTION_SUBTITLE =
  "Rà soát rủi ro thuế theo 7 tiêu chí thanh tra của Tổng cục Thuế · Đối chiếu danh sách DN rủi ro cao của bản cài đặt · Bắn cảnh báo tức thì qua Zalo Bot";
export const TEXT_SEND_REPORT = "Gửi Báo Cáo Sang Zalo Sếp";
export const TEXT_SCAN = "Quét Rà Soát";
export const TEXT_SCANNING = "Đang rà soát thuế...";
export const TEXT_BEFORE_SCAN = 'Bấm "Khởi động Rà Soát Thuế" để phân tích rủi ro';
export const TEXT_END_BEFORE_START = "Ngày kết thúc không được trước ngày bắt đầu";
export const TEXT_ZALO_SENT = "Đã gửi thông báo cảnh báo đến Zalo Bot thành công!";
export const TEXT_SCAN_FAILED = "Không rà soát được hồ sơ thuế";
export const scanDone = (r: KetQuaThanhTra) =>
  `Đã hoàn thành rà soát thuế! Điểm sức khỏe thuế: ${r.diem_suc_khoe}/100 (${r.tong_so_loi} cảnh báo).`;

interface Props {
  mst: string;
  notify: Notify;
  onClose: () => void;
}

export function TaxInspectionDialog({ mst, notify, onClose }: Props) {
  const [preset, setPreset] = useState<PresetId | null>("nam");
  const [tu, setTu] = useState(() => dateEntry(presetRange("nam").tuNgay));
  const [den, setDen] = useState(() => dateEntry(presetRange("nam").denNgay));
  const [tuNgay, denNgay] = [tu.iso, den.iso];
  const [result, setResult] = useState<KetQuaThanhTra | null>(null);
  const [scanning, setScanning] = useState(false);
  // The last scan's failure, said inside the dialog; the result shown before stays.
  const [failure, setFailure] = useState<ListFailure | null>(null);
  const [sendingReport, setSendingReport] = useState(false);
  // The period the next scan reads; the scan on opening must not wait for a render.
  const period = useRef({ tuNgay, denNgay, problem: "" });
  period.current = { tuNgay, denNgay, problem: periodProblem(tu, den, ["Từ", "Đến"]) };

  const scan = useCallback(async () => {
    const { tuNgay: from, denNgay: to, problem } = period.current;
    if (problem) return notify(problem, "warning");
    if (yearOf(from) === null || yearOf(to) === null) return notify(TEXT_BAD_RANGE, "warning");
    if (to < from) return notify(TEXT_END_BEFORE_START, "warning");
    setScanning(true);
    const outcome = await callApi("ke_toan_chay_thanh_tra_thue_ao", { mst, tuNgay: from, denNgay: to });
    setScanning(false);
    if (outcome.kind === "ok" && outcome.data) {
      setResult(outcome.data);
      setFailure(null);
      notify(scanDone(outcome.data), "success");
    } else {
      notify(outcome.kind === "ok" ? "Có lỗi khi quét rủi ro thuế" : failureOf(outcome, "Có lỗi khi quét rủi ro thuế"), "error");
      if (outcome.kind !== "ok") setFailure(readFailure(outcome, TEXT_SCAN_FAILED, () => void scan()));
    }
  }, [mst, notify]);

  // A scan on opening, and again for another company.
  useEffect(() => {
    void scan();
  }, [scan]);

  const send = async (alert: Alert) => {
    const outcome = await callApi("ke_toan_gui_canh_bao_zalo", { request: { mst, ...alert, nguoi_nhan_id: null } });
    notify(outcome.kind === "ok" ? TEXT_ZALO_SENT : failureOf(outcome, "Lỗi gửi tin nhắn Zalo"), toneOf(outcome));
  };

  const sendReport = async () => {
    setSendingReport(true);
    await send(reportAlert(result));
    setSendingReport(false);
  };

  const choosePreset = (id: PresetId) => {
    const range = presetRange(id);
    setPreset(id);
    setTu(dateEntry(range.tuNgay));
    setDen(dateEntry(range.denNgay));
  };

  const verdict = verdictOf(result?.diem_suc_khoe);

  return (
    <WideDialog title={TEXT_INSPECTION_TITLE} subtitle={TEXT_INSPECTION_SUBTITLE} onClose={onClose} busy={scanning}>
      {result && (
        <div className="toolbar">
          <button type="button" className="btn btn-primary" disabled={sendingReport} onClick={() => void sendReport()}>
            <Send size={16} /> {sendingReport ? "Đang gửi..." : TEXT_SEND_REPORT}
          </button>
        </div>
      )}
      <div className="toolbar">
        <span>Từ</span>
        <DateInput
          ariaLabel="Từ"
          value={tu}
          onChange={(v) => {
            setPreset(null);
            setTu(v);
          }}
        />
        <span>➔</span>
        <span>Đến</span>
        <DateInput
          ariaLabel="Đến"
          value={den}
          min={tuNgay || undefined}
          onChange={(v) => {
            setPreset(null);
            setDen(v);
          }}
        />
        <ChoiceButtons options={PRESETS} value={preset} onChange={choosePreset} small />
        <button type="button" className="btn btn-primary" disabled={scanning} onClick={() => void scan()}>
          <ShieldCheck size={16} /> {scanning ? TEXT_SCANNING : TEXT_SCAN}
        </button>
      </div>
      {result && (
        <p className="muted">
          Đã kiểm tra {result.tong_hoa_don_quet} hóa đơn lúc {formatDateTimeVN(result.thoi_gian_quet)}
        </p>
      )}
      {failure && <FailureNotice failure={failure} />}
      {scanning ? (
        <div className="empty-state">
          <strong>Đang đối soát toàn bộ sổ sách và hóa đơn...</strong>
          <p>Đối chiếu danh sách DN rủi ro cao · Đối soát thanh toán ≥ 20Tr · Quỹ tiền mặt âm · Lệch doanh thu</p>
        </div>
      ) : !result ? (
        <div className="empty-state">
          <p>{TEXT_BEFORE_SCAN}</p>
        </div>
      ) : (
        <>
          <div className={`inspection-summary tone-${verdict.tone}`}>
            <div className="score-ring" aria-label="Điểm sức khỏe thuế">
              <strong>{result.diem_suc_khoe}</strong>
              <span>/ 100 ĐIỂM</span>
            </div>
            <div className="verdict">
              <strong>{verdict.title}</strong>
              <p>{verdict.explanation}</p>
            </div>
            <div className={`figure-box tone-${result.tong_so_loi > 0 ? "red" : "green"}`}>
              <span>Cảnh báo vi phạm</span>
              <strong>{result.tong_so_loi} lỗi</strong>
            </div>
            <div className={`figure-box tone-${result.tong_tien_rui_ro > 0 ? "red" : "green"}`}>
              <span>Tổng tiền rủi ro</span>
              <strong>{formatMoney(result.tong_tien_rui_ro)} đ</strong>
            </div>
          </div>
          {result.chi_tiet_loi.length === 0 ? (
            <div className="empty-state">
              <strong>Chúc mừng! Hồ sơ thuế hoàn toàn sạch sẽ</strong>
              <p>Không có hóa đơn nào của doanh nghiệp trong danh sách rủi ro cao, không có quỹ tiền mặt âm, không lệch doanh thu.</p>
            </div>
          ) : (
            <>
              <h3>Danh Sách Các Điểm Rủi Ro Thuế Cần Khắc Phục ({result.chi_tiet_loi.length})</h3>
              <p className="muted">Xếp theo mức độ nghiêm trọng từ cao xuống thấp</p>
              {result.chi_tiet_loi.map((f, i) => (
                <FindingCard key={`${f.id}-${i}`} finding={f} onSend={() => send(findingAlert(f))} />
              ))}
            </>
          )}
        </>
      )}
    </WideDialog>
  );
}

function FindingCard({ finding: f, onSend }: { finding: LoiThanhTra; onSend: () => Promise<void> }) {
  const docs = documentBadges(f.danh_sach_hoa_don);
  return (
    <article className={`finding-card tone-${findingTone(f.muc_do)}`} aria-label={f.tieu_de}>
      <div className="finding-main">
        <div>
          <span className="tag">{findingLevel(f.muc_do)}</span> [{f.nhom}]
        </div>
        <strong>{f.tieu_de}</strong>
        <p>{f.mo_ta}</p>
        {docs.shown.length > 0 && (
          <div>
            Chứng từ / Hóa đơn liên quan:{" "}
            {docs.shown.map((d, i) => (
              <span key={i} className="tag">
                {d}
              </span>
            ))}
            {docs.rest > 0 && <span className="muted">...và {docs.rest} chứng từ khác</span>}
          </div>
        )}
        <p>📜 Căn cứ pháp lý: {f.can_cu_phap_ly}</p>
        <p>💡 Hướng dẫn khắc phục: {f.huong_dan_khac_phuc}</p>
      </div>
      <ActionButton className="btn small" title="Gửi riêng cảnh báo này tới Zalo" working={WORKING.sending} onAction={onSend}>
        <Send size={14} /> Gửi Zalo
      </ActionButton>
    </article>
  );
}
