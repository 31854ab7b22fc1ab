// The printable debt confirmation letter between the company (party A) and one partner (party B): the invoices of
// the partner up to the cut-off date, what was paid, what is left and that amount in words, with room to sign.
import { Printer, X } from "lucide-react";

import type { ThuXacNhanCongNo } from "../../ipc/commands.generated";
import { Dialog } from "../../shared/Dialog";
import { formatDateVN } from "../../shared/format";
import { Money } from "./Money";
import { T } from "./texts";

export function LetterPreview({ letter, onClose }: { letter: ThuXacNhanCongNo; onClose: () => void }) {
  return (
    <Dialog label={T.letterBar} onClose={onClose} className="bank-letter-modal" backdropClassName="bank-letter-backdrop">
      <div className="bank-letter-bar">
        <strong>{T.letterBar}</strong>
        <span className="bank-toolbar-gap" />
        <button type="button" className="btn btn-primary" onClick={() => window.print()}>
          <Printer size={16} aria-hidden="true" />
          {T.print}
        </button>
        <button type="button" className="icon-button" aria-label={T.close} onClick={onClose}>
          <X size={18} aria-hidden="true" />
        </button>
      </div>
      <article className="bank-letter-paper" aria-label={letter.tieu_de}>
        <div className="bank-letter-center">
          <p className="strong">{T.nation}</p>
          <p className="strong">{T.motto}</p>
          <hr className="bank-letter-rule" />
          <h2>{letter.tieu_de.toUpperCase()}</h2>
          <p>{T.asOf(formatDateVN(letter.ngay_chot))}</p>
        </div>
        <p className="bank-letter-basis">{letter.can_cu_phap_ly}</p>
        <div className="bank-letter-party">
          <p className="strong">{T.partyA(letter.ben_a_ten)}</p>
          <p>{T.taxCode(letter.ben_a_mst)}</p>
          <p>{T.address(letter.ben_a_dia_chi)}</p>
        </div>
        <div className="bank-letter-party">
          <p className="strong">{T.partyB(letter.ben_b_ten)}</p>
          <p>{T.taxCode(letter.ben_b_mst)}</p>
          {letter.ben_b_dia_chi && <p>{T.address(letter.ben_b_dia_chi)}</p>}
        </div>
        <p>{T.agreed}</p>
        <table className="bank-letter-table">
          <thead>
            <tr>
              {T.letterHeaders.map((h) => (
                <th key={h}>{h}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {letter.hoa_don_chi_tiet.map((h, i) => (
              <tr key={`${h.so_hd}-${i}`}>
                <td className="center">{i + 1}</td>
                <td>{h.so_hd}</td>
                <td>{h.ky_hieu_hd}</td>
                <td>{formatDateVN(h.ngay_hd)}</td>
                <td className="num">
                  <Money value={h.tong_tien} />
                </td>
                <td className="num">
                  <Money value={h.da_thanh_toan} />
                </td>
                <td className="num">
                  <Money value={h.con_lai} className="strong" />
                </td>
              </tr>
            ))}
            <tr className="strong">
              <td colSpan={4}>{T.letterTotal}</td>
              <td className="num">
                <Money value={letter.tong_phat_sinh_tang} />
              </td>
              <td className="num">
                <Money value={letter.tong_phat_sinh_giam} />
              </td>
              <td className="num">
                <Money value={letter.so_du_cuoi_ky} className="money-out" />
              </td>
            </tr>
          </tbody>
        </table>
        <p>
          {T.inWords}
          <em className="bank-letter-words">{letter.so_du_bang_chu}</em>
        </p>
        {letter.so_du_cuoi_ky < 0 && (
          <p className="strong">
            {letter.tai_khoan === "131"
              ? T.otherSide(letter.ben_a_ten, letter.ben_b_ten)
              : T.otherSide(letter.ben_b_ten, letter.ben_a_ten)}
          </p>
        )}
        <div className="bank-letter-signs">
          {[T.signA, T.signB].map((who) => (
            <div key={who}>
              <p className="strong">{who}</p>
              <p className="bank-letter-hint">{T.signHint}</p>
              <div className="bank-letter-space" />
            </div>
          ))}
        </div>
      </article>
    </Dialog>
  );
}
