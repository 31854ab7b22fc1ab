// The window that shows one invoice's printable document in a frame without scripts; "In / Lưu PDF" opens the
// frame's print dialog, from which the user prints or saves a PDF.
import { useRef } from "react";

import { Dialog } from "../../shared/Dialog";
import { T } from "./texts";

export interface Preview {
  kyHieu: string;
  soHd: string;
  source: string;
  html: string;
}

export function InvoicePreview({ preview, onClose }: { preview: Preview; onClose: () => void }) {
  const frame = useRef<HTMLIFrameElement>(null);
  const print = () => {
    const win = frame.current?.contentWindow;
    if (!win) return;
    win.focus();
    win.print();
  };
  return (
    <Dialog label={T.previewTitle(preview.kyHieu, preview.soHd)} onClose={onClose} className="invoice-preview">
      <header className="invoice-preview-head">
        <div>
          <h2>{T.previewTitle(preview.kyHieu, preview.soHd)}</h2>
          <p className="modal-subtitle">{preview.source === "cache" ? T.previewSourceLocal : T.previewSourcePortal}</p>
        </div>
        <div className="invoice-preview-actions">
          <button type="button" className="btn btn-primary" onClick={print}>
            {T.print}
          </button>
          <button type="button" className="btn" onClick={onClose}>
            {T.close}
          </button>
        </div>
      </header>
      {/* Same origin for printing and images, but no scripts: the document is data from outside. */}
      <iframe ref={frame} title={T.frameTitle(preview.soHd)} sandbox="allow-same-origin allow-modals" srcDoc={preview.html} />
    </Dialog>
  );
}
