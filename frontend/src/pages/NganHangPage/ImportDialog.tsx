// The statement import dialog: the bank, the account and its owner, and the statement's text pasted from Excel or a
// CSV file. A failure keeps everything typed and says why above the fields. Closing it drops what was typed; with a
// statement pasted, every way of closing it (Escape, the close button, the backdrop, "Hủy bỏ") asks first.
import { X } from "lucide-react";
import { useState } from "react";

import { callApi } from "../../ipc/call";
import { Dialog } from "../../shared/Dialog";
import { failureOf, importInput, statementTooLarge } from "./bankRules";
import { T } from "./texts";
import type { Busy } from "./usePageState";

export interface ImportForm {
  ngan_hang: string;
  so_tai_khoan: string;
  chu_tai_khoan: string;
  csv_content: string;
}

export const emptyImportForm = (): ImportForm => ({
  ngan_hang: T.banks[0],
  so_tai_khoan: "",
  chu_tai_khoan: "",
  csv_content: "",
});

interface Props {
  mst: string;
  form: ImportForm;
  onForm: (update: (form: ImportForm) => ImportForm) => void;
  busy: Busy;
  /** Closes the dialog and drops what was typed. */
  onClose: () => void;
  /** Called after a successful import with the back end's sentence. */
  onImported: (message: string) => void;
}

export function ImportDialog({ mst, form, onForm, busy, onClose, onImported }: Props) {
  const [importing, setImporting] = useState(false);
  const [error, setError] = useState("");
  const set = (key: keyof ImportForm) => (e: { target: { value: string } }) => {
    const value = e.target.value;
    onForm((f) => ({ ...f, [key]: value }));
  };

  const close = () => {
    if (form.csv_content.trim() && !window.confirm(T.confirmDropPaste)) return;
    onClose();
  };

  const submit = async () => {
    setError("");
    if (!form.csv_content.trim()) {
      setError(T.importBlank);
      return;
    }
    const tooLarge = statementTooLarge(form.csv_content);
    if (tooLarge) {
      setError(tooLarge);
      return;
    }
    setImporting(true);
    const outcome = await busy.run(() =>
      callApi("ke_toan_import_sao_ke_ngan_hang", { input: importInput(mst, form) }),
    );
    if (!outcome) return;
    setImporting(false);
    if (outcome.kind === "ok" && outcome.data) onImported(outcome.data.message || T.importDone);
    else setError(failureOf(outcome, { failed: T.importFailed, rejected: T.systemError }) || T.importFailed);
  };

  return (
    <Dialog label={T.importTitle} onClose={close} closable={!importing} className="bank-import-modal">
      <button type="button" className="modal-close" aria-label={T.close} onClick={close} disabled={importing}>
        <X size={18} aria-hidden="true" />
      </button>
      <h2>{T.importTitle}</h2>
      {error && (
        <p className="bank-error" role="alert">
          {error}
        </p>
      )}
      <div className="form-grid bank-import-grid">
        <label>
          {T.bankLabel}
          <select value={form.ngan_hang} onChange={set("ngan_hang")}>
            {T.banks.map((b) => (
              <option key={b} value={b}>
                {b}
              </option>
            ))}
          </select>
        </label>
        <label>
          {T.accountLabel}
          <input value={form.so_tai_khoan} placeholder={T.accountPlaceholder} onChange={set("so_tai_khoan")} />
        </label>
        <label className="full">
          {T.ownerLabel}
          <input value={form.chu_tai_khoan} placeholder={T.ownerPlaceholder} onChange={set("chu_tai_khoan")} />
        </label>
        <label className="full">
          {T.pasteLabel}
          <textarea
            rows={8}
            className="mono"
            value={form.csv_content}
            placeholder={T.pastePlaceholder}
            onChange={set("csv_content")}
            data-autofocus
          />
        </label>
      </div>
      <div className="modal-actions">
        <button type="button" className="btn" onClick={close} disabled={importing}>
          {T.cancel}
        </button>
        <button type="button" className="btn btn-primary" onClick={() => void submit()} disabled={importing}>
          {importing ? T.importing : T.importSubmit}
        </button>
      </div>
    </Dialog>
  );
}
