// The chart of accounts: the list, the sample chart, adding or updating an account, deleting one.
import { RefreshCw, Save, Trash2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";

import { callApi } from "../../ipc/call";
import type { TaiKhoan } from "../../ipc/commands.generated";
import { failureOf, type TabProps } from "./pageKit";

export const ACCOUNT_TYPES = [
  ["TS", "Tài sản"],
  ["NV", "Nguồn vốn"],
  ["DT", "Doanh thu"],
  ["CP", "Chi phí"],
  ["KHAC", "Khác"],
] as const;
export const TEXT_ACCOUNTS_EMPTY = 'Chưa có tài khoản. Bấm "Tạo hệ thống TK mẫu".';
export const TEXT_SEED = "Tạo hệ thống TK mẫu (TT200)";

export function AccountsTab({ mst, notify }: TabProps) {
  const [rows, setRows] = useState<TaiKhoan[]>([]);
  const [loading, setLoading] = useState(false);
  const [soTk, setSoTk] = useState("");
  const [tenTk, setTenTk] = useState("");
  const [loai, setLoai] = useState("TS");

  const load = useCallback(async () => {
    setLoading(true);
    const outcome = await callApi("ke_toan_list_tai_khoan", { mst });
    setLoading(false);
    setRows(outcome.kind === "ok" ? (outcome.data ?? []) : []);
  }, [mst]);
  useEffect(() => {
    void load();
  }, [load]);

  const seed = async () => {
    const outcome = await callApi("ke_toan_seed_tai_khoan", { mst, cheDo: "tt200" });
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi seed"));
    notify(`Đã tạo ${outcome.data?.seeded ?? 0} tài khoản mẫu`);
    void load();
  };

  const save = async () => {
    if (!soTk.trim() || !tenTk.trim()) return notify("Nhập số và tên tài khoản");
    const outcome = await callApi("ke_toan_upsert_tai_khoan", {
      params: { mst, so_tk: soTk, ten_tk: tenTk, loai_tk: loai, che_do: "tt200" },
    });
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi lưu"));
    notify("Đã lưu tài khoản");
    setSoTk("");
    setTenTk("");
    setLoai("TS");
    void load();
  };

  const remove = async (so: string) => {
    await callApi("ke_toan_delete_tai_khoan", { mst, soTk: so });
    void load();
  };

  return (
    <div className="card">
      <div className="toolbar">
        <button type="button" className="btn" onClick={() => void load()}>
          <RefreshCw size={16} className={loading ? "spin" : undefined} /> Làm mới
        </button>
        <button type="button" className="btn btn-primary" onClick={() => void seed()}>
          {TEXT_SEED}
        </button>
      </div>
      <div className="toolbar">
        <input placeholder="Số TK" value={soTk} onChange={(e) => setSoTk(e.target.value)} />
        <input className="grow" placeholder="Tên tài khoản" value={tenTk} onChange={(e) => setTenTk(e.target.value)} />
        <select aria-label="Loại tài khoản" value={loai} onChange={(e) => setLoai(e.target.value)}>
          {ACCOUNT_TYPES.map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
        </select>
        <button type="button" className="btn btn-primary" onClick={() => void save()}>
          <Save size={16} /> Lưu
        </button>
      </div>
      <table className="table">
        <thead>
          <tr>
            <th>Số TK</th>
            <th>Tên tài khoản</th>
            <th>Loại</th>
            <th>Cấp</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <tr>
              <td colSpan={5} className="muted">
                {TEXT_ACCOUNTS_EMPTY}
              </td>
            </tr>
          ) : (
            rows.map((r) => (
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
                  <button type="button" className="icon-button small" aria-label={`Xóa tài khoản ${r.so_tk}`} onClick={() => void remove(r.so_tk)}>
                    <Trash2 size={14} />
                  </button>
                </td>
              </tr>
            ))
          )}
        </tbody>
      </table>
    </div>
  );
}
