// Stock items: the list with their stock on hand, the stock sync from purchase invoices, and the three stock dialogs.
import { RefreshCw, Save, Zap } from "lucide-react";
import { useCallback, useState } from "react";

import { ActionButton, WORKING } from "../../shared/ActionButton";
import { callApi } from "../../ipc/call";
import { failureOf, reportUncaught, toneOf } from "../../shared/Notice";
import { usePlainDraft } from "../../shared/drafts";
import { DropDraftButton } from "../../shared/DropDraftButton";
import { DeleteButton, ListTable, OptionSelect, useRowList } from "../../shared/listKit";
import { firstOfMonth, orEmpty, type TabProps, TEXT_DELETE_FAILED, today } from "./pageKit";
import { DateInput } from "../../shared/DateInput";
import { usePeriod } from "../../shared/dateEntry";
import { formatMoney } from "../../shared/format";
import { AverageCostDialog } from "./AverageCostDialog";
import { NegativeStockDialog } from "./NegativeStockDialog";
import { StockCardDialog } from "./StockCardDialog";

export const COSTING_METHODS = [
  ["BQ", "Bình quân gia quyền"],
  ["FIFO", "Nhập trước xuất trước"],
  ["DICH_DANH", "Thực tế đích danh"],
] as const;
export const TEXT_SYNC = "⚡ Đồng bộ Kho từ HĐ mua";
export const TEXT_SYNCING = "Đang đồng bộ...";
export const TEXT_NEGATIVE = "⚠️ Cảnh báo Xuất âm kho";
export const TEXT_AVERAGE = "📊 Tính giá vốn bình quân (Nợ 632)";
/** The add form as it opens; what is typed into it is the company's draft until it is saved or dropped. */
const blankItem = () => ({ ma_vt: "", ten: "", dvt: "", pp_gia_von: "BQ" });

/** The notice of a stock sync: receipts written and the item codes the sync added to the catalogue. */
export const syncNotice = (receipts: number, newCodes: number): string =>
  `Đã đồng bộ thành công ${receipts} Phiếu Nhập Kho (${newCodes} mã vật tư mới) vào Thẻ kho!`;

export function ItemsTab({ mst, notify }: TabProps) {
  const { rows, loading, reload: load, failure } = useRowList(useCallback(() => callApi("ke_toan_list_vat_tu", { mst }), [mst]));
  const period = usePeriod(firstOfMonth, today, ["Từ ngày đồng bộ", "Đến ngày đồng bộ"]);
  const { tuNgay, denNgay } = period;
  const [syncing, setSyncing] = useState(false);
  const { draft, edit, drop, blank } = usePlainDraft("item", mst, blankItem);
  const { ma_vt: ma, ten, dvt, pp_gia_von: pp } = draft;
  const [cardItem, setCardItem] = useState<string | null>(null);
  const [negativeOpen, setNegativeOpen] = useState(false);
  const [averageOpen, setAverageOpen] = useState(false);

  const sync = async () => {
    if (period.problem) return notify(period.problem, "warning");
    setSyncing(true);
    const outcome = await callApi("ke_toan_sync_kho_tu_hoa_don_mua", { mst, tuNgay, denNgay });
    setSyncing(false);
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi đồng bộ kho"), toneOf(outcome));
    notify(syncNotice(outcome.data?.created_receipts ?? 0, outcome.data?.new_item_codes ?? 0), "success");
    void load();
  };

  const save = async () => {
    if (!ma.trim() || !ten.trim()) return notify("Nhập mã và tên vật tư", "warning");
    const outcome = await callApi("ke_toan_upsert_vat_tu", {
      params: { mst_cty: mst, ma_vt: ma, ten, dvt: dvt.trim() ? dvt : null, pp_gia_von: pp },
    });
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi"), toneOf(outcome));
    notify("Đã lưu vật tư", "success");
    drop();
    void load();
  };

  const remove = async (maVt: string) => {
    const outcome = await callApi("ke_toan_delete_vat_tu", { mst, maVt });
    // The reloaded list shows what was deleted; a refusal is said, a rejected call is also reported.
    if (outcome.kind !== "ok") notify(failureOf(outcome, TEXT_DELETE_FAILED), toneOf(outcome));
    if (outcome.kind === "rejected") reportUncaught(outcome);
    void load();
  };

  return (
    <div className="card">
      <div className="toolbar">
        <DateInput ariaLabel="Từ ngày đồng bộ" value={period.tu} onChange={period.setTu} />
        <DateInput ariaLabel="Đến ngày đồng bộ" value={period.den} onChange={period.setDen} />
        <button type="button" className="btn btn-primary" disabled={syncing} onClick={() => void sync()}>
          {syncing ? (
            <>
              <Zap size={16} className="spin" /> {TEXT_SYNCING}
            </>
          ) : (
            TEXT_SYNC
          )}
        </button>
        <button type="button" className="btn" onClick={() => setNegativeOpen(true)}>
          {TEXT_NEGATIVE}
        </button>
        <button type="button" className="btn" onClick={() => setAverageOpen(true)}>
          {TEXT_AVERAGE}
        </button>
        <span className="grow" />
        <button type="button" className="btn" onClick={() => void load()}>
          <RefreshCw size={16} className={loading ? "spin" : undefined} /> Làm mới
        </button>
      </div>
      <div className="toolbar">
        <input placeholder="Mã VT" value={ma} onChange={(e) => edit({ ma_vt: e.target.value })} />
        <input className="grow" placeholder="Tên vật tư/hàng hóa" value={ten} onChange={(e) => edit({ ten: e.target.value })} />
        <input placeholder="ĐVT" value={dvt} onChange={(e) => edit({ dvt: e.target.value })} />
        <OptionSelect label="Phương pháp tính giá" value={pp} options={COSTING_METHODS} onChange={(pp_gia_von) => edit({ pp_gia_von })} />
        <ActionButton className="btn btn-primary" working={WORKING.saving} onAction={save}>
          <Save size={16} /> Lưu
        </ActionButton>
        {!blank && <DropDraftButton onDrop={drop} />}
      </div>
      <ListTable
        columns={["Mã VT", "Tên hàng hóa / vật tư", "ĐVT", "PP Tính giá", { label: "SL Tồn kho", num: true }, "Thao tác"]}
        rows={rows}
        failure={failure}
        empty="Chưa có vật tư nào trong kho"
        row={(r) => (
          <tr key={r.id}>
            <td>
              <strong>{r.ma_vt}</strong>
            </td>
            <td>{r.ten}</td>
            <td>{orEmpty(r.dvt)}</td>
            <td>{r.pp_gia_von === "BQ" ? "Bình quân" : r.pp_gia_von}</td>
            <td className={`num ${r.so_luong_ton <= 0 ? "negative" : "positive"}`}>{formatMoney(r.so_luong_ton)}</td>
            <td>
              <button
                type="button"
                className="btn small"
                title="Xem Thẻ kho (Nhập - Xuất - Tồn theo ngày)"
                onClick={() => setCardItem(r.ma_vt)}
              >
                Thẻ kho
              </button>
              <DeleteButton label="Xóa vật tư" title="Xóa vật tư" onClick={() => remove(r.ma_vt)} />
            </td>
          </tr>
        )}
      />
      {cardItem !== null && <StockCardDialog mst={mst} maVt={cardItem} onClose={() => setCardItem(null)} />}
      {negativeOpen && <NegativeStockDialog mst={mst} onClose={() => setNegativeOpen(false)} />}
      {averageOpen && (
        <AverageCostDialog
          mst={mst}
          onClose={() => setAverageOpen(false)}
          onSuccess={(text, tone) => {
            notify(text, tone);
            void load();
          }}
        />
      )}
    </div>
  );
}
