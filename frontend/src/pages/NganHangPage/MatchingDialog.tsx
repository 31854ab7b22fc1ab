// The result of the automatic matching: one row per bank transaction with the invoice it matched, if any, and the
// suggested journal entry; it says that these are suggestions, nothing marked or booked.
import { X } from "lucide-react";

import type { DoiSoatGoiY } from "../../ipc/commands.generated";
import { Dialog } from "../../shared/Dialog";
import { formatDateVN } from "../../shared/format";
import { BankTable } from "./BankTable";
import { matchedCount } from "./bankRules";
import { Money } from "./Money";
import { T } from "./texts";

interface Props {
  rows: DoiSoatGoiY[];
  onClose: () => void;
  onCloseAndReload: () => void;
}

export function MatchingDialog({ rows, onClose, onCloseAndReload }: Props) {
  const title = T.matchTitle(matchedCount(rows), rows.length);
  return (
    <Dialog label={title} onClose={onClose} className="bank-match-modal">
      <button type="button" className="modal-close" aria-label={T.close} onClick={onClose}>
        <X size={18} aria-hidden="true" />
      </button>
      <h2>{title}</h2>
      <p className="modal-subtitle">{T.matchOnlySuggests}</p>
      <div className="bank-match-scroll">
        <BankTable headers={T.matchHeaders} money={[3]} empty={rows.length === 0 ? T.matchNoData : null}>
          {rows.map((r, i) => (
            <tr key={`${r.gd_id}-${i}`} className={r.da_khop ? "bank-row-matched" : undefined}>
              <td>{formatDateVN(r.ngay_gd)}</td>
              <td>
                {r.loai_gd === "thu_tien" ? (
                  <span className="bank-pill green">{T.moneyIn}</span>
                ) : (
                  <span className="bank-pill blue">{T.moneyOut}</span>
                )}
              </td>
              <td>{r.dien_giai}</td>
              <td className="num">
                <Money value={r.so_tien} className="strong" />
              </td>
              <td>
                {r.hoa_don_khop ? (
                  <>
                    {T.foundInvoice(r.hoa_don_khop.so_hd, r.hoa_don_khop.ten_doi_tac)}
                    {r.hoa_don_khop.tren_20_trieu && <span className="bank-pill red bank-pill-gap">{T.over20m}</span>}
                  </>
                ) : (
                  <span className="muted">{T.notFound}</span>
                )}
              </td>
              <td>{r.goi_y_dinh_khoan}</td>
            </tr>
          ))}
        </BankTable>
      </div>
      <div className="modal-actions">
        <button type="button" className="btn btn-primary" onClick={onCloseAndReload}>
          {T.closeAndReload}
        </button>
      </div>
    </Dialog>
  );
}
