// The check of purchase invoices of 20 million đồng or more: each with whether a bank payment was found for it.
import { Info } from "lucide-react";

import type { KiemTraHoaDon20Tr } from "../../ipc/commands.generated";
import { formatDateVN } from "../../shared/format";
import { EMPTY_CELL, FailureNotice } from "../../shared/listKit";
import type { ReadState } from "../../shared/useRead";
import { BankTable } from "./BankTable";
import { Money } from "./Money";
import { T } from "./texts";

export function LargePurchasesTab({ read }: { read: ReadState<KiemTraHoaDon20Tr[]> }) {
  const rows = read.data ?? [];
  const nothing = read.loaded && !read.failure ? T.largeEmpty : EMPTY_CELL;
  return (
    <div className="card">
      <div className="bank-law-note">
        <Info size={18} aria-hidden="true" />
        <p>
          <strong>{T.lawLead}</strong> {T.lawBefore}
          <strong>{T.lawAmount}</strong>
          {T.lawAfter}
        </p>
      </div>
      {read.failure && <FailureNotice failure={read.failure} />}
      <BankTable headers={T.largeHeaders} money={[5]} empty={rows.length === 0 ? nothing : null}>
        {rows.map((r) => (
          <tr key={r.hoa_don_id} className={r.da_thanh_toan_qua_nh ? undefined : "bank-row-risk"}>
            <td className="strong">{r.so_hd}</td>
            <td>{r.ky_hieu_hd}</td>
            <td>{formatDateVN(r.ngay_hd)}</td>
            <td className="mono">{r.mst_nguoi_ban}</td>
            <td>{r.ten_nguoi_ban}</td>
            <td className="num">
              <Money value={r.tong_tien} className="strong money-blue" />
            </td>
            <td>
              {r.da_thanh_toan_qua_nh ? (
                <span className="bank-pill green">{T.paidByBank}</span>
              ) : (
                <span className="bank-pill red">{T.notPaidByBank}</span>
              )}
            </td>
            <td className={r.da_thanh_toan_qua_nh ? "money-in" : "money-out"}>{r.ghi_chu_luat}</td>
          </tr>
        ))}
      </BankTable>
    </div>
  );
}
