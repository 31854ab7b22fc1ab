// Partners of the company: customers, suppliers, staff and others.
import { Save } from "lucide-react";
import { useCallback } from "react";

import { ActionButton, WORKING } from "../../shared/ActionButton";
import { callApi } from "../../ipc/call";
import { failureOf, reportUncaught, toneOf } from "../../shared/Notice";
import { usePlainDraft } from "../../shared/drafts";
import { DropDraftButton } from "../../shared/DropDraftButton";
import { DeleteButton, ListTable, OptionSelect, useRowList } from "../../shared/listKit";
import { orEmpty, type TabProps, TEXT_DELETE_FAILED } from "./pageKit";

export const PARTNER_KINDS = [
  ["KH", "Khách hàng"],
  ["NCC", "Nhà cung cấp"],
  ["NV", "Nhân viên"],
  ["KHAC", "Khác"],
] as const;
/** The add form as it opens; what is typed into it is the company's draft until it is saved or dropped. */
const blankPartner = () => ({ ma_dt: "", ten: "", mst: "", loai: "KH" });

export function PartnersTab({ mst, notify }: TabProps) {
  const { rows, reload: load, failure } = useRowList(
    useCallback(() => callApi("ke_toan_list_doi_tuong", { mst, loai: null }), [mst]),
  );
  const { draft, edit, drop, blank } = usePlainDraft("partner", mst, blankPartner);
  const { ma_dt: ma, ten, mst: mstDt, loai } = draft;

  const save = async () => {
    if (!ma.trim() || !ten.trim()) return notify("Nhập mã và tên đối tượng", "warning");
    const outcome = await callApi("ke_toan_upsert_doi_tuong", {
      params: { mst_cty: mst, ma_dt: ma, ten, mst: mstDt.trim() ? mstDt : null, loai },
    });
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi"), toneOf(outcome));
    notify("Đã lưu đối tượng", "success");
    drop();
    void load();
  };

  const remove = async (maDt: string) => {
    const outcome = await callApi("ke_toan_delete_doi_tuong", { mst, maDt });
    // The reloaded list shows what was deleted; a refusal is said, a rejected call is also reported.
    if (outcome.kind !== "ok") notify(failureOf(outcome, TEXT_DELETE_FAILED), toneOf(outcome));
    if (outcome.kind === "rejected") reportUncaught(outcome);
    void load();
  };

  return (
    <div className="card">
      <div className="toolbar">
        <input placeholder="Mã ĐT" value={ma} onChange={(e) => edit({ ma_dt: e.target.value })} />
        <input className="grow" placeholder="Tên đối tượng" value={ten} onChange={(e) => edit({ ten: e.target.value })} />
        <input placeholder="MST" value={mstDt} onChange={(e) => edit({ mst: e.target.value })} />
        <OptionSelect label="Loại đối tượng" value={loai} options={PARTNER_KINDS} onChange={(kind) => edit({ loai: kind })} />
        <ActionButton className="btn btn-primary" working={WORKING.saving} onAction={save}>
          <Save size={16} /> Lưu
        </ActionButton>
        {!blank && <DropDraftButton onDrop={drop} />}
      </div>
      <ListTable
        columns={["Mã", "Tên", "MST", "Loại"]}
        actions
        rows={rows}
        failure={failure}
        empty="Chưa có đối tượng"
        row={(r) => (
          <tr key={r.id}>
            <td>
              <strong>{r.ma_dt}</strong>
            </td>
            <td>{r.ten}</td>
            <td>{orEmpty(r.mst)}</td>
            <td>
              <span className="tag">{r.loai}</span>
            </td>
            <td>
              <DeleteButton label={`Xóa đối tượng ${r.ma_dt}`} onClick={() => remove(r.ma_dt)} />
            </td>
          </tr>
        )}
      />
    </div>
  );
}
