// The chart of accounts: the list, the sample chart, adding or updating an account, deleting one.
import { RefreshCw, Save } from "lucide-react";
import { useCallback } from "react";

import { ActionButton, WORKING } from "../../shared/ActionButton";
import { callApi } from "../../ipc/call";
import { failureOf, reportUncaught, toneOf } from "../../shared/Notice";
import { usePlainDraft } from "../../shared/drafts";
import { DropDraftButton } from "../../shared/DropDraftButton";
import { DeleteButton, ListTable, OptionSelect, useRowList } from "../../shared/listKit";
import { type TabProps, TEXT_DELETE_FAILED } from "./pageKit";

export const ACCOUNT_TYPES = [
  ["TS", "Tài sản"],
  ["NV", "Nguồn vốn"],
  ["DT", "Doanh thu"],
  ["CP", "Chi phí"],
  ["KHAC", "Khác"],
] as const;
export const TEXT_ACCOUNTS_EMPTY = 'Chưa có tài khoản. Bấm "Tạo hệ thống TK mẫu".';
export const TEXT_SEED = "Tạo hệ thống TK mẫu (TT200)";
export const TEXT_SEED_TT133 = "Tạo hệ thống TK mẫu (TT133)";
/** The add form as it opens; what is typed into it is the company's draft until it is saved or dropped. */
const blankAccount = () => ({ so_tk: "", ten_tk: "", loai_tk: "TS" });

export function AccountsTab({ mst, notify }: TabProps) {
  const { rows, loading, reload: load, failure } = useRowList(useCallback(() => callApi("ke_toan_list_tai_khoan", { mst }), [mst]));
  const { draft, edit, drop, blank } = usePlainDraft("account", mst, blankAccount);
  const { so_tk: soTk, ten_tk: tenTk, loai_tk: loai } = draft;

  // The sample chart of a regime also puts the company on that regime: every posting of its books follows it.
  const seed = async (cheDo: "tt200" | "tt133") => {
    const outcome = await callApi("ke_toan_seed_tai_khoan", { mst, cheDo });
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi seed"), toneOf(outcome));
    notify(`Đã tạo ${outcome.data?.seeded ?? 0} tài khoản mẫu`, "success");
    void load();
  };

  const save = async () => {
    if (!soTk.trim() || !tenTk.trim()) return notify("Nhập số và tên tài khoản", "warning");
    const outcome = await callApi("ke_toan_upsert_tai_khoan", {
      params: { mst, so_tk: soTk, ten_tk: tenTk, loai_tk: loai },
    });
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi lưu"), toneOf(outcome));
    notify("Đã lưu tài khoản", "success");
    drop();
    void load();
  };

  const remove = async (so: string) => {
    const outcome = await callApi("ke_toan_delete_tai_khoan", { mst, soTk: so });
    // The reloaded list shows what was deleted; a refusal is said, a rejected call is also reported.
    if (outcome.kind !== "ok") notify(failureOf(outcome, TEXT_DELETE_FAILED), toneOf(outcome));
    if (outcome.kind === "rejected") reportUncaught(outcome);
    void load();
  };

  return (
    <div className="card">
      <div className="toolbar">
        <button type="button" className="btn" onClick={() => void load()}>
          <RefreshCw size={16} className={loading ? "spin" : undefined} /> Làm mới
        </button>
        <ActionButton className="btn btn-primary" working={WORKING.running} onAction={() => seed("tt200")}>
          {TEXT_SEED}
        </ActionButton>
        <ActionButton className="btn" working={WORKING.running} onAction={() => seed("tt133")}>
          {TEXT_SEED_TT133}
        </ActionButton>
      </div>
      <div className="toolbar">
        <input placeholder="Số TK" value={soTk} onChange={(e) => edit({ so_tk: e.target.value })} />
        <input className="grow" placeholder="Tên tài khoản" value={tenTk} onChange={(e) => edit({ ten_tk: e.target.value })} />
        <OptionSelect label="Loại tài khoản" value={loai} options={ACCOUNT_TYPES} onChange={(loai_tk) => edit({ loai_tk })} />
        <ActionButton className="btn btn-primary" working={WORKING.saving} onAction={save}>
          <Save size={16} /> Lưu
        </ActionButton>
        {!blank && <DropDraftButton onDrop={drop} />}
      </div>
      <ListTable
        columns={["Số TK", "Tên tài khoản", "Loại", "Cấp"]}
        actions
        rows={rows}
        failure={failure}
        empty={TEXT_ACCOUNTS_EMPTY}
        row={(r) => (
          <tr key={r.id}>
            <td>
              <strong>{r.so_tk}</strong>
            </td>
            <td>{r.ten_tk}</td>
            <td>
              <span className="tag">{r.loai_tk}</span>
            </td>
            <td>{r.cap}</td>
            <td>
              <DeleteButton label={`Xóa tài khoản ${r.so_tk}`} onClick={() => remove(r.so_tk)} />
            </td>
          </tr>
        )}
      />
    </div>
  );
}
