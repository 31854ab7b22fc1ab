// Vouchers of a period: the list, the keyboard entry form (F2 opens it; F8, in the form that has the focus, drops
// its last line), vouchers generated from the period's invoices, and the smart auto-journal. What is typed into the
// form is the company's draft: it outlives the tab, the page and a switch of company until it is saved or dropped.
import { Plus, RefreshCw, Save, Trash2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";

import { ActionButton, WORKING } from "../../shared/ActionButton";
import { callApi } from "../../ipc/call";
import type { ChungTu, DoiTuong } from "../../ipc/commands.generated";
import { DateInput } from "../../shared/DateInput";
import { dateProblem, usePeriod } from "../../shared/dateEntry";
import { useDraft } from "../../shared/drafts";
import { AmountField } from "../../shared/AmountField";
import { formatDateVN, formatMoney } from "../../shared/format";
import { failureOf, toneOf } from "../../shared/Notice";
import { DeleteButton, ListTable, OptionSelect, useRowList } from "../../shared/listKit";
import { firstOfMonth, orEmpty, type TabProps, today } from "./pageKit";
import { SmartJournalDialog } from "./SmartJournalDialog";
import {
  blankVoucher,
  emptyLine,
  type EntryLine,
  linesToSave,
  restoreVoucher,
  type VoucherDraft,
  voucherIsBlank,
} from "./voucherEntry";

export const VOUCHER_TYPES = [
  ["PT", "Phiếu thu"],
  ["PC", "Phiếu chi"],
  ["PN", "Phiếu nhập"],
  ["PX", "Phiếu xuất"],
  ["PKT", "Phiếu kế toán"],
  ["UNC", "Ủy nhiệm chi"],
] as const;
/** Where a voucher came from, as the list names it; a source not listed here is shown as it is stored. */
export const VOUCHER_SOURCES: Readonly<Record<string, string>> = {
  tay: "Nhập tay",
  ket_chuyen: "Kết chuyển",
  tinh_gia_von: "Tính giá vốn",
  hoa_don_mua: "Nhập kho từ HĐ mua",
  khau_hao: "Khấu hao",
  smart_auto_journal: "Hạch toán thông minh",
  batch_multi_mst: "Hạch toán hàng loạt",
  dao_hoa_don: "Đảo bút toán HĐ hủy/thay thế",
};
export const TEXT_VOUCHERS_EMPTY = "Chưa có chứng từ trong kỳ";
/** How many of the period's vouchers reverse the bookings of an invoice the portal cancelled or replaced. */
export const reversedInPeriod = (count: number) =>
  `Trong kỳ có ${formatMoney(count)} chứng từ đảo bút toán của hóa đơn đã bị hủy hoặc thay thế`;
export const TEXT_VOUCHER_DATE = "Ngày chứng từ";
export const TEXT_DRAFT_NOTE = "Chứng từ nháp: được giữ lại khi chuyển thẻ, trang hay công ty, đến khi Ghi sổ hoặc Bỏ nháp.";
export const TEXT_DROP_DRAFT = "Bỏ nháp";
export const TEXT_CONFIRM_DROP_DRAFT = "Bỏ chứng từ đang nhập? Những gì đã gõ sẽ mất.";
/** Rows drawn at first and per "Xem thêm": a period of thousands of vouchers opens at once. */
export const VOUCHER_ROWS_STEP = 300;
export const shownOfTotal = (shown: number, total: number) =>
  `Đang hiển thị ${formatMoney(shown)} / ${formatMoney(total)} chứng từ`;
export const confirmDeleteVoucher = (soCt: string) => `Bạn có chắc muốn xóa chứng từ ${soCt}?`;
export const TEXT_NO_PARTNER = "Không có";
/** The choices of a line's partner: none, then every partner by code and name (the chosen one kept while unread). */
export const partnerOptions = (partners: readonly DoiTuong[], chosen: string): [string, string][] => {
  const options: [string, string][] = [["", TEXT_NO_PARTNER]];
  for (const p of partners) options.push([String(p.id), `${p.ma_dt} · ${p.ten}`]);
  if (chosen && !partners.some((p) => String(p.id) === chosen)) options.push([chosen, `#${chosen}`]);
  return options;
};

export function VouchersTab({ mst, notify }: TabProps) {
  const period = usePeriod(firstOfMonth, today);
  const { tuNgay, denNgay } = period;
  const { rows, loading, reload: load, failure } = useRowList(
    useCallback(() => callApi("ke_toan_list_chung_tu", { mst, tuNgay, denNgay, loaiCt: null }), [mst, tuNgay, denNgay]),
    period.problem,
  );
  const blank = useCallback(() => blankVoucher(today()), []);
  const [draft, setDraft, dropDraft] = useDraft<VoucherDraft>("voucher", mst, blank, voucherIsBlank, restoreVoucher);
  const { open: formOpen, so_ct: soCt, ngay_ct: ngayCt, loai_ct: loaiCt, dien_giai: dienGiai, lines } = draft;
  const edit = (patch: Partial<VoucherDraft>) => setDraft((d) => ({ ...d, ...patch }));
  const setLines = (update: (ls: EntryLine[]) => EntryLine[]) => setDraft((d) => ({ ...d, lines: update(d.lines) }));
  const setFormOpen = (update: (open: boolean) => boolean) => setDraft((d) => ({ ...d, open: update(d.open) }));
  const form = useRef<HTMLDivElement>(null);
  const [smartOpen, setSmartOpen] = useState(false);
  const [shown, setShown] = useState(VOUCHER_ROWS_STEP);
  // The partners a line may name (a receipt or payment naming its customer or supplier settles their debts), read
  // when the form opens; a read that fails leaves the lines naming none.
  const [partners, setPartners] = useState<DoiTuong[]>([]);
  useEffect(() => {
    if (!formOpen) return;
    let current = true;
    void callApi("ke_toan_list_doi_tuong", { mst, loai: null }).then((outcome) => {
      if (current && outcome.kind === "ok") setPartners(outcome.data ?? []);
    });
    return () => {
      current = false;
    };
  }, [formOpen, mst]);

  // A new voucher asked for (F2, or the button that opens the form) puts the keyboard in the form's first field, once
  // the form is on screen.
  const [focusAsked, setFocusAsked] = useState(0);
  useEffect(() => {
    if (focusAsked > 0) form.current?.querySelector<HTMLInputElement>("input")?.focus();
  }, [focusAsked]);

  const reversals = rows.filter((r) => r.nguon === "dao_hoa_don").length;

  // Every list read starts again with its first rows.
  useEffect(() => setShown(VOUCHER_ROWS_STEP), [rows]);

  // F2 opens the form wherever the focus is on the tab; F8 acts only in the form that has the focus, so a key pressed
  // in a dialog over the tab or in another field never drops a line typed here.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "F2") {
        e.preventDefault();
        setDraft((d) => ({ ...d, open: true }));
        setFocusAsked((n) => n + 1);
      } else if (e.key === "F8") {
        e.preventDefault();
        const focus = document.activeElement;
        if (form.current && focus && form.current.contains(focus)) {
          setDraft((d) => ({ ...d, lines: d.lines.length > 1 ? d.lines.slice(0, -1) : d.lines }));
        }
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [setDraft]);

  const generate = async (chieu: "ban_ra" | "mua_vao") => {
    if (period.problem) return notify(period.problem, "warning");
    const outcome = await callApi("ke_toan_sinh_but_toan_tu_hoa_don", { mst, chieu, tuNgay, denNgay });
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi"), toneOf(outcome));
    const done = `Đã sinh ${outcome.data?.created ?? 0} chứng từ từ ${outcome.data?.scanned ?? 0} hóa đơn`;
    notify(outcome.message ? `${done}. ${outcome.message}` : done, outcome.message ? "warning" : "success");
    void load();
  };

  const setLine = (i: number, patch: Partial<EntryLine>) =>
    setLines((ls) => ls.map((l, j) => (j === i ? { ...l, ...patch } : l)));

  const save = async () => {
    const dateRefused = dateProblem([{ label: TEXT_VOUCHER_DATE, entry: ngayCt, required: true }]);
    if (dateRefused) return notify(dateRefused, "warning");
    const butToan = linesToSave(soCt, lines);
    if ("refused" in butToan) return notify(butToan.refused, "warning");
    const outcome = await callApi("ke_toan_save_chung_tu", {
      params: {
        mst_cty: mst,
        so_ct: soCt.trim(),
        ngay_ct: ngayCt.iso,
        loai_ct: loaiCt,
        dien_giai: dienGiai.trim() ? dienGiai : null,
        but_toan: butToan,
      },
    });
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi lưu"), toneOf(outcome));
    // Saved into a closed period: the reply says the closing must be run again.
    const note = outcome.message;
    notify(note ? `Đã lưu chứng từ. ${note}` : "Đã lưu chứng từ", note ? "warning" : "success");
    dropDraft();
    void load();
  };

  const drop = () => {
    if (window.confirm(TEXT_CONFIRM_DROP_DRAFT)) dropDraft();
  };

  const remove = async (row: ChungTu) => {
    if (!window.confirm(confirmDeleteVoucher(row.so_ct))) return;
    const outcome = await callApi("ke_toan_delete_chung_tu", { mst, id: row.id });
    if (outcome.kind !== "ok") notify(failureOf(outcome, "Lỗi"), toneOf(outcome));
    else if (outcome.message) notify(outcome.message, "warning");
    void load();
  };

  return (
    <div className="card">
      <div className="toolbar">
        <DateInput ariaLabel="Từ ngày" value={period.tu} onChange={period.setTu} />
        <DateInput ariaLabel="Đến ngày" value={period.den} onChange={period.setDen} />
        <button type="button" className="btn" onClick={() => void load()}>
          <RefreshCw size={16} className={loading ? "spin" : undefined} /> Làm mới
        </button>
        <button
          type="button"
          className="btn btn-primary"
          onClick={() => {
            if (!formOpen) setFocusAsked((n) => n + 1);
            setFormOpen((o) => !o);
          }}
        >
          <Plus size={16} /> Thêm (F2)
        </button>
        <button type="button" className="btn" onClick={() => setSmartOpen(true)}>
          ⚡ Hạch toán thông minh
        </button>
        <ActionButton className="btn" working={WORKING.generating} onAction={() => generate("ban_ra")}>
          Sinh từ HĐ bán ra
        </ActionButton>
        <ActionButton className="btn" working={WORKING.generating} onAction={() => generate("mua_vao")}>
          Sinh từ HĐ mua vào
        </ActionButton>
      </div>
      {formOpen && (
        <div className="entry-grid" ref={form}>
          {!voucherIsBlank(draft) && <p className="muted small">{TEXT_DRAFT_NOTE}</p>}
          <div className="toolbar">
            <input placeholder="Số CT" value={soCt} onChange={(e) => edit({ so_ct: e.target.value })} />
            <DateInput ariaLabel={TEXT_VOUCHER_DATE} value={ngayCt} onChange={(ngay_ct) => edit({ ngay_ct })} />
            <OptionSelect label="Loại chứng từ" value={loaiCt} options={VOUCHER_TYPES} onChange={(loai_ct) => edit({ loai_ct })} />
            <input className="grow" placeholder="Diễn giải" value={dienGiai} onChange={(e) => edit({ dien_giai: e.target.value })} />
          </div>
          <table className="table voucher-lines">
            <thead>
              <tr>
                <th>TK Nợ</th>
                <th>TK Có</th>
                <th className="num">Số tiền</th>
                <th>Diễn giải</th>
                <th>Đối tượng</th>
              </tr>
            </thead>
            <tbody>
              {lines.map((l, i) => (
                <tr key={i}>
                  <td>
                    <input aria-label={`TK Nợ dòng ${i + 1}`} value={l.tk_no} onChange={(e) => setLine(i, { tk_no: e.target.value })} />
                  </td>
                  <td>
                    <input aria-label={`TK Có dòng ${i + 1}`} value={l.tk_co} onChange={(e) => setLine(i, { tk_co: e.target.value })} />
                  </td>
                  <td className="num">
                    <AmountField ariaLabel={`Số tiền dòng ${i + 1}`} value={l.so_tien} onChange={(so_tien) => setLine(i, { so_tien })} />
                  </td>
                  <td>
                    <input
                      aria-label={`Diễn giải dòng ${i + 1}`}
                      value={l.dien_giai}
                      onChange={(e) => setLine(i, { dien_giai: e.target.value })}
                    />
                  </td>
                  <td>
                    <OptionSelect
                      label={`Đối tượng dòng ${i + 1}`}
                      value={l.doi_tuong_id}
                      options={partnerOptions(partners, l.doi_tuong_id)}
                      onChange={(doi_tuong_id) => setLine(i, { doi_tuong_id })}
                    />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
          <div className="toolbar">
            <button type="button" className="btn" onClick={() => setLines((ls) => [...ls, emptyLine()])}>
              <Plus size={16} /> Thêm dòng
            </button>
            <ActionButton className="btn btn-primary" working={WORKING.posting} onAction={save}>
              <Save size={16} /> Ghi sổ
            </ActionButton>
            {!voucherIsBlank(draft) && (
              <button type="button" className="btn" onClick={drop}>
                <Trash2 size={16} /> {TEXT_DROP_DRAFT}
              </button>
            )}
          </div>
        </div>
      )}
      {!failure && reversals > 0 && <p className="muted small">{reversedInPeriod(reversals)}</p>}
      <ListTable
        columns={["Ngày", "Số CT", "Loại", "Diễn giải", { label: "Tổng tiền", num: true }, "Nguồn"]}
        actions
        rows={rows.slice(0, shown)}
        failure={failure}
        empty={TEXT_VOUCHERS_EMPTY}
        row={(r) => (
          <tr key={r.id}>
            <td>{formatDateVN(r.ngay_ct)}</td>
            <td>
              <strong>{r.so_ct}</strong>
            </td>
            <td>
              <span className="tag">{r.loai_ct}</span>
            </td>
            <td>{orEmpty(r.dien_giai)}</td>
            <td className="num">{formatMoney(r.tong_tien)}</td>
            <td>
              {r.nguon === "hoa_don" ? (
                <span className="tag tag-green">HĐ</span>
              ) : (
                orEmpty(r.nguon && (VOUCHER_SOURCES[r.nguon] ?? r.nguon))
              )}
            </td>
            <td>
              <DeleteButton label={`Xóa chứng từ ${r.so_ct}`} onClick={() => remove(r)} />
            </td>
          </tr>
        )}
      />
      {rows.length > shown && (
        <div className="toolbar">
          <span className="muted">{shownOfTotal(shown, rows.length)}</span>
          <button type="button" className="btn" onClick={() => setShown((n) => n + VOUCHER_ROWS_STEP)}>
            Xem thêm
          </button>
        </div>
      )}
      {smartOpen && (
        <SmartJournalDialog
          mst={mst}
          onClose={() => setSmartOpen(false)}
          onSuccess={(text) => {
            notify(text, "success");
            void load();
          }}
        />
      )}
    </div>
  );
}
