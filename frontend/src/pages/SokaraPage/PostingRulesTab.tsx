// Keyword posting rules: a goods line whose name holds a keyword gets the rule's debit and credit accounts.
import { Plus } from "lucide-react";
import { useCallback, useEffect, useState } from "react";

import { ActionButton, WORKING } from "../../shared/ActionButton";
import { callApi } from "../../ipc/call";
import type { AutoJournalRule } from "../../ipc/commands.generated";
import { failureOf, toneOf } from "../../shared/Notice";
import { usePlainDraft } from "../../shared/drafts";
import { DropDraftButton } from "../../shared/DropDraftButton";
import { DeleteButton, type ListFailure, listFailureText, ListTable, TEXT_LIST_FAILED } from "../../shared/listKit";
import { orEmpty, type TabProps } from "./pageKit";

export const TEXT_RULES_TITLE = "Quy tắc Tự động Hạch toán (Keywords Rule Engine)";
export const TEXT_CONFIRM_DELETE_RULE = "Bạn có chắc muốn xóa quy tắc này?";
/** The add panel as it opens (the credit account prefilled); what is typed is the company's draft until it is added. */
const blankRule = () => ({ keyword: "", tk_no: "", tk_co: "331", ghi_chu: "" });

export function PostingRulesTab({ mst, notify }: TabProps) {
  const [rows, setRows] = useState<AutoJournalRule[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const { draft, edit, drop, blank } = usePlainDraft("posting-rule", mst, blankRule);
  const { keyword, tk_no: tkNo, tk_co: tkCo, ghi_chu: ghiChu } = draft;

  const load = useCallback(async () => {
    setLoading(true);
    const outcome = await callApi("ke_toan_list_auto_journal_rules", { mst });
    setLoading(false);
    // A failed read keeps the rules shown and says so.
    if (outcome.kind === "ok" && outcome.data) setRows(outcome.data);
    else if (outcome.kind === "rejected") console.warn(outcome.error);
    setError(outcome.kind === "ok" ? "" : listFailureText(failureOf(outcome, TEXT_LIST_FAILED)));
  }, [mst]);
  useEffect(() => {
    void load();
  }, [load]);
  const failure: ListFailure | null = error ? { text: error, retry: () => void load() } : null;

  const add = async () => {
    if (!keyword.trim() || !tkNo.trim()) return notify("Vui lòng nhập từ khóa và tài khoản Nợ", "warning");
    const outcome = await callApi("ke_toan_save_auto_journal_rule", {
      params: {
        id: null,
        mst_cty: mst,
        keyword: keyword.trim(),
        match_type: "contains",
        tk_no: tkNo.trim(),
        tk_co: tkCo.trim() || "331",
        ghi_chu: ghiChu.trim() || null,
        priority: 10,
      },
    });
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi thêm quy tắc"), toneOf(outcome));
    notify("Đã thêm quy tắc định khoản thành công", "success");
    drop();
    void load();
  };

  const remove = async (id: number) => {
    if (!window.confirm(TEXT_CONFIRM_DELETE_RULE)) return;
    const outcome = await callApi("ke_toan_delete_auto_journal_rule", { id, mst });
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi xóa quy tắc"), toneOf(outcome));
    notify("Đã xóa quy tắc", "success");
    void load();
  };

  return (
    <div className="card">
      <h2>{TEXT_RULES_TITLE}</h2>
      <p className="muted">
        Hệ thống sẽ tự động quét tên mặt hàng trên hóa đơn XML. Nếu chứa từ khóa bên dưới, hệ thống sẽ tự động gán cặp tài
        khoản tương ứng.
      </p>
      <div className="toolbar">
        <input className="grow" placeholder="Từ khóa (VD: xăng, tiếp khách, mực in...)" value={keyword} onChange={(e) => edit({ keyword: e.target.value })} />
        <input placeholder="TK Nợ (VD: 6422)" value={tkNo} onChange={(e) => edit({ tk_no: e.target.value })} />
        <input placeholder="TK Có (VD: 331)" value={tkCo} onChange={(e) => edit({ tk_co: e.target.value })} />
        <input placeholder="Diễn giải / Ghi chú" value={ghiChu} onChange={(e) => edit({ ghi_chu: e.target.value })} />
        <ActionButton className="btn btn-primary" working={WORKING.saving} onAction={add}>
          <Plus size={16} /> Thêm quy tắc
        </ActionButton>
        {!blank && <DropDraftButton onDrop={drop} />}
      </div>
      <ListTable
        columns={["Từ khóa nhận diện", "Khớp", "TK Nợ", "TK Có", "Diễn giải loại chi phí", "Phạm vi"]}
        actions
        rows={rows}
        failure={failure}
        empty={loading ? "Đang tải danh sách quy tắc..." : "Chưa có quy tắc nào"}
        row={(r) => (
          <tr key={r.id}>
            <td>
              <strong>{r.keyword}</strong>
            </td>
            <td>{r.match_type === "exact" ? "Chính xác" : "Chứa từ khóa"}</td>
            <td>
              <span className="tag">{r.tk_no}</span>
            </td>
            <td>
              <span className="tag">{r.tk_co}</span>
            </td>
            <td>{orEmpty(r.ghi_chu)}</td>
            <td>{r.mst_cty ? "Riêng cty" : "Hệ thống"}</td>
            <td>
              <DeleteButton label="Xóa quy tắc" title="Xóa quy tắc" onClick={() => remove(r.id)} />
            </td>
          </tr>
        )}
      />
    </div>
  );
}
