// The bank book tab: the transactions of the company with a search, the statement import and the automatic matching
// of transactions against invoices.
import { CheckCircle2, Search, Upload } from "lucide-react";
import { useState } from "react";

import { ActionButton, WORKING } from "../../shared/ActionButton";
import { callApi } from "../../ipc/call";
import type { DoiSoatGoiY, GiaoDichNganHang } from "../../ipc/commands.generated";
import { formatDateVN } from "../../shared/format";
import { EMPTY_CELL, FailureNotice } from "../../shared/listKit";
import type { ReadState } from "../../shared/useRead";
import { BankTable } from "./BankTable";
import { failureOf, filterTransactions } from "./bankRules";
import { emptyImportForm, ImportDialog, type ImportForm } from "./ImportDialog";
import { MatchingDialog } from "./MatchingDialog";
import { Money } from "./Money";
import { T } from "./texts";
import type { Banner, Busy } from "./usePageState";

interface Props {
  mst: string;
  read: ReadState<GiaoDichNganHang[]>;
  busy: Busy;
  banner: Banner;
}

export function LedgerTab({ mst, read, busy, banner }: Props) {
  const rows = read.data ?? [];
  const reload = read.reload;
  const [search, setSearch] = useState("");
  const [importOpen, setImportOpen] = useState(false);
  // What the import dialog holds; closing the dialog (which asks first when a statement was pasted) drops it.
  const [form, setForm] = useState<ImportForm>(emptyImportForm);
  const [matching, setMatching] = useState<DoiSoatGoiY[] | null>(null);
  const shown = filterTransactions(rows, search);

  const match = async () => {
    const outcome = await busy.run(() => callApi("ke_toan_doi_soat_ngan_hang", { mst }));
    if (!outcome) return;
    if (outcome.kind === "ok" && outcome.data) setMatching(outcome.data);
    else banner.show(failureOf(outcome, { failed: T.matchNoData, rejected: T.matchError }) || T.matchNoData, "error");
  };

  return (
    <div className="card">
      <div className="bank-toolbar">
        <label className="bank-search">
          <Search size={16} aria-hidden="true" />
          <input
            type="search"
            value={search}
            placeholder={T.searchPlaceholder}
            aria-label={T.searchPlaceholder}
            onChange={(e) => setSearch(e.target.value)}
          />
        </label>
        {read.loaded && <span className="bank-count">{T.total(shown.length)}</span>}
        <span className="bank-toolbar-gap" />
        <ActionButton className="btn" working={WORKING.matching} onAction={match}>
          {T.matchButton}
        </ActionButton>
        <button type="button" className="btn btn-primary" onClick={() => setImportOpen(true)}>
          <Upload size={16} aria-hidden="true" />
          {T.importButton}
        </button>
      </div>

      {read.failure && <FailureNotice failure={read.failure} />}
      <BankTable
        headers={T.ledgerHeaders}
        money={[4, 5, 6]}
        className="bank-ledger"
        empty={
          shown.length > 0 ? null : read.loaded && !read.failure ? (
            <>
              {T.ledgerEmptyBefore} <strong>"{T.importButton}"</strong>
              {T.ledgerEmptyAfter}
            </>
          ) : (
            EMPTY_CELL
          )
        }
      >
        {shown.map((r) => (
          <tr key={r.id}>
            <td>{r.ngay_gd ? formatDateVN(r.ngay_gd) : T.dash}</td>
            <td>
              <span className="bank-pill blue">{r.ngan_hang}</span>
            </td>
            <td className="mono">{r.so_tai_khoan}</td>
            <td>{r.dien_giai || T.dash}</td>
            <td className="num">
              {r.phat_sinh_no > 0 ? <Money value={r.phat_sinh_no} className="money-out" /> : T.dash}
            </td>
            <td className="num">
              {r.phat_sinh_co > 0 ? <Money value={r.phat_sinh_co} className="money-in" /> : T.dash}
            </td>
            <td className="num">
              <Money value={r.so_du} className="strong" />
            </td>
            <td>
              {r.trang_thai_doi_soat === "da_khop" ? (
                <span className="bank-pill green">
                  <CheckCircle2 size={12} aria-hidden="true" /> {T.matched}
                </span>
              ) : (
                <span className="bank-pill orange">{T.unmatched}</span>
              )}
            </td>
          </tr>
        ))}
      </BankTable>

      {importOpen && (
        <ImportDialog
          mst={mst}
          form={form}
          onForm={setForm}
          busy={busy}
          onClose={() => {
            setImportOpen(false);
            setForm(emptyImportForm());
          }}
          onImported={(message) => {
            setImportOpen(false);
            setForm(emptyImportForm());
            banner.show(message, "success");
            void reload();
          }}
        />
      )}
      {matching && (
        <MatchingDialog
          rows={matching}
          onClose={() => setMatching(null)}
          onCloseAndReload={() => {
            setMatching(null);
            void reload();
          }}
        />
      )}
    </div>
  );
}
